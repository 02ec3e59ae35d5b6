// The screen picture: frame and text hashes follow what the monitor shows.
#include "platform/screen_picture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <xxhash.h>

namespace {

// A frame of noise in pixels and palette, so that every byte of the picture counts.
platform::StoredFrame noisy_frame(uint8_t mode, uint8_t max_scan_line, uint32_t seed) {
    platform::StoredFrame frame;
    frame.mode = mode;
    frame.max_scan_line = max_scan_line;
    std::mt19937 random(seed);
    for (uint8_t& p : frame.pixels) p = static_cast<uint8_t>(random());
    for (uint8_t& d : frame.dac) d = static_cast<uint8_t>(random());
    return frame;
}

uint64_t hash_with_pixel(platform::StoredFrame frame, int row, uint8_t value) {
    frame.pixels[static_cast<size_t>(row * 320 + 17)] = value;
    return platform::frame_hash(frame.view());
}

TEST(ScreenPicture, FrameHashFollowsWhatTheMonitorShows) {
    struct Case {
        uint8_t max_scan_line;
        int last_shown_row;  // the rows after it are never shown
    };
    // Rows shown twice, once (every second row), three times, four times, 32 times.
    for (const Case c : {Case{1, 199}, Case{0, 198}, Case{2, 132}, Case{3, 99}, Case{0x1F, 12}}) {
        SCOPED_TRACE(int{c.max_scan_line});
        const platform::StoredFrame frame = noisy_frame(0x13, c.max_scan_line, c.max_scan_line);
        const uint64_t hash = platform::frame_hash(frame.view());
        const auto pixel = frame.pixels[static_cast<size_t>(c.last_shown_row * 320 + 17)];
        EXPECT_NE(hash_with_pixel(frame, c.last_shown_row, static_cast<uint8_t>(pixel + 1)), hash);
        if (c.last_shown_row < 199) {
            EXPECT_EQ(hash_with_pixel(frame, c.last_shown_row + 1, 0), hash);
        }
        if (c.max_scan_line == 0) {
            EXPECT_EQ(hash_with_pixel(frame, 1, 0), hash);  // odd rows
        }

        platform::StoredFrame other = frame;
        other.max_scan_line = static_cast<uint8_t>(c.max_scan_line | 0xE0);  // unused top bits
        other.dac[100] ^= 0xC0;                                              // beyond 6 bits
        EXPECT_EQ(platform::frame_hash(other.view()), hash);
        other.dac[100] ^= 0x01;
        EXPECT_NE(platform::frame_hash(other.view()), hash);
    }
}

// The hash is XXH3 of one stream: the mode, the row repeat, the DAC's 6-bit values and then
// video row 2 * y / repeat for every picture row y that shows one. Frames recorded once must
// keep their hashes, however the rows are gathered.
TEST(ScreenPicture, FrameHashIsTheHashOfTheShownRowsInOrder) {
    for (const uint8_t max_scan_line : std::initializer_list<uint8_t>{0, 1, 2, 3, 6, 0x1F}) {
        SCOPED_TRACE(int{max_scan_line});
        const platform::StoredFrame frame = noisy_frame(0x13, max_scan_line, 40u + max_scan_line);
        const int repeat = max_scan_line + 1;
        std::vector<uint8_t> stream = {0x13, static_cast<uint8_t>(repeat)};
        for (const uint8_t d : frame.dac) stream.push_back(d & 0x3F);
        for (int y = 0; y < 200 && 2 * y / repeat < 200; ++y) {
            const auto row = frame.pixels.begin() + 320 * (2 * y / repeat);
            stream.insert(stream.end(), row, row + 320);
        }
        EXPECT_EQ(platform::frame_hash(frame.view()), XXH3_64bits(stream.data(), stream.size()));
    }
}

TEST(ScreenPicture, TextHashFollowsCellsCursorAndBlinking) {
    platform::StoredFrame frame = noisy_frame(0x03, 15, 3);
    for (size_t i = 1; i < frame.text.size(); i += 2) frame.text[i] = 0x07;
    const uint64_t hash = platform::frame_hash(frame.view());
    const auto changed = [&](auto change) {
        platform::StoredFrame other = frame;
        change(other);
        return platform::frame_hash(other.view()) != hash;
    };
    EXPECT_TRUE(changed([](auto& f) { f.text[3998] = 'x'; }));
    EXPECT_TRUE(changed([](auto& f) { f.text[1] = 0x17; }));
    EXPECT_TRUE(changed([](auto& f) { f.dac[7 * 3] ^= 1; }));
    EXPECT_TRUE(changed([](auto& f) { f.cursor.cell = 81; }));
    EXPECT_TRUE(changed([](auto& f) { f.index = platform::cursor_blink_retraces; }));
    // Without the cursor and with nothing blinking, time changes nothing; a blinking cell
    // makes the characters' phase count.
    frame.cursor.start = 0x20;
    const uint64_t still = platform::frame_hash(frame.view());
    frame.index = platform::character_blink_retraces;
    EXPECT_EQ(platform::frame_hash(frame.view()), still);
    frame.text[1] = 0x87;
    const uint64_t blinking = platform::frame_hash(frame.view());
    frame.index = 0;
    EXPECT_NE(platform::frame_hash(frame.view()), blinking);
    EXPECT_NE(platform::frame_hash(noisy_frame(0x13, 1, 3).view()), still);
}

}  // namespace
