#include "platform/screen_picture.h"

#include <cstring>

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#include <xxh_x86dispatch.h>     // the widest vector unit the processor has, same hashes

namespace platform {
namespace {

// Each colour as 4 bytes R, G, B, 0.
std::array<uint32_t, 256> packed_colours(const VideoFrame& frame) {
    std::array<uint32_t, 256> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t packed = 0;
        for (size_t c = 0; c < 3; ++c) packed |= dac_level(frame.dac[3 * i + c]) << (8 * c);
        rgb[i] = packed;
    }
    return rgb;
}

}  // namespace

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    // A pixel is stored as one 4-byte write whose last byte the next pixel overwrites.
    const std::array<uint32_t, 256> rgb = packed_colours(frame);
    const int lines_per_row = row_repeat(frame.max_scan_line);
    std::array<uint8_t, screen_width * 3 + 1> line;
    for (int y = 0; y < screen_height; ++y) {
        const int row = 2 * y / lines_per_row;
        if (row >= screen_height) break;
        const uint8_t* source = frame.pixels + row * screen_width;
        for (size_t x = 0; x < screen_width; ++x) {
            const uint32_t colour = rgb[source[x]];
            std::memcpy(line.data() + 3 * x, &colour, sizeof colour);
        }
        std::memcpy(picture.data() + y * screen_width * 3, line.data(), screen_width * 3);
    }
}

uint64_t frame_hash(const VideoFrame& frame) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &frame.mode, 1);
    if (frame.mode != 0x13) return XXH3_64bits_digest(&state);  // text mode shows black
    const int repeat = row_repeat(frame.max_scan_line);
    std::array<uint8_t, 769> colours;
    colours[0] = static_cast<uint8_t>(repeat);
    for (size_t i = 0; i < frame.dac.size(); ++i) colours[i + 1] = frame.dac[i] & 0x3F;
    XXH3_64bits_update(&state, colours.data(), colours.size());
    // The rows in the order the picture shows them; at one row per scan line pair that is the
    // whole screen in one piece.
    if (repeat == 2) {
        XXH3_64bits_update(&state, frame.pixels, screen_width * screen_height);
        return XXH3_64bits_digest(&state);
    }
    for (int y = 0; y < screen_height && 2 * y / repeat < screen_height; ++y) {
        const size_t row = static_cast<size_t>(2 * y / repeat);
        XXH3_64bits_update(&state, frame.pixels + row * screen_width, screen_width);
    }
    return XXH3_64bits_digest(&state);
}

}  // namespace platform
