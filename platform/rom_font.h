// The VGA's ROM character set: 256 glyphs of 16 rows, code page 437 order, the leftmost pixel in
// bit 7 of each row byte. Taken from the system's console fonts when the library is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t rom_font_codes = 256;
constexpr size_t rom_font_height = 16;
extern const std::array<uint8_t, rom_font_codes * rom_font_height> rom_font;

}  // namespace platform
