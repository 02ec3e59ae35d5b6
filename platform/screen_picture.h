// The picture a VGA monitor shows for a captured frame, as 320 x 200 RGB: the DAC's 6-bit
// entries widened to 8 bits, each scan line pair showing the video row the CRTC's maximum scan
// line register selects; text mode shows black.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
using RgbPicture = std::array<uint8_t, screen_width * screen_height * 3>;

// A 6-bit DAC entry as the 8-bit level the monitor shows.
constexpr uint32_t dac_level(uint8_t entry) {
    const uint32_t v = entry & 0x3Fu;
    return v << 2 | v >> 4;
}

// The scan lines each video row fills (max_scan_line + 1). The monitor shows 400 scan lines and
// the picture keeps every second one, so picture row y shows video row 2 * y / row_repeat; from
// screen_height on the screen is black.
constexpr int row_repeat(uint8_t max_scan_line) {
    return (max_scan_line & 0x1F) + 1;
}

void render_picture(const VideoFrame& frame, RgbPicture& picture);
// A 64-bit hash of what makes the picture: the mode, then in mode 13h the row repeat, the DAC
// and the pixel rows in the order they are shown (rows the CRTC skips do not count). Frames
// that show different pictures hash differently; text mode always hashes the same.
uint64_t frame_hash(const VideoFrame& frame);

}  // namespace platform
