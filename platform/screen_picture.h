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

void render_picture(const VideoFrame& frame, RgbPicture& picture);
// A 64-bit hash of what makes the picture: the mode, then in mode 13h the row repeat, the DAC
// and the pixel rows in the order they are shown (rows the CRTC skips do not count). Frames
// that show different pictures hash differently; text mode always hashes the same.
uint64_t frame_hash(const VideoFrame& frame);

}  // namespace platform
