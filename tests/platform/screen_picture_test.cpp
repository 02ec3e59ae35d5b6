#include "platform/screen_picture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A frame of noise in pixels and palette, so that every byte of the picture counts.
platform::VideoFrame noisy_frame(uint8_t mode, uint8_t max_scan_line, uint32_t seed) {
    platform::VideoFrame frame;
    frame.mode = mode;
    frame.max_scan_line = max_scan_line;
    std::mt19937 random(seed);
    for (uint8_t& p : frame.pixels) p = static_cast<uint8_t>(random());
    for (uint8_t& d : frame.dac) d = static_cast<uint8_t>(random());
    return frame;
}

TEST(ScreenPicture, FrameHashIsTheHashOfTheRenderedPicture) {
    struct Case {
        uint8_t mode;
        uint8_t max_scan_line;
    };
    // Rows shown twice, four times, three times (a part of the picture left black), text mode,
    // and the register's unused top bits set.
    for (const Case c : {Case{0x13, 1}, Case{0x13, 3}, Case{0x13, 2}, Case{0x13, 0x1F},
                         Case{0x13, 0xE1}, Case{0x13, 0}, Case{0x03, 1}}) {
        const platform::VideoFrame frame = noisy_frame(c.mode, c.max_scan_line, c.max_scan_line);
        platform::RgbPicture picture;
        platform::render_picture(frame, picture);
        EXPECT_EQ(platform::frame_hash(frame), platform::picture_hash(picture))
            << "mode " << int{c.mode} << ", max scan line " << int{c.max_scan_line};
    }
}

}  // namespace
