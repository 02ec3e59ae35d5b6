// Small fixtures for the fill tests: a screen buffer, picture blocks built from a rule, and the
// comparison of a drawn buffer with the pixels a test expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "tests/support/picture_blocks.h"

namespace raster_test {

struct Screen {
    explicit Screen(uint8_t background = 0) : pixels(64000, background) {}
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y * 320 + x)]; }
    uint8_t* data() { return pixels.data(); }
    std::vector<uint8_t> pixels;
};

using support::make_block;

// Names the first few pixels where the drawn screen differs from the expected one.
inline ::testing::AssertionResult same_pixels(const Screen& drawn, const Screen& expected) {
    std::string diff;
    int count = 0;
    for (int i = 0; i < 64000; ++i) {
        const auto index = static_cast<size_t>(i);
        if (drawn.pixels[index] == expected.pixels[index]) continue;
        if (++count <= 8) {
            diff += " (" + std::to_string(i % 320) + "," + std::to_string(i / 320) +
                    "): " + std::to_string(drawn.pixels[index]) + " not " +
                    std::to_string(expected.pixels[index]);
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " pixels differ:" << diff;
}

}  // namespace raster_test
