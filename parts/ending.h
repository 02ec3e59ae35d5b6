// The ending: two credit rolls drawn with a proportional bitmap font over and behind two
// pictures, paced by the frame tick and the retrace-timed screen fades.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/graphics/picture_blocks.h"

namespace parts {

// The font entry: byte 0 the glyph height H; then for each code from 32 on, its advance width
// W and H rows of three bytes (24 pixels, highest bit leftmost).
extern uint8_t* ending_font;
extern std::array<graphics::PictureBlock*, 2> ending_pictures;
extern uint8_t* compose_buffer;  // each step's picture is composed over the text here

constexpr uint8_t text_colour = 5;
constexpr uint8_t bright_colour = 255;  // text inside square brackets
constexpr int16_t roll_text_row = 180;
// The columns the rolls' lines are centred on, and where the second roll's picture stands.
constexpr int16_t first_roll_centre = 250;
constexpr int16_t second_roll_centre = 125;
constexpr int16_t second_picture_x = 154;
constexpr int16_t second_picture_y = 78;
constexpr uint16_t roll_line_steps = 22;

enum class Roll : uint8_t { first, second };

constexpr uint16_t first_roll_length = 61;
constexpr uint16_t second_roll_length = 73;
extern const std::array<const char*, first_roll_length> first_roll_lines;
extern const std::array<const char*, second_roll_length> second_roll_lines;

void ending_run();
void ending_load();
void ending_free();

// Draws W + 1 columns of the glyph at (x, y), only its set pixels, and returns its advance W.
// Pixels outside columns 0..319 of the row are not written.
uint16_t draw_glyph(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour);
// Left to right; "[" and "]" switch the bright colour on and off and take no room.
void draw_credit_text(uint8_t* buffer, int16_t x, int16_t y, const char* text);
// The sum of the advances, brackets excluded.
int16_t credit_text_width(const char* text);
// Adds the line below the window and scrolls the roll by one line height: 22 steps of two
// ticks, each the three moves below.
void roll_line(Roll roll, const char* text);
// The text layer one pixel up (and in the first roll one pixel left), moved in place. What the
// move does not reach, the last row and in the first roll the last column, takes compose_buffer's
// pixels there, as if the layer had been copied into compose_buffer and back.
void scroll_text_layer(Roll roll);
// compose_buffer becomes the text layer with the roll's picture over it.
void put_roll_picture(Roll roll);
// Rows 0..179 of compose_buffer to the screen.
void show_roll_window();

}  // namespace parts
