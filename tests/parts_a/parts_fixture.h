// Small fixtures for the part tests: picture blocks built from a rule, and angle tables that
// stand in for the shared ones while a test runs without the machine.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/shared_tables.h"
#include "hardware/graphics/picture_blocks.h"
#include "tests/support/picture_blocks.h"

namespace parts_test {

using support::make_block;

inline graphics::PictureBlock* as_block(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<graphics::PictureBlock*>(bytes.data());
}

// The four angle tables, filled as the start-up fills them, installed for one test's life.
class AngleTables {
  public:
    AngleTables() {
        for (size_t i = 0; i < 512; ++i) {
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
    std::array<float, 512> sin_{}, cos_{};
    std::array<int32_t, 512> sin_fixed_{}, cos_fixed_{};
};

}  // namespace parts_test
