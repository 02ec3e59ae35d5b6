// The logo intro's water: the field's steps, the picture it displaces and the vector kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "parts/logo_intro.h"
#include "parts/water_kernels.h"
#include "platform/pc.h"
#include "tests/parts/parts_fixture.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;

constexpr int cells = 160 * 100;
constexpr uint8_t untouched = 0xEE;

size_t cell(int y, int x) {
    return static_cast<size_t>(y * 160 + x);
}

// Two 160x100 logos whose bytes tell their row and column apart. Every case runs on the widest
// loops and on the SSE2 ones.
struct Water : ::testing::TestWithParam<parts::WaterKernel> {
    std::vector<int16_t> source = std::vector<int16_t>(cells, 0);
    std::vector<int16_t> destination = std::vector<int16_t>(cells, 0);
    std::vector<int16_t> velocity = std::vector<int16_t>(cells, 0);
    std::vector<uint8_t> video = std::vector<uint8_t>(64000, untouched);
    std::vector<uint8_t> current =
        make_block(100, 160, [](int x, int r) { return static_cast<uint8_t>(r * 2 + (x & 1)); });
    std::vector<uint8_t> next =
        make_block(100, 160, [](int x, int r) { return static_cast<uint8_t>(200 + (r + x) % 50); });

    void step(uint16_t mode) {
        parts::water_update(source.data(), destination.data(), velocity.data(), video.data(),
                            as_block(current), as_block(next), mode, GetParam());
    }
    uint8_t pixel(int x, int y) const { return video[size_t(y * 320 + x)]; }
    uint8_t logo(const std::vector<uint8_t>& block, int r, int x) const {
        return block[size_t(4 + r * 160 + x)];
    }
};

TEST_P(Water, StillFieldDrawsCurrentLogoInsideTheWindowOnly) {
    step(0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = y >= 15 && y <= 83 && x >= 10 && x <= 309;
            const uint8_t want = inside ? logo(current, y, x / 2) : untouched;
            ASSERT_EQ(pixel(x, y), want) << x << "," << y;
        }
    }
}

// Only the window's cells are stepped: the others keep their heights and velocities, the ones
// just past its last column included.
TEST_P(Water, CellsOutsideTheWindowKeepTheirHeightsAndVelocities) {
    for (int k = 0; k < cells; ++k) source[size_t(k)] = static_cast<int16_t>(k * 37 % 2000 - 1000);
    std::fill(destination.begin(), destination.end(), int16_t{1234});
    std::fill(velocity.begin(), velocity.end(), int16_t{-77});
    for (const uint16_t mode : {uint16_t{0}, uint16_t{1}}) {
        step(mode);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (y >= 15 && y <= 83 && x >= 5 && x <= 154) continue;
                ASSERT_EQ(destination[cell(y, x)], 1234) << x << "," << y << " mode " << mode;
                ASSERT_EQ(velocity[cell(y, x)], -77) << x << "," << y << " mode " << mode;
            }
        }
    }
}

// Columns at the window's edges, inside a run of eight cells and in the last, shorter run.
constexpr int columns[] = {5, 80, 151, 154};

// One cell whose four neighbours sum to f, the rest of the field still: the new height is the
// rounded mean, and the velocity becomes that height minus the old one.
TEST_P(Water, NeighbourMeanRoundsNegativeQuartersTowardZero) {
    const struct {
        int16_t f;
        int16_t mean;
    } cases[] = {
        {0, 0}, {3, 0}, {4, 1}, {7, 1}, {-1, 0}, {-4, 0}, {-5, -1}, {-8, -1}, {-9, -2},
    };
    for (int x : columns) {
        for (const auto& c : cases) {
            std::fill(source.begin(), source.end(), int16_t{0});
            std::fill(velocity.begin(), velocity.end(), int16_t{0});
            source[cell(41, x)] = c.f;
            step(0);
            EXPECT_EQ(destination[cell(40, x)], c.mean) << "f " << c.f << " column " << x;
            EXPECT_EQ(velocity[cell(40, x)], c.mean) << "f " << c.f << " column " << x;
        }
    }
}

// Four drop heights of 3FFFh sum to FFFCh, which the 16-bit cells read as -4.
TEST_P(Water, NeighbourSumWrapsInSixteenBits) {
    for (size_t k : {cell(39, 80), cell(41, 80), cell(40, 79), cell(40, 81)}) source[k] = 0x3FFF;
    source[cell(40, 80)] = 100;
    step(0);
    EXPECT_EQ(destination[cell(40, 80)], 0);
    EXPECT_EQ(velocity[cell(40, 80)], -100);
}

// In calm mode a cell whose damped height ends in 0..63 shows the next logo, any other the
// current one. The velocity v of a still cell gives the height (3 * v) >> 2, raised if negative.
TEST_P(Water, CalmModeDampsAndShowsNextLogoOnlyWhereTheWaterRests) {
    const struct {
        int16_t v;
        int16_t height;
        bool shows_next;
        int row;  // a negative height reads the row below: -1 >> 8 is -1
    } cases[] = {
        {0, 0, true, 50},    {1, 0, true, 50},    {84, 63, true, 50},
        {86, 64, false, 50}, {-2, -1, false, 51}, {-1, 0, true, 50},
    };
    for (int x : columns) {
        for (const auto& c : cases) {
            std::fill(velocity.begin(), velocity.end(), int16_t{0});
            velocity[cell(50, x)] = c.v;
            step(1);
            EXPECT_EQ(destination[cell(50, x)], c.height) << "v " << c.v << " column " << x;
            const auto& shown = c.shows_next ? next : current;
            EXPECT_EQ(pixel(2 * x, 50), logo(shown, c.row, x)) << "v " << c.v << " column " << x;
            EXPECT_EQ(pixel(2 * x + 1, 50), logo(shown, c.row, x)) << "v " << c.v;
            const int beside = x == 154 ? 153 : x + 1;
            EXPECT_EQ(pixel(2 * beside, 50), logo(next, 50, beside)) << "v " << c.v;
        }
    }
}

