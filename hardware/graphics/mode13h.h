// Mode 13h: the 320x200x256 screen geometry, pixel buffers, the DAC, the retrace and the
// drawing primitives. No operation clips: the caller keeps every coordinate on the screen.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace graphics {

constexpr int16_t screen_width = 320;
constexpr int16_t screen_height = 200;
constexpr uint16_t buffer_size = 64000;
constexpr uint16_t palette_size = 768;  // a Palette: red, green, blue of 256 colours, 0..63

// Start of each pixel row in a buffer: entry y = y * 320.
inline constexpr std::array<uint16_t, screen_height> row_offsets = [] {
    std::array<uint16_t, screen_height> rows{};
    for (uint16_t y = 0; y < screen_height; ++y) rows[y] = static_cast<uint16_t>(y * screen_width);
    return rows;
}();

// The VGA's memory at A000:0000, laid out as a pixel buffer.
inline uint8_t* video_memory() {
    return platform::video_memory();
}

void set_graphics_mode();
void set_text_mode();
void clear_buffer(uint8_t* buffer, uint8_t colour);
void copy_buffer(const uint8_t* source, uint8_t* destination);
// Returns at the start of the next vertical retrace.
void wait_retrace();
void set_palette(const uint8_t* palette);
void get_palette(uint8_t* palette);
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

// The CRT controller's maximum scan line register shows each pixel row on its low five bits
// plus 1 scan lines; mode 13h sets it to 2.
constexpr uint16_t crtc_index_port = 0x3D4;
constexpr uint16_t crtc_data_port = 0x3D5;
constexpr uint8_t max_scan_line_register = 9;
// Shows each pixel row on `scan_lines` (1 to 32) scan lines; the register's other bits are 0.
void set_row_repeat(uint8_t scan_lines);

// Spans and rectangles take inclusive end coordinates.
void draw_hline(uint8_t* buffer, int16_t x1, int16_t y, int16_t x2, uint8_t colour);
void put_pixel(uint8_t* buffer, int16_t x, int16_t y, uint8_t colour);
uint8_t get_pixel(const uint8_t* buffer, int16_t x, int16_t y);
void draw_vline(uint8_t* buffer, int16_t x, int16_t y1, int16_t y2, uint8_t colour);
void draw_rect(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void fill_box(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// Tiles are row-major colour bytes: 64 for 8x8, 256 for 16x16. The _over forms write a pixel
// only where the destination pixel is not 0.
void put_tile8(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile);
void put_tile8_over(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile);
void get_tile8(const uint8_t* buffer, int16_t x, int16_t y, uint8_t* tile);
void put_tile16(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile);
void put_tile16_over(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile);
void get_tile16(const uint8_t* buffer, int16_t x, int16_t y, uint8_t* tile);

// One-bit fonts of 128 glyphs: 8x8 (8 bytes a glyph, bit 7 leftmost) and 16x16 (16
// little-endian words a glyph, bit 15 leftmost). Clear bits leave the buffer as it is.
void draw_char8(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour,
                const uint8_t* font);
void draw_char16(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour,
                 const uint8_t* font);
void draw_text8(uint8_t* buffer, int16_t x, int16_t y, const char* text, uint8_t colour,
                const uint8_t* font);
void draw_text16(uint8_t* buffer, int16_t x, int16_t y, const char* text, uint8_t colour,
                 const uint8_t* font);
// Formats at most 41 characters and draws them with draw_text8.
void print_text8(uint8_t* buffer, int16_t x, int16_t y, uint8_t colour, const uint8_t* font,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));

}  // namespace graphics
