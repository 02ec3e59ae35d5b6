// The palette fades: black to white and back, every channel along its own line, no step undone.
#include "framework/palette_fade.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/spine_kit.h"

namespace {

using Palette = std::array<uint8_t, 768>;

Palette filled(uint8_t value) {
    Palette p;
    p.fill(value);
    return p;
}

// Runs begin_palette_fade(from, to), then step_palette_fade for each step, reading the DAC
// after each.
Palette fade_from;
// The machine runner is handed run_fade, which takes no arguments, so the palettes and steps go in
// and the captured DACs come out through these namespace-scope variables.
Palette fade_to;
std::vector<int16_t> fade_steps;
std::vector<Palette> shown;

void run_fade() {
    framework::begin_palette_fade(fade_from.data(), fade_to.data());
    for (const int16_t step : fade_steps) {
        framework::step_palette_fade(step);
        Palette dac;
        graphics::get_palette(dac.data());
        shown.push_back(dac);
    }
}

std::vector<Palette> fade(const Palette& from, const Palette& to, std::vector<int16_t> steps) {
    fade_from = from;
    fade_to = to;
    fade_steps = std::move(steps);
    // Captures from an earlier fade would otherwise stay in front of the new ones and shift every
    // index the tests use.
    shown.clear();
    support::run_in_machine(run_fade);
    return shown;
}

TEST(PaletteFade, BlackToWhiteAndBack) {
    struct Case {
        uint8_t from, to;
        int16_t step;
        uint8_t shows;
    };
    // A channel shows from + (to - from) * step / 64, rounded down. At step 32, 0 to 63 gives 31.5
    // and so 31, and step 64 is the first to reach 63.
    const Case cases[] = {
        {0, 63, 0, 0},  {0, 63, 32, 31}, {0, 63, 63, 62}, {0, 63, 64, 63},
        {63, 0, 1, 62}, {63, 0, 32, 31}, {63, 0, 63, 0},  {63, 0, 0, 63},
    };
    for (const Case& c : cases) {
        const auto result = fade(filled(c.from), filled(c.to), {c.step});
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], filled(c.shows))
            << int{c.from} << "->" << int{c.to} << " step " << c.step;
    }
}

TEST(PaletteFade, StepsAreNeverUndone) {
    // Step 5 comes after step 10, so it must leave the fade at 10. Step 11 then moves on to 11 *
    // 63 / 64 = 10.8, shown as 10.
    const auto result = fade(filled(0), filled(63), {10, 5, 10, 11});
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], filled(9));  // 10 * 63 / 64
    EXPECT_EQ(result[1], filled(9));  // still step 10, written again
    EXPECT_EQ(framework::fade_step, 11);
    EXPECT_EQ(result[3], filled(10));
}

TEST(PaletteFade, ChannelsMoveAlongTheirOwnLines) {
    Palette from = filled(20);
    Palette to = filled(20);  // byte 0 keeps 20 at every step
    from[1] = 40;
    to[2] = 40;
    from[3] = 63;
    to[3] = 62;
    from[4] = 1;
    to[4] = 0;  // below 0 past the target: the shift rounds down, the DAC keeps 6 bits
    const auto result = fade(from, to, {1, 32, 63, 64, 96});
    // Each row is one step and each column one byte. The last row is step 96, half a fade beyond
    // the target: byte 1 goes 40 - 30 = 10, byte 2 goes 20 + 30 = 50, and byte 4 goes 1 - 1.5 =
    // -0.5, which rounds down to -1 and keeps 63 in its low 6 bits.
    const std::vector<std::array<uint8_t, 5>> expected{{20, 39, 20, 62, 0},
                                                       {20, 30, 30, 62, 0},
                                                       {20, 20, 39, 62, 0},
                                                       {20, 20, 40, 62, 0},
                                                       {20, 10, 50, 61, 63}};
    ASSERT_EQ(result.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& r = result[i];
        EXPECT_EQ((std::array<uint8_t, 5>{r[0], r[1], r[2], r[3], r[4]}), expected[i]) << i;
    }
}

}  // namespace
