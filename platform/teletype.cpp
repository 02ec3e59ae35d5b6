// The BIOS teletype (int 10h, function 0Eh) on the text screen, with the console's own rules on
// top: a line end is carriage return and line feed, and a tab moves to the next stop of 8.
#include <algorithm>

#include "platform/machine_state.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace platform {
namespace {

constexpr uint32_t cursor_column_address = 0x450;  // BIOS data area, page 0
constexpr uint32_t cursor_row_address = 0x451;
constexpr uint8_t blank_attribute = 0x07;
constexpr size_t tab_stop = 8;

uint8_t* cells() {
    return memory() + text_memory;
}

void scroll_up() {
    uint8_t* screen = cells();
    constexpr size_t row_bytes = text_columns * 2;
    std::copy(screen + row_bytes, screen + text_bytes, screen);
    for (size_t i = text_bytes - row_bytes; i < text_bytes; i += 2) {
        screen[i] = ' ';
        screen[i + 1] = blank_attribute;
    }
}

void line_feed(uint8_t& row) {
    if (row + 1u < text_rows) {
        ++row;
    } else {
        scroll_up();
    }
}

}  // namespace

void bios_teletype(char c) {
    uint8_t column = memory()[cursor_column_address];
    uint8_t row = memory()[cursor_row_address];
    const auto put = [&](char shown) {
        cells()[(row * text_columns + column) * 2] = static_cast<uint8_t>(shown);
        if (++column == text_columns) {
            column = 0;
            line_feed(row);
        }
    };
    switch (c) {
        case '\n':
            column = 0;
            line_feed(row);
            break;
        case '\r':
            column = 0;
            break;
        case '\b':
            if (column > 0) --column;
            break;
        case '\a':
            break;
        case '\t':
            do {
                put(' ');
            } while (column % tab_stop != 0);
            break;
        default:
            put(c);
            break;
    }
    memory()[cursor_column_address] = column;
    memory()[cursor_row_address] = row;
    vga().set_cursor_cell(static_cast<uint16_t>(row * text_columns + column));
}

void bios_cursor_home() {
    memory()[cursor_column_address] = 0;
    memory()[cursor_row_address] = 0;
}

uint8_t bios_cursor_column() {
    return memory()[cursor_column_address];
}

}  // namespace platform
