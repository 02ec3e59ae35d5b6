// The flame title: the title picture centred on black, with a cellular fire rising through it.
// The fire gives a pixel's low six bits, the picture its top two.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"

namespace parts {

constexpr int16_t fire_width = 200;
constexpr int16_t fire_rows = 94;       // rows 0..89 shown, row 91 the spark row
constexpr int16_t fire_spare_rows = 3;  // read below the last row by the smoothing, kept 0
constexpr uint16_t fire_buffer_size = (fire_rows + fire_spare_rows) * fire_width;
constexpr int16_t fire_spark_row = 91;
constexpr int16_t title_width = 200;
constexpr int16_t title_rows = 90;
constexpr uint16_t title_screen_offset = 55 * graphics::screen_width + 60;

extern graphics::PictureBlock* title_picture;
extern uint8_t* title_palette;
extern uint8_t* fire_buffer;

// The codes of the script's events.
namespace flame_title_event {
constexpr uint16_t fade_in = 100;  // black to the title's palette
constexpr uint16_t hold = 101;
constexpr uint16_t fade_out = 102;  // back to black
}  // namespace flame_title_event

inline constexpr framework::EventRecord flame_title_script[] = {
    {framework::event_start, 0, 0},    {flame_title_event::fade_in, 0, 64},
    {flame_title_event::hold, 0, 288}, {flame_title_event::fade_out, 0, 64},
    {framework::event_end, 0, 0},
};

void flame_title_run();
void flame_title_load();
void flame_title_frame();
void flame_title_free();

// Writes the composite of fire and picture into the 200x90 rectangle at (60, 55).
void draw_flame_title(uint8_t* buffer);
// One smoothing step of fire_buffer followed by one sparking step.
void update_fire();
// 0 to n - 1 from the DOS C library's rand: (rand * n) / 32768.
int16_t random_below(int16_t n);

}  // namespace parts
