#include "platform/screen_picture.h"

#include <cstring>

namespace platform {

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    // Each colour as 4 bytes R, G, B, 0: a pixel is stored as one 4-byte write whose last byte
    // the next pixel overwrites.
    std::array<uint32_t, 256> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t packed = 0;
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t v = frame.dac[3 * i + c] & 0x3Fu;
            packed |= (v << 2 | v >> 4) << (8 * c);
        }
        rgb[i] = packed;
    }
    // 400 scan lines, each video row shown max_scan_line + 1 times; the picture keeps every
    // second scan line.
    const int lines_per_row = (frame.max_scan_line & 0x1F) + 1;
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
    // FNV-1a over 64-bit words (the picture is 24000 of them), then the high half folded in.
    uint64_t hash = 0xcbf29ce484222325;
    for (size_t i = 0; i < picture.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, picture.data() + i, sizeof word);
        hash = (hash ^ word) * 0x100000001b3;
    }
    return hash ^ hash >> 29;
}

}  // namespace platform
