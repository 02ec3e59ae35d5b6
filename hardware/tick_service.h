// The 70 Hz heartbeat: the timer interrupt, its 16 callback slots, a tick delay and the hooks
// that save and restore the timer and keyboard vectors around the program's life.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/pc.h"

namespace hardware {

using TickCallback = void (*)();

// One callback slot. The handler reads the fields afresh on every tick.
struct TickSlot {
    std::atomic<uint16_t> enabled{0};
    std::atomic<uint16_t> rate{0};
    std::atomic<uint16_t> countdown{0};
    std::atomic<TickCallback> callback{nullptr};
};

constexpr uint16_t tick_slot_count = 16;
// The show's tick: 1193182 / 17045 = 70.0019 Hz.
constexpr uint16_t timer_divisor_70hz = 0x4295;
constexpr double tick_hz = static_cast<double>(platform::pit_input_hz) / timer_divisor_70hz;
constexpr uint16_t timer_divisor_system = 0xFFFF;

extern std::atomic<uint16_t> delay_ticks;
extern std::atomic<uint16_t> delay_active;

extern platform::InterruptHandler saved_timer_vector;
extern platform::InterruptHandler saved_keyboard_vector;

// Programs the timer to 70 Hz, empties every slot and hooks vector 8.
void timer_install();
// Empties every slot; the handler stays hooked and the rate stays.
void timer_clear();
// Disables the slot, then sets its rate, a countdown of 1 and the callback. It stays disabled.
void set_tick_slot(uint16_t slot, uint16_t rate, TickCallback callback);
void enable_tick_slot(uint16_t slot);
void disable_tick_slot(uint16_t slot);
// Blocks for n ticks.
void tick_delay(uint16_t n);
// The interrupt 8 handler.
void tick_isr();
// Start-up hook: remembers vectors 8 and 9.
void save_vectors();
// Exit hook: puts vectors 8 and 9 back and the timer at divisor 65535.
void restore_vectors();

}  // namespace hardware
