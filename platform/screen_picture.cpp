#include "platform/screen_picture.h"

#include <cstring>

namespace platform {

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    std::array<uint8_t, 768> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        const uint8_t v = frame.dac[i] & 0x3F;
        rgb[i] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
    // 400 scan lines, each video row shown max_scan_line + 1 times; the picture keeps every
    // second scan line.
    const int lines_per_row = (frame.max_scan_line & 0x1F) + 1;
    for (int y = 0; y < screen_height; ++y) {
        const int row = 2 * y / lines_per_row;
        if (row >= screen_height) break;
        const uint8_t* source = frame.pixels.data() + row * screen_width;
        uint8_t* target = picture.data() + y * screen_width * 3;
        for (int x = 0; x < screen_width; ++x) {
            const uint8_t* colour = rgb.data() + source[x] * 3;
            target[3 * x] = colour[0];
            target[3 * x + 1] = colour[1];
            target[3 * x + 2] = colour[2];
        }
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