// A height displaces the picture row by height >> 8; rows beyond the logo read its edge rows.
TEST_P(Water, PictureRowFollowsTheHeightAndIsClampedToTheLogo) {
    const struct {
        int16_t v;
        int row;
    } cases[] = {
        {256, 39}, {-512, 42}, {2560, 30}, {32767, 0}, {-32768, 99},
    };
    for (int x : columns) {
        for (const auto& c : cases) {
            std::fill(velocity.begin(), velocity.end(), int16_t{0});
            velocity[cell(40, x)] = c.v;
            step(0);
            EXPECT_EQ(pixel(2 * x, 40), logo(current, c.row, x)) << "v " << c.v << " column " << x;
        }
    }
}

// Water raised evenly displaces every cell alike, up to the logo's first and last rows.
TEST_P(Water, EvenlyRaisedWaterShiftsTheWholeWindowAlike) {
    const struct {
        int16_t v;
        int shift;
    } cases[] = {{30 * 256, 30}, {-20 * 256, -20}, {255, 0}, {-1, -1}};
    for (const auto& c : cases) {
        std::fill(velocity.begin(), velocity.end(), c.v);
        step(0);
        for (int y = 15; y <= 83; ++y) {
            for (int x = 10; x <= 309; ++x) {
                const int row = std::clamp(y - c.shift, 0, 99);
                ASSERT_EQ(pixel(x, y), logo(current, row, x / 2)) << c.v << ": " << x << "," << y;
            }
        }
    }
}

// Each logo is clamped to its own rows: a shorter next logo shows its last row further down.
TEST_P(Water, RestingWaterBelowAShortNextLogoShowsItsLastRow) {
    next = make_block(60, 160, [](int x, int r) { return static_cast<uint8_t>(100 + r + x % 7); });
    step(1);
    for (int y = 15; y <= 83; ++y) {
        for (int x = 10; x <= 309; ++x) {
            ASSERT_EQ(pixel(x, y), logo(next, std::min(y, 59), x / 2)) << x << "," << y;
        }
    }
}

// With damping the water of three fresh drops settles to an even 0 everywhere.
TEST_P(Water, DampedDropsComeToRest) {
    platform::srand(7);
    parts::add_drops(source.data());
    for (int i = 0; i < 100; ++i) {
        step(1);
        std::swap(source, destination);
    }
    for (int k = 0; k < cells; ++k) ASSERT_EQ(source[size_t(k)], 0) << "cell " << k;
    step(1);
    for (int y = 15; y <= 83; ++y) {
        for (int x = 10; x <= 309; ++x) ASSERT_EQ(pixel(x, y), logo(next, y, x / 2));
    }
}

// Rippling, then damped: both loops leave the same fields and the same picture at every step.
TEST(WaterKernels, WidestLoopsMatchTheSse2Ones) {
    struct Run {
        std::vector<int16_t> source, destination, velocity;
        std::vector<uint8_t> video = std::vector<uint8_t>(64000, 0);
    };
    auto current = make_block(100, 160, [](int x, int r) { return static_cast<uint8_t>(r + x); });
    auto next = make_block(70, 160, [](int x, int r) { return static_cast<uint8_t>(r * x); });
    std::vector<int16_t> drops(cells, 0);
    platform::srand(3);
    parts::add_drops(drops.data());
    Run widest{drops, drops, std::vector<int16_t>(cells, 0)};
    Run sse2 = widest;
    for (int i = 0; i < 300; ++i) {
        const auto mode = static_cast<uint16_t>(i < 150 ? 0 : 1);
        for (auto [run, kernel] : {std::pair{&widest, parts::WaterKernel::widest},
                                   std::pair{&sse2, parts::WaterKernel::sse2}}) {
            parts::water_update(run->source.data(), run->destination.data(), run->velocity.data(),
                                run->video.data(), as_block(current), as_block(next), mode, kernel);
            std::swap(run->source, run->destination);
        }
        ASSERT_EQ(widest.source, sse2.source) << "step " << i;
        ASSERT_EQ(widest.velocity, sse2.velocity) << "step " << i;
        ASSERT_EQ(widest.video, sse2.video) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Water,
                         ::testing::Values(parts::WaterKernel::widest, parts::WaterKernel::sse2),
                         [](const auto& kernel) {
                             return kernel.param == parts::WaterKernel::widest ? "widest" : "sse2";
                         });

TEST(Drops, ThreeSquaresOfFourCellsInTheirRanges) {
    for (uint16_t seed : {uint16_t{1}, uint16_t{2}, uint16_t{99}}) {
        platform::srand(seed);
        std::vector<int16_t> field(cells, 0);
        parts::add_drops(field.data());
        int raised = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 160; ++x) {
                if (field[size_t(cell(y, x))] == 0) continue;
                ++raised;
                EXPECT_EQ(field[size_t(cell(y, x))], 0x3FFF);
                const int i = (x - 40) / 40;
                EXPECT_GE(x, 40 + 40 * i) << seed;
                EXPECT_LE(x, 50 + 40 * i) << seed;
                EXPECT_GE(y, 40) << seed;
                EXPECT_LE(y, 50) << seed;
            }
        }
        EXPECT_EQ(raised, 12) << seed;
    }
}

}  // namespace
