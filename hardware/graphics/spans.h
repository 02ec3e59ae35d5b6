// The span moves shared by the fills and the block copies: one byte if the length is odd, one
// 16-bit word if its bit 1 is set, then 32-bit words, left to right.
#pragma once

#include <cstdint>
#include <cstring>

namespace graphics {

// Every byte of the span takes the colour, whatever the order of the stores.
inline void fill_span(uint8_t* destination, uint16_t length, uint8_t colour) {
    std::memset(destination, colour, length);
}

inline void copy_span(const uint8_t* source, uint8_t* destination, uint16_t length) {
    // A copy downward or between separate spans reads no byte it has written, as memmove; only
    // an overlapping copy upward needs the word order.
    const auto from = reinterpret_cast<uintptr_t>(source);
    const auto to = reinterpret_cast<uintptr_t>(destination);
    if (to <= from || from + length <= to) {
        std::memmove(destination, source, length);
        return;
    }
    // Each word is read whole before it is written, as the overlap may reach into it.
    if ((length & 1) != 0) *destination++ = *source++;
    if ((length & 2) != 0) {
        uint16_t word;
        std::memcpy(&word, source, 2);
        std::memcpy(destination, &word, 2);
        destination += 2;
        source += 2;
    }
    for (uint16_t i = 0; i < length / 4; ++i, destination += 4, source += 4) {
        uint32_t word;
        std::memcpy(&word, source, 4);
        std::memcpy(destination, &word, 4);
    }
}

// Pixels x1..x2 inclusive; x2 = x1 - 1 is empty.
inline uint16_t span_length(int16_t x1, int16_t x2) {
    return static_cast<uint16_t>(x2 - x1 + 1);
}

}  // namespace graphics
