#include "platform/screen_picture.h"

#include <cstring>

namespace platform {
namespace {

// FNV-1a over the picture's 64-bit words, then the high half folded in.
constexpr uint64_t hash_start = 0xcbf29ce484222325;
constexpr uint64_t hash_prime = 0x100000001b3;
constexpr size_t words_per_line = screen_width * 3 / 8;

uint64_t hash_step(uint64_t hash, uint64_t word) {
    return (hash ^ word) * hash_prime;
}

uint64_t hash_end(uint64_t hash) {
    return hash ^ hash >> 29;
}

// Each colour as 4 bytes R, G, B, 0.
std::array<uint32_t, 256> packed_colours(const VideoFrame& frame) {
    std::array<uint32_t, 256> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t packed = 0;
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t v = frame.dac[3 * i + c] & 0x3Fu;
            packed |= (v << 2 | v >> 4) << (8 * c);
        }
        rgb[i] = packed;
    }
    return rgb;
}

// 400 scan lines, each video row shown max_scan_line + 1 times; the picture keeps every second
// scan line.
int row_repeat(const VideoFrame& frame) {
    return (frame.max_scan_line & 0x1F) + 1;
}

// One picture line of 320 pixels: 40 groups of 8 pixels, each group 24 bytes or 3 words.
uint64_t hash_line(uint64_t hash, const uint8_t* source, const std::array<uint32_t, 256>& rgb) {
    for (size_t x = 0; x < screen_width; x += 8) {
        // Each colour straight from its pixel byte: one load for the byte, one for the colour.
        const uint8_t* p = source + x;
        const uint64_t c0 = rgb[p[0]], c1 = rgb[p[1]], c2 = rgb[p[2]], c3 = rgb[p[3]];
        const uint64_t c4 = rgb[p[4]], c5 = rgb[p[5]], c6 = rgb[p[6]], c7 = rgb[p[7]];
        hash = hash_step(hash, c0 | c1 << 24 | c2 << 48);
        hash = hash_step(hash, c2 >> 16 | c3 << 8 | c4 << 32 | c5 << 56);
        hash = hash_step(hash, c5 >> 8 | c6 << 16 | c7 << 40);
    }
    return hash;
}

// The hash after `count` zero words: each step multiplies by the prime.
uint64_t hash_zeros(uint64_t hash, uint64_t count) {
    uint64_t factor = hash_prime;
    for (; count != 0; count >>= 1) {
        if (count & 1) hash *= factor;
        factor *= factor;
    }
    return hash;
}

}  // namespace

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    // A pixel is stored as one 4-byte write whose last byte the next pixel overwrites.
    const std::array<uint32_t, 256> rgb = packed_colours(frame);
    const int lines_per_row = row_repeat(frame);
    std::array<uint8_t, screen_width * 3 + 1> line;
    for (int y = 0; y < screen_height; ++y) {
        const int row = 2 * y / lines_per_row;
        if (row >= screen_height) break;
        const uint8_t* source = frame.pixels.data() + row * screen_width;
        for (size_t x = 0; x < screen_width; ++x) {
            const uint32_t colour = rgb[source[x]];
            std::memcpy(line.data() + 3 * x, &colour, sizeof colour);
        }
        std::memcpy(picture.data() + y * screen_width * 3, line.data(), screen_width * 3);
    }
}

uint64_t picture_hash(const RgbPicture& picture) {
    uint64_t hash = hash_start;
    for (size_t i = 0; i < picture.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, picture.data() + i, sizeof word);
        hash = hash_step(hash, word);
    }
    return hash_end(hash);
}

uint64_t frame_hash(const VideoFrame& frame) {
    uint64_t hash = hash_start;
    int y = 0;
    if (frame.mode == 0x13) {
        const std::array<uint32_t, 256> rgb = packed_colours(frame);
        const int repeat = row_repeat(frame);
        for (; y < screen_height; ++y) {
            const int row = 2 * y / repeat;
            if (row >= screen_height) break;
            hash = hash_line(hash, frame.pixels.data() + row * screen_width, rgb);
        }
    }
    const auto black_lines = static_cast<uint64_t>(screen_height - y);
    return hash_end(hash_zeros(hash, black_lines * words_per_line));
}

}  // namespace platform
