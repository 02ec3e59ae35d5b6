/*
 * Draws into linear 8-bit buffers and drives the VGA ports for mode, palette and retrace. The
 * drawing calls find their first byte through pixel_at, then step down by row_bytes, so they work
 * on any buffer laid out like the screen. None of them clips: the caller keeps coordinates inside
 * the picture. Text is built up in layers, from strings to characters to single glyph rows.
 */
#include "hardware/graphics/mode13h.h"

#include <cstdarg>
#include <cstdio>

#include "hardware/graphics/spans.h"

namespace graphics {

namespace {

constexpr uint8_t bios_mode_graphics = 0x13;
constexpr uint8_t bios_mode_text = 0x03;
constexpr uint16_t dac_read_index = 0x3C7;
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;
constexpr uint16_t input_status = 0x3DA;
constexpr uint8_t vertical_retrace = 0x08;
constexpr uint16_t row_bytes = screen_width;

// The unsigned cast makes a negative y a huge table index (-1 becomes 65535), so y must be a real
// row. An x beyond the row's end lands in the next row.
uint8_t* pixel_at(uint8_t* buffer, int16_t x, int16_t y) {
    return buffer + row_offsets[static_cast<uint16_t>(y)] + x;
}
const uint8_t* pixel_at(const uint8_t* buffer, int16_t x, int16_t y) {
    return buffer + row_offsets[static_cast<uint16_t>(y)] + x;
}

bool in_retrace() {
    return (platform::inp(input_status) & vertical_retrace) != 0;
}

// Tiles are bare pixels without a size header, packed row after row, so the tile pointer moves by
// size while the buffer moves by a whole screen row.
void put_tile(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile, uint16_t size) {
    uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < size; ++v, row += row_bytes, tile += size) copy_span(tile, row, size);
}

// The test is on the buffer, not the tile: only pixels already nonzero are replaced, and a 0 in
// the tile is written like any other colour. The tile pointer advances over skipped pixels too,
// which keeps both in step.
void put_tile_over(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile, uint16_t size) {
    uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < size; ++v, row += row_bytes) {
        for (uint16_t u = 0; u < size; ++u, ++tile) {
            if (row[u] != 0) row[u] = *tile;
        }
    }
}

void get_tile(const uint8_t* buffer, int16_t x, int16_t y, uint8_t* tile, uint16_t size) {
    const uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < size; ++v, row += row_bytes, tile += size) copy_span(row, tile, size);
}

// Sets the pixels of one glyph row whose bits are 1, the most significant bit leftmost.
void draw_glyph_row(uint8_t* row, uint16_t bits, uint16_t width, uint8_t colour) {
    // For width 8, u = 0 tests bit 7 and u = 7 tests bit 0, so 0x81 sets the two outer pixels.
    // Clear bits leave the background as it was.
    for (uint16_t u = 0; u < width; ++u) {
        if ((bits & (1u << (width - 1 - u))) != 0) row[u] = colour;
    }
}

}  // namespace

void set_graphics_mode() {
    platform::bios_set_mode(bios_mode_graphics);
}

void set_text_mode() {
    platform::bios_set_mode(bios_mode_text);
}

void clear_buffer(uint8_t* buffer, uint8_t colour) {
    fill_span(buffer, buffer_size, colour);
}

void copy_buffer(const uint8_t* source, uint8_t* destination) {
    copy_span(source, destination, buffer_size);
}

// Waits out a retrace already in progress before waiting for the next, so the return comes at the
// start of one. Without the first loop, two calls within one retrace would both return in it.
void wait_retrace() {
    while (in_retrace()) platform::idle();
    while (!in_retrace()) platform::idle();
}

// The index is written once; the DAC moves to the next entry by itself after each red, green and
// blue triple.
void set_palette(const uint8_t* palette) {
    platform::outp(dac_write_index, 0);
    for (uint16_t i = 0; i < palette_size; ++i) platform::outp(dac_data, palette[i]);
}

void get_palette(uint8_t* palette) {
    platform::outp(dac_read_index, 0);
    for (uint16_t i = 0; i < palette_size; ++i) palette[i] = platform::inp(dac_data);
}

void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    platform::outp(dac_write_index, index);
    platform::outp(dac_data, red);
    platform::outp(dac_data, green);
    platform::outp(dac_data, blue);
}

