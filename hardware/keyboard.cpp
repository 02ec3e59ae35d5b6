/*
 * Tracks key state per scan code from the keyboard interrupt and condenses eight keys into
 * control_words on request. key_isr marks a key down on its make code and turns a held key into a
 * pressed one on its break code. poll_controls combines both flags, so a tap that begins and ends
 * between two polls is still seen once.
 */
#include "hardware/keyboard.h"

#include "platform/pc.h"

namespace hardware {

std::atomic<uint16_t> key_down[key_count];
std::atomic<uint16_t> key_pressed[key_count];
std::atomic<uint16_t> control_words[control_count];

namespace {

constexpr uint16_t keyboard_data = 0x60;
constexpr uint16_t keyboard_control = 0x61;
constexpr uint8_t keyboard_acknowledge = 0x80;
constexpr uint16_t pic_command = 0x20;
constexpr uint8_t end_of_interrupt = 0x20;
constexpr uint8_t keyboard_vector = 9;
constexpr uint8_t break_bit = 0x80;

// Up, Down, Left, Right, Space, Alt, Tab, Esc.
constexpr uint8_t control_keys[control_count] = {0x48, 0x50, 0x4B, 0x4D, 0x39, 0x38, 0x0F, 0x01};

}  // namespace

void install_keyboard() {
    for (auto& flag : key_down) flag = 0;
    for (auto& flag : key_pressed) flag = 0;
    for (auto& word : control_words) word = 0;
    platform::set_vector(keyboard_vector, key_isr);
}

void key_isr() {
    const uint8_t code = platform::inp(keyboard_data);
    if ((code & break_bit) != 0) {
        // A break code is the make code with bit 7 set: 0xC8 releases key 0x48.
        const uint8_t key = code & 0x7F;
        if (key_down[key] != 0) key_pressed[key] = 1;
        key_down[key] = 0;
    } else {
        key_down[code] = 1;
    }
    const uint8_t control = platform::inp(keyboard_control);
    // Raising bit 7 of port 0x61 and then restoring the old value acknowledges the byte to the
    // keyboard hardware.
    platform::outp(keyboard_control, keyboard_acknowledge);
    platform::outp(keyboard_control, control);
    // Without this the interrupt controller would hold back further keyboard interrupts.
    platform::outp(pic_command, end_of_interrupt);
}

void poll_controls() {
    for (uint16_t i = 0; i < control_count; ++i) {
        const uint8_t key = control_keys[i];
        control_words[i] = static_cast<uint16_t>(key_down[key] | key_pressed[key]);
    }
    for (const uint8_t key : control_keys) key_pressed[key] = 0;
}

}  // namespace hardware
