// Four parts run whole on the virtual machine from made-up pictures: their frames and palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/warp_pool.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "tests/parts/part_machine.h"

namespace {

using Picture = std::vector<uint8_t>;

struct PartRun : ::testing::Test {
    support::ScratchDirectory directory;
    support::RunOptions options;
    std::vector<Picture> kept;
    std::vector<uint8_t> dac;
    PartRun() {
        parts_test::write_part_files(directory);
        options.config.directory = directory.path();
        options.config.gus_port = std::nullopt;
        options.hash_frames = false;
    }
    uint8_t at(size_t picture, int x, int y) const { return kept[picture][size_t(y * 320 + x)]; }
};

uint8_t crtc_max_scan_line() {
    platform::outp(graphics::crtc_index_port, graphics::max_scan_line_register);
    return platform::inp(graphics::crtc_data_port) & 0x1F;
}

// The made-up logo i: checks of 8 by 8 in two colours, 40 * i + 1 and 40 * i + 21.
uint8_t logo_byte(int i, int x, int r) {
    return static_cast<uint8_t>(40 * i + ((x / 8 + r / 8) % 2) * 20 + 1);
}

TEST_F(PartRun, LogoIntroShowsTheStillLogoAtQuarterResolutionAndRestoresTheDisplay) {
    uint8_t during = 0, after = 0;
    const auto run = parts_test::run_with_services(
        [&] {
            parts::logo_intro_load();
            during = crtc_max_scan_line();
            kept = parts_test::run_script_keeping(parts::logo_intro_script, parts::logo_intro_frame,
                                                  {30, 400, 900, 1400});
            parts::logo_intro_free();
            after = crtc_max_scan_line();
            dac = parts_test::read_dac();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(during, 3);
    EXPECT_EQ(after, 1);
    const uint64_t ticks = parts_test::part_length_in_ticks(run);
    EXPECT_GE(ticks, 1985u);
    EXPECT_LE(ticks, 1987u);
    EXPECT_EQ(dac, std::vector<uint8_t>(768, 0));
    // Still water before the first drops shows the QUINTARO logo undisplaced; late in each calm
    // event the water has come to rest and the next logo fills the window. The rest of the
    // screen is never written.
    const int shown[] = {parts::logo_quintaro, parts::logo_and, parts::logo_vorelin,
                         parts::logo_present};
    ASSERT_EQ(kept.size(), 4u);
    for (size_t p = 0; p < kept.size(); ++p) {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool inside = y >= 15 && y <= 83 && x >= 10 && x <= 309;
                ASSERT_EQ(at(p, x, y), inside ? logo_byte(shown[p], x / 2, y) : 0)
                    << "picture " << p << " at " << x << "," << y;
            }
        }
    }
}

// While a fade runs, the frame steps it before each of its two water steps, so the DAC is
// loaded twice per frame; outside a fade it is not loaded at all.
TEST_F(PartRun, LogoIntroStepsItsFadeBeforeEachWaterStep) {
    options.keep_ports = true;
    const struct {
        size_t record;
        int loads;
    } cases[] = {{1, 2}, {2, 0}, {3, 0}, {9, 2}};
    std::vector<std::pair<platform::Clock, platform::Clock>> frames;
    const auto run = parts_test::run_with_services(
        [&] {
            parts::logo_intro_load();
            for (const auto& c : cases) {
                framework::current_event = &parts::logo_intro_script[c.record];
                framework::event_changed = 1;
                const platform::Clock from = platform::now();
                parts::logo_intro_frame();
                frames.emplace_back(from, platform::now());
            }
            parts::logo_intro_free();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    ASSERT_EQ(frames.size(), std::size(cases));
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto loads = std::count_if(run.ports.begin(), run.ports.end(), [&](const auto& a) {
            return a.write && a.port == 0x3C8 && a.time >= frames[i].first &&
                   a.time < frames[i].second;
        });
        EXPECT_EQ(loads, cases[i].loads) << "record " << cases[i].record;
    }
}

TEST_F(PartRun, FlameTitleComposesFireAndTitleOnBlackAndFadesOut) {
    const auto run = parts_test::run_with_services(
        [&] {
            parts::flame_title_load();
            kept = parts_test::run_script_keeping(parts::flame_title_script,
                                                  parts::flame_title_frame, {100});
            parts::flame_title_free();
            dac = parts_test::read_dac();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const uint64_t ticks = parts_test::part_length_in_ticks(run);
    EXPECT_GE(ticks, 417u);
    EXPECT_LE(ticks, 419u);
    EXPECT_EQ(dac, std::vector<uint8_t>(768, 0));
    ASSERT_EQ(kept.size(), 1u);
    int hot = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int fx = x - 60, fy = y - 55;
            if (fx < 0 || fx >= 200 || fy < 0 || fy >= 90) {
                ASSERT_EQ(at(0, x, y), 0) << x << "," << y;
                continue;
            }
            ASSERT_EQ(at(0, x, y) >> 6, (fx / 20 + fy / 15) % 4) << x << "," << y;
            hot += (at(0, x, y) & 63) > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(hot, 200 * 80);  // the fire has filled the field behind the title
}

TEST_F(PartRun, SphereTurnsOnItsBackgroundAndHandsOnTheVioletPalette) {
    std::vector<uint8_t> cyan, yellow;
    const auto run = parts_test::run_with_services(
        [&] {
            parts::sphere_load();
            cyan.assign(parts::cyan_ramp_palette, parts::cyan_ramp_palette + 768);
            yellow.assign(parts::yellow_ramp_palette, parts::yellow_ramp_palette + 768);
            kept = parts_test::run_script_keeping(parts::sphere_script, parts::sphere_frame,
                                                  {200, 1200});
            parts::sphere_free();
            dac = parts_test::read_dac();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const uint64_t ticks = parts_test::part_length_in_ticks(run);
    EXPECT_GE(ticks, 1985u);
    EXPECT_LE(ticks, 1988u);
    EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.begin() + 6),
              (std::vector<uint8_t>{0, 0, 0, 7, 0, 15}));
    EXPECT_EQ(std::vector<uint8_t>(dac.end() - 3, dac.end()), (std::vector<uint8_t>{7, 0, 15}));
    // Both ramps run from bright to black over colours 1 to 127; above them only the
    // background colour 255 of the yellow ramp is not black.
    const struct {
        int colour;
        uint8_t cyan[3], yellow[3];
    } ramps[] = {
        {0, {0, 0, 0}, {0, 0, 0}},       {1, {31, 63, 63}, {63, 63, 15}},
        {64, {15, 31, 47}, {31, 31, 7}}, {127, {0, 0, 32}, {0, 0, 0}},
        {128, {0, 0, 0}, {0, 0, 0}},     {254, {0, 0, 0}, {0, 0, 0}},
        {255, {0, 0, 0}, {7, 0, 15}},
    };
    for (const auto& r : ramps) {
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(cyan[size_t(3 * r.colour) + c], r.cyan[c]) << "colour " << r.colour;
            EXPECT_EQ(yellow[size_t(3 * r.colour) + c], r.yellow[c]) << "colour " << r.colour;
        }
    }
    ASSERT_EQ(kept.size(), 2u);
    for (size_t p = 0; p < kept.size(); ++p) {
        for (int corner : {0, 319, 199 * 320, 63999}) EXPECT_EQ(kept[p][size_t(corner)], 255);
        EXPECT_LT(at(p, 160, 100), 128) << "picture " << p;
    }
}

TEST_F(PartRun, WarpPoolDrawsNothingBeforeItStartsAndHandsOnWhite) {
    const auto run = parts_test::run_with_services(
        [&] {
            graphics::clear_buffer(graphics::video_memory(), 0x77);
            parts::warp_pool_load();
            kept = parts_test::run_script_keeping(parts::warp_pool_script, parts::warp_pool_frame,
                                                  {0, 576});
            parts::warp_pool_free();
            dac = parts_test::read_dac();
        },
        options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], Picture(64000, 0x77));  // the first frame, before event 100
    const uint64_t ticks = parts_test::part_length_in_ticks(run);
    EXPECT_GE(ticks, 1517u);
    EXPECT_LE(ticks, 1519u);
    EXPECT_EQ(dac, std::vector<uint8_t>(768, 63));
    // Sprite 0 alone circles over the pool; at tick 576 it is a quarter turn on, at the right.
    int sprite = 0, other = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t p = at(1, x, y);
            if (p == 200) {
                ++sprite;
            } else if (p != (x + y) % 128 + 1) {
                ++other;
            }
        }
    }
    EXPECT_EQ(sprite, 54 * 30);  // every tenth column of the 60x30 sprite is transparent
    EXPECT_EQ(other, 0);
}

}  // namespace