// The low byte selects the CRTC register and the high byte is its value, one less than the repeat
// count: 2 scan lines give 1 in the high byte. scan_lines must be at least 1.
void set_row_repeat(uint8_t scan_lines) {
    const auto value = static_cast<uint16_t>((scan_lines - 1) << 8);
    platform::outpw(crtc_index_port, value | max_scan_line_register);
}

void draw_hline(uint8_t* buffer, int16_t x1, int16_t y, int16_t x2, uint8_t colour) {
    fill_span(pixel_at(buffer, x1, y), span_length(x1, x2), colour);
}

void put_pixel(uint8_t* buffer, int16_t x, int16_t y, uint8_t colour) {
    *pixel_at(buffer, x, y) = colour;
}

uint8_t get_pixel(const uint8_t* buffer, int16_t x, int16_t y) {
    return *pixel_at(buffer, x, y);
}

// Both end rows are drawn, so y1 == y2 gives one pixel and y1 > y2 gives none.
void draw_vline(uint8_t* buffer, int16_t x, int16_t y1, int16_t y2, uint8_t colour) {
    uint8_t* pixel = pixel_at(buffer, x, y1);
    for (int16_t y = y1; y <= y2; ++y, pixel += row_bytes) *pixel = colour;
}

void draw_rect(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    draw_hline(buffer, x1, y1, x2, colour);
    draw_hline(buffer, x1, y2, x2, colour);
    draw_vline(buffer, x1, y1, y2, colour);
    draw_vline(buffer, x2, y1, y2, colour);
}

void fill_box(uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    uint8_t* row = pixel_at(buffer, x1, y1);
    const uint16_t length = span_length(x1, x2);
    for (int16_t y = y1; y <= y2; ++y, row += row_bytes) fill_span(row, length, colour);
}

void put_tile8(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile) {
    put_tile(buffer, x, y, tile, 8);
}
void put_tile8_over(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile) {
    put_tile_over(buffer, x, y, tile, 8);
}
// Stores pixels in the layout put_tile8 reads, so a saved 64-byte background can be put back with
// it.
void get_tile8(const uint8_t* buffer, int16_t x, int16_t y, uint8_t* tile) {
    get_tile(buffer, x, y, tile, 8);
}
void put_tile16(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile) {
    put_tile(buffer, x, y, tile, 16);
}
void put_tile16_over(uint8_t* buffer, int16_t x, int16_t y, const uint8_t* tile) {
    put_tile_over(buffer, x, y, tile, 16);
}
void get_tile16(const uint8_t* buffer, int16_t x, int16_t y, uint8_t* tile) {
    get_tile(buffer, x, y, tile, 16);
}

void draw_char8(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour,
                const uint8_t* font) {
    // Eight bytes per glyph, one per row, indexed by character code: code 65 starts at byte 520.
    const uint8_t* glyph = font + 8 * character;
    uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < 8; ++v, row += row_bytes) draw_glyph_row(row, glyph[v], 8, colour);
}

void draw_char16(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour,
                 const uint8_t* font) {
    const uint8_t* glyph = font + 32 * character;
    uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < 16; ++v, row += row_bytes) {
        // Each row is two bytes, low byte first, so the second byte holds the left half: 0x01,
        // 0x80 becomes 0x8001 and sets the leftmost and rightmost pixels.
        const auto bits = static_cast<uint16_t>(glyph[2 * v] | glyph[2 * v + 1] << 8);
        draw_glyph_row(row, bits, 16, colour);
    }
}

void draw_text8(uint8_t* buffer, int16_t x, int16_t y, const char* text, uint8_t colour,
                const uint8_t* font) {
    for (; *text != '\0'; ++text, x = static_cast<int16_t>(x + 8)) {
        // The cast keeps codes above 127 from becoming negative glyph offsets where char is
        // signed.
        draw_char8(buffer, x, y, static_cast<uint8_t>(*text), colour, font);
    }
}

void draw_text16(uint8_t* buffer, int16_t x, int16_t y, const char* text, uint8_t colour,
                 const uint8_t* font) {
    for (; *text != '\0'; ++text, x = static_cast<int16_t>(x + 16)) {
        draw_char16(buffer, x, y, static_cast<uint8_t>(*text), colour, font);
    }
}

void print_text8(uint8_t* buffer, int16_t x, int16_t y, uint8_t colour, const uint8_t* font,
                 const char* format, ...) {
    // Holds 41 characters and the terminator; vsnprintf cuts longer output to fit.
    char text[42];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    draw_text8(buffer, x, y, text, colour, font);
}

}  // namespace graphics
