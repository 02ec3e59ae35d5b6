/*
 * Keeps a 70 Hz timer interrupt that counts down callback slots and one blocking delay. The main
 * code and tick_isr share the slots and the delay pair through atomics, with no lock. A slot runs
 * once set_tick_slot has filled it and enable_tick_slot has switched it on. save_vectors has to
 * run before timer_install, or restore_vectors would put tick_isr back instead of the earlier
 * handler.
 */
#include "hardware/tick_service.h"

namespace hardware {

std::atomic<uint16_t> delay_ticks{0};
std::atomic<uint16_t> delay_active{0};
platform::InterruptHandler saved_timer_vector = nullptr;
platform::InterruptHandler saved_keyboard_vector = nullptr;

namespace {

TickSlot tick_slots[tick_slot_count];

constexpr uint16_t pit_control = 0x43;
constexpr uint16_t pit_channel0 = 0x40;
constexpr uint8_t pit_channel0_square_wave = 0x36;  // channel 0, low then high byte, mode 3
constexpr uint16_t pic_command = 0x20;
constexpr uint8_t end_of_interrupt = 0x20;
constexpr uint8_t timer_vector = 8;
constexpr uint8_t keyboard_vector = 9;

void program_timer(uint16_t divisor) {
    platform::outp(pit_control, pit_channel0_square_wave);
    // Low byte first, as the control word announced: 0x4295 goes out as 0x95, then 0x42.
    platform::outp(pit_channel0, static_cast<uint8_t>(divisor & 0xFF));
    platform::outp(pit_channel0, static_cast<uint8_t>(divisor >> 8));
}

void clear_slots() {
    for (TickSlot& slot : tick_slots) {
        slot.enabled = 0;
        slot.rate = 0;
        slot.countdown = 0;
        slot.callback = nullptr;
    }
}

}  // namespace

void timer_install() {
    program_timer(timer_divisor_70hz);
    clear_slots();
    platform::set_vector(timer_vector, tick_isr);
}

void timer_clear() {
    clear_slots();
}

void set_tick_slot(uint16_t slot, uint16_t rate, TickCallback callback) {
    TickSlot& s = tick_slots[slot];
    s.enabled = 0;  // first, so the handler never sees a half-written slot
    s.rate = rate;
    // Makes the first tick after enabling run the callback; the rate applies from then on.
    s.countdown = 1;
    s.callback = callback;
}

void enable_tick_slot(uint16_t slot) {
    tick_slots[slot].enabled = 1;
}

void disable_tick_slot(uint16_t slot) {
    tick_slots[slot].enabled = 0;
}

void tick_delay(uint16_t n) {
    // The count goes in before the flag, so the handler never counts down a stale value.
    delay_ticks = n;
    delay_active = 1;
    while (delay_active != 0) platform::idle();
    delay_ticks = 0;
}

void tick_isr() {
    for (TickSlot& slot : tick_slots) {
        if (slot.enabled == 0) continue;
        const auto left = static_cast<uint16_t>(slot.countdown - 1);
        slot.countdown = left;
        if (left != 0) continue;
        // Reloaded before the call, so a callback that sets up its own slot again keeps the new
        // countdown.
        slot.countdown = slot.rate.load();
        if (TickCallback callback = slot.callback) callback();
    }
    if (delay_active != 0) {
        const auto left = static_cast<uint16_t>(delay_ticks - 1);
        delay_ticks = left;
        if (left == 0) delay_active = 0;
    }
    // Sent last: the interrupt controller holds back the next timer interrupt until then, so a
    // tick does not interrupt the callbacks.
    platform::outp(pic_command, end_of_interrupt);
}

void save_vectors() {
    saved_timer_vector = platform::get_vector(timer_vector);
    saved_keyboard_vector = platform::get_vector(keyboard_vector);
}

void restore_vectors() {
    platform::set_vector(timer_vector, saved_timer_vector);
    platform::set_vector(keyboard_vector, saved_keyboard_vector);
    program_timer(timer_divisor_system);
}

}  // namespace hardware
