// Tables and palettes that several parts share, built at start-up and freed at shut-down.
#pragma once

#include <cstdint>

namespace framework {

constexpr uint16_t angle_steps = 512;  // one full turn

extern float* sin_table;       // sin(i * pi / 256)
extern float* cos_table;       // cos(i * pi / 256)
extern int32_t* sin_fixed;     // sin_table * 16384, truncated
extern int32_t* cos_fixed;     // cos_table * 16384, truncated
extern uint8_t* frame_buffer;  // the 320x200 off-screen picture
extern uint8_t* black_palette;
extern uint8_t* white_palette;
extern uint8_t* violet_palette;
extern uint8_t* child_palette;  // "CHILD.KVC"

void build_shared_tables();
void free_shared_tables();

}  // namespace framework
