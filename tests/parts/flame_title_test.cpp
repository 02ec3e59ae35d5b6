// The flame title: the fire's smoothing and sparks, its random numbers and the composed title.
#include <gtest/gtest.h>

#include <vector>

#include "parts/flame_title.h"
#include "platform/pc.h"
#include "tests/parts/parts_fixture.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;

// Points the part at a fire field of its own, every row (the spare ones too) cleared.
struct Fire : ::testing::Test {
    std::vector<uint8_t> field = std::vector<uint8_t>(parts::fire_buffer_size, 0);
    Fire() { parts::fire_buffer = field.data(); }
    ~Fire() override { parts::fire_buffer = nullptr; }
    uint8_t& at(int y, int x) { return field[size_t(y * 200 + x)]; }
};

// The four source cells of (40, x) and the value the smoothing gives the cell: an 8-bit sum
// less one, shifted right by two, never below 1. The columns are the edges of the smoothed
// field, one inside a run of sixteen cells and one in the last, shorter run.
TEST_F(Fire, SmoothingOfOneCell) {
    const struct {
        uint8_t below_left, below, second_right, third;
        uint8_t result;
    } cases[] = {
        {0, 0, 0, 0, 63}, {63, 63, 63, 63, 62}, {1, 0, 0, 0, 1},     {2, 2, 0, 0, 1},
        {3, 3, 3, 0, 2},  {10, 20, 30, 40, 24}, {200, 56, 0, 0, 63}, {255, 255, 255, 255, 62},
    };
    for (int x : {1, 100, 195, 198}) {
        for (const auto& c : cases) {
            std::fill(field.begin(), field.end(), uint8_t{0});
            at(41, x - 1) = c.below_left;
            at(41, x) = c.below;
            at(42, x + 1) = c.second_right;
            at(43, x) = c.third;
            platform::srand(1);
            parts::update_fire();
            EXPECT_EQ(at(40, x), c.result)
                << int(c.below_left) << " " << int(c.below) << " " << int(c.second_right) << " "
                << int(c.third) << " column " << x;
        }
    }
}

// The first update heats every smoothed cell to 63; the edges and row 0 stay 0. The second
// cools the inside by one step and sees the cold edges and the cleared rows below the field.
TEST_F(Fire, FirstTwoUpdatesFromAColdField) {
    platform::srand(1);
    parts::update_fire();
    for (int y = 0; y < parts::fire_rows; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool smoothed = y >= 1 && x >= 1 && x <= 198;
            const bool spark_row = y == parts::fire_spark_row;
            if (spark_row) {
                ASSERT_TRUE(at(y, x) == 63 || (!smoothed && at(y, x) == 0)) << x;
            } else {
                ASSERT_EQ(at(y, x), smoothed ? 63 : 0) << x << "," << y;
            }
        }
    }
    for (int y = 94; y < 97; ++y) {
        for (int x = 0; x < 200; ++x) ASSERT_EQ(at(y, x), 0) << "spare row " << y;
    }
    at(91, 0) = 0;
    at(91, 199) = 0;
    parts::update_fire();
    EXPECT_EQ(at(10, 100), 62);
    EXPECT_EQ(at(10, 1), 47);    // (0 + 63 + 63 + 63 - 1) >> 2
    EXPECT_EQ(at(93, 100), 63);  // all three rows below are the cleared spare rows
    EXPECT_EQ(at(92, 100), 31);  // (63 + 63 + 0 + 0 - 1) >> 2
}

// Sparks land on row 91 in every column, the edge columns included, about half the time.
TEST_F(Fire, SparksFillRowNinetyOneAtRandom) {
    platform::srand(3);
    std::vector<int> sparks(200, 0);
    for (int frame = 0; frame < 40; ++frame) {
        std::fill(field.begin(), field.end(), uint8_t{0});
        for (int x = 0; x < 200; ++x) at(92, x) = 40;  // smoothing alone gives row 91 19
        parts::update_fire();
        for (int x = 0; x < 200; ++x) sparks[size_t(x)] += at(91, x) == 63 ? 1 : 0;
    }
    int total = 0;
    for (int x = 0; x < 200; ++x) {
        EXPECT_GT(sparks[size_t(x)], 0) << "column " << x;
        EXPECT_LT(sparks[size_t(x)], 40) << "column " << x;
        total += sparks[size_t(x)];
    }
    EXPECT_NEAR(total, 4000, 400);
}

TEST(RandomBelow, StaysInRangeAndReachesBothEnds) {
    platform::srand(5);
    for (int16_t n : {int16_t{1}, int16_t{2}, int16_t{10}, int16_t{320}}) {
        int16_t low = n, high = -1;
        for (int i = 0; i < 4000; ++i) {
            const int16_t v = parts::random_below(n);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_EQ(low, 0) << n;
        EXPECT_EQ(high, n - 1) << n;
    }
}

// Fire in the low six bits, the picture's two low bits on top; the rest of the screen is left.
TEST(FlameTitle, CompositeOfFireAndPicture) {
    std::vector<uint8_t> field(parts::fire_buffer_size, 0);
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(i % 64);
    auto picture = make_block(90, 200, [](int x, int r) { return static_cast<uint8_t>(x + r); });
    parts::fire_buffer = field.data();
    parts::title_picture = as_block(picture);
    std::vector<uint8_t> screen(64000, 0x55);
    parts::draw_flame_title(screen.data());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int fx = x - 60, fy = y - 55;
            uint8_t want = 0x55;
            if (fx >= 0 && fx < 200 && fy >= 0 && fy < 90) {
                const auto top = static_cast<uint8_t>(((fx + fy) & 3) << 6);
                want = static_cast<uint8_t>(field[size_t(fy * 200 + fx)] | top);
            }
            ASSERT_EQ(screen[size_t(y * 320 + x)], want) << x << "," << y;
        }
    }
    parts::fire_buffer = nullptr;
    parts::title_picture = nullptr;
}

}  // namespace
