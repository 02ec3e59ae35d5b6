/*
 * Assembles the bytes written to the ports into a divisor and keeps the instant of the next tick.
 * A control write picks the byte format, a completed count goes through load(), and advance() then
 * moves on one period per call. One mutex guards this state.
 */
#include "platform/timer_chip.h"

namespace platform {
namespace {

constexpr uint16_t channel0_port = 0x40;
constexpr uint16_t control_port = 0x43;

}  // namespace

void TimerChip::power_on() {
    std::lock_guard lock(mutex_);
    divisor_ = 65536;
    next_tick_ = divisor_;
    ticks_ = 0;
    access_ = 3;
    high_next_ = false;
    low_byte_ = 0;
}

uint8_t TimerChip::read8(uint16_t /*port*/, Clock /*now*/) {
    return 0xFF;
}

void TimerChip::write8(uint16_t port, uint8_t value, Clock now) {
    std::lock_guard lock(mutex_);
    if (port == control_port) {
        const auto access = static_cast<uint8_t>((value >> 4) & 3);
        if ((value >> 6) != 0 || access == 0) return;  // other channels, latch commands
        access_ = access;
        // Drops a half-written pair, so the next data byte counts as a low byte again.
        high_next_ = false;
        return;
    }
    if (port != channel0_port) return;
    if (access_ == 1) {
        load(value, now);
    } else if (access_ == 2) {
        load(static_cast<uint32_t>(value) << 8, now);
    } else if (!high_next_) {
        low_byte_ = value;
        high_next_ = true;
    } else {
        high_next_ = false;
        // Low 0x34, then high 0x12 loads 0x1234, or 4660.
        load(static_cast<uint32_t>(value) << 8 | low_byte_, now);
    }
}

// The caller holds mutex_; locking it again here would deadlock.
void TimerChip::load(uint32_t count, Clock now) {
    divisor_ = count == 0 ? 65536 : count;
    next_tick_ = now + divisor_;
    ticks_ = 0;
}

Clock TimerChip::next_tick() const {
    std::lock_guard lock(mutex_);
    return next_tick_;
}

void TimerChip::advance() {
    std::lock_guard lock(mutex_);
    // Counts from the due instant, not the current time, so late calls add no drift.
    next_tick_ += divisor_;
    ++ticks_;
}

uint64_t TimerChip::ticks_since_programmed() const {
    std::lock_guard lock(mutex_);
    return ticks_;
}

}  // namespace platform
