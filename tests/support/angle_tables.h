// The shared sine and cosine tables, float and fixed point, filled as the start-up fills them
// and installed for one object's life, for tests that run drawing code without the machine.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "framework/shared_tables.h"

namespace support {

class AngleTables {
  public:
    AngleTables() {
        for (size_t i = 0; i < sin_.size(); ++i) {
            const double x = static_cast<double>(i) * 3.141592653589793 / 256.0;
            sin_[i] = static_cast<float>(std::sin(x));
            cos_[i] = static_cast<float>(std::cos(x));
            sin_fixed_[i] = static_cast<int32_t>(sin_[i] * 16384.0f);
            cos_fixed_[i] = static_cast<int32_t>(cos_[i] * 16384.0f);
        }
        framework::sin_table = sin_.data();
        framework::cos_table = cos_.data();
        framework::sin_fixed = sin_fixed_.data();
        framework::cos_fixed = cos_fixed_.data();
    }
    ~AngleTables() {
        framework::sin_table = framework::cos_table = nullptr;
        framework::sin_fixed = framework::cos_fixed = nullptr;
    }
    AngleTables(const AngleTables&) = delete;
    AngleTables& operator=(const AngleTables&) = delete;

  private:
    std::array<float, framework::angle_steps> sin_{}, cos_{};
    std::array<int32_t, framework::angle_steps> sin_fixed_{}, cos_fixed_{};
};

}  // namespace support
