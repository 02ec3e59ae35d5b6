// The picture a VGA monitor shows for a captured frame. Mode 13h as 320 x 200 RGB: the DAC's
// 6-bit entries widened to 8 bits, each scan line pair showing the video row the CRTC's maximum
// scan line register selects. Text mode as 720 x 400 RGB: 80 x 25 cells of 9 x 16 dots drawn
// from the ROM font, with the blinking cursor and blinking characters of the frame's moment.
// Any front end can show either; nothing here knows of a window.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

constexpr int text_width = 720;
constexpr int text_height = 400;
constexpr int cell_width = 9;
constexpr int cell_height = 16;
// Retraces per half period of the blinking: the cursor shows for 8 and hides for 8; blinking
// characters show for 16 and hide for 16.
constexpr uint64_t cursor_blink_retraces = 8;
constexpr uint64_t character_blink_retraces = 16;

// Mode 13h only (any other mode gives black).
void render_picture(const VideoFrame& frame, RgbPicture& picture);
// Text mode: 720 x 400 RGB, 3 bytes a dot, into `rgb`.
void render_text_picture(const VideoFrame& frame, uint8_t* rgb);

// The picture of either mode at its own size.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};
void render_screen(const VideoFrame& frame, ScreenPicture& picture);
// Both modes as the 720 x 400 dots of one monitor line-up: mode 13h's pixels widened 9/4 times
// (each dot the share of the pixels it covers) and doubled in height, text as it is.
void render_monitor(const VideoFrame& frame, ScreenPicture& picture);

// A 64-bit hash of what makes the picture: the mode, then in mode 13h the row repeat, the DAC
// and the pixel rows in the order they are shown (rows the CRTC skips do not count); in text
// mode the DAC, the cells, the cursor and the blinking's phase where anything blinks. Frames
// that show different pictures hash differently.
uint64_t frame_hash(const VideoFrame& frame);

}  // namespace platform
