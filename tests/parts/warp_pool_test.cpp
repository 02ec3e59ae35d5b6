// The warp pool's orbiting sprites: the turn of their corners, clipping and how many are drawn.
#include <gtest/gtest.h>

#include <vector>

#include "parts/warp_pool.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;

std::vector<uint8_t> solid(uint16_t height, uint16_t width, uint8_t colour) {
    return make_block(height, width, [colour](int, int) { return colour; });
}

struct Orbit : ::testing::Test {
    support::AngleTables tables;
    Orbit() {
        parts::orbit_points[0] = {0, -100};
        parts::orbit_points[1] = {100, 0};
        parts::orbit_points[2] = {0, 100};
        parts::orbit_points[3] = {-100, 0};
    }
};

TEST_F(Orbit, CornersTurnCounterClockwiseAboutTheCentre) {
    const struct {
        uint16_t angle;
        int k;
        int16_t x, y;
    } cases[] = {
        {0, 0, 130, 185},  {0, 1, 230, 85},    {0, 2, 130, -15}, {0, 3, 30, 85},
        {128, 0, 230, 85}, {256, 0, 130, -15}, {384, 0, 30, 85}, {64, 0, 200, 155},
    };
    for (const auto& c : cases) {
        const parts::OrbitPoint p = parts::orbit_corner(c.k, c.angle);
        EXPECT_EQ(p.x, c.x) << "sprite " << c.k << " angle " << c.angle;
        EXPECT_EQ(p.y, c.y) << "sprite " << c.k << " angle " << c.angle;
    }
}

// A 30-row sprite whose row r holds colour r + 1, except a transparent column 2.
TEST(ClippedSprite, RowsOutsideTheScreenAreCutOff) {
    auto sprite = make_block(30, 5, [](int x, int r) { return uint8_t(x == 2 ? 0 : r + 1); });
    const struct {
        int16_t y;
        int first_row, last_row;  // sprite rows that land on the screen; first > last for none
    } cases[] = {
        {10, 0, 29}, {-15, 15, 29}, {185, 0, 14}, {170, 0, 29}, {-29, 29, 29},
        {-30, 1, 0}, {-200, 1, 0},  {200, 1, 0},  {199, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> screen(64000, 0xAA);
        parts::put_block_clipped(screen.data(), 40, c.y, as_block(sprite));
        std::vector<uint8_t> want(64000, 0xAA);
        for (int r = c.first_row; r <= c.last_row; ++r) {
            for (int x : {0, 1, 3, 4}) want[size_t((c.y + r) * 320 + 40 + x)] = uint8_t(r + 1);
        }
        EXPECT_EQ(screen, want) << "y " << c.y;
    }
}

// Sprite k is a solid 60x30 block of colour 10 + k, the centre one of colour 50.
TEST_F(Orbit, CountChoosesTheSpritesDrawn) {
    std::vector<std::vector<uint8_t>> sprites;
    for (int k = 0; k < 4; ++k) sprites.push_back(solid(30, 60, uint8_t(10 + k)));
    auto centre = solid(60, 60, 50);
    for (int k = 0; k < 4; ++k) parts::orbit_sprites[k] = as_block(sprites[size_t(k)]);
    parts::centre_sprite = as_block(centre);
    // Inside each sprite at angle 0 (sprite 2 is cut at the top), and inside the centre one.
    const int probes[5][2] = {{140, 190}, {240, 90}, {140, 5}, {40, 90}, {150, 80}};
    for (int16_t count = -1; count <= 5; ++count) {
        std::vector<uint8_t> screen(64000, 0);
        parts::draw_orbiters(screen.data(), 0, count);
        for (int k = 0; k < 5; ++k) {
            const bool shown = count <= 4 && (k == 4 ? count == 4 : k <= count);
            const uint8_t want = shown ? uint8_t(k == 4 ? 50 : 10 + k) : 0;
            EXPECT_EQ(screen[size_t(probes[k][1] * 320 + probes[k][0])], want)
                << "count " << count << " sprite " << k;
        }
    }
    for (auto*& sprite : parts::orbit_sprites) sprite = nullptr;
    parts::centre_sprite = nullptr;
}

}  // namespace
