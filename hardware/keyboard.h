// The keyboard handler: records make and break codes per scan code and swallows every key.
#pragma once

#include <atomic>
#include <cstdint>

namespace hardware {

constexpr uint16_t key_count = 128;
constexpr uint16_t control_count = 8;

extern std::atomic<uint16_t> key_down[key_count];     // 1 while held
extern std::atomic<uint16_t> key_pressed[key_count];  // 1 once a held key was released
// Up, Down, Left, Right, Space, Alt, Tab, Esc as last read by poll_controls.
extern std::atomic<uint16_t> control_words[control_count];

// Clears the tables and hooks vector 9.
void install_keyboard();
// The interrupt 9 handler.
void key_isr();
// Reads the eight control keys into control_words and clears their pressed flags.
void poll_controls();

}  // namespace hardware
