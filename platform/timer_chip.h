// Channel 0 of the 8253/8254 interval timer (ports 40h and 43h): the divisor written to it sets
// the rate of IRQ 0. A new divisor takes effect at once: the next tick comes one period after it.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/device.h"

namespace platform {

class TimerChip : public PortDevice {
  public:
    void power_on();
    uint8_t read8(uint16_t port, Clock now) override;
    void write8(uint16_t port, uint8_t value, Clock now) override;

    // Instant of the next tick, and the step past it.
    Clock next_tick() const;
    void advance();
    uint64_t ticks_since_programmed() const;

  private:
    void load(uint32_t count, Clock now);

    mutable std::mutex mutex_;
    uint32_t divisor_ = 65536;
    Clock next_tick_ = 65536;
    uint64_t ticks_ = 0;
    uint8_t access_ = 3;  // 1: low byte only, 2: high byte only, 3: low then high
    bool high_next_ = false;
    uint8_t low_byte_ = 0;
};

}  // namespace platform
