// The textured polygon fill: the walk, keyed texels, the row step and clipping.
#include "raster/textured_fill.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace {

using raster_test::make_block;
using raster_test::same_pixels;
using raster_test::Screen;

struct Quad {
    std::array<int16_t, 4> xs, ys, us, vs;
};

using QuadFill = void (*)(uint8_t*, const int16_t*, const int16_t*, const int16_t*, const int16_t*,
                          const void*);

void draw(QuadFill fill, Screen& screen, const Quad& q, const std::vector<uint8_t>& texture) {
    fill(screen.data(), q.xs.data(), q.ys.data(), q.us.data(), q.vs.data(), texture.data());
}

uint8_t distinct_texel(int u, int v) {
    return static_cast<uint8_t>(1 + u + 10 * v);
}

const Quad square10{{10, 19, 19, 10}, {10, 10, 19, 19}, {0, 9, 9, 0}, {0, 0, 9, 9}};

// The 10 x 10 quad maps texel (x - 10, y - 10) onto rows 10 to 18, columns 10 to 19; row 19 is
// the bottom row and is not drawn. Quads and triangles alike, keyed or not.
TEST(TexturedFill, TenByTenQuad) {
    const auto texture = make_block(10, 10, distinct_texel);
    Screen expected(0xEE);
    for (int y = 10; y <= 18; ++y) {
        for (int x = 10; x <= 19; ++x) expected.at(x, y) = distinct_texel(x - 10, y - 10);
    }
    for (QuadFill fill : {raster::fill_quad_tex, raster::fill_quad_tex_keyed}) {
        Screen screen(0xEE);
        draw(fill, screen, square10, texture);
        EXPECT_TRUE(same_pixels(screen, expected));
    }
}

// The triangle fills draw the upper right half of the same square: the left edge is the
// diagonal from (10, 10) to (19, 19).
TEST(TexturedFill, TriangleIsTheSameWalkWithThreeCorners) {
    const auto texture = make_block(10, 10, distinct_texel);
    const int16_t xs[3] = {10, 19, 19}, ys[3] = {10, 10, 19};
    const int16_t us[3] = {0, 9, 9}, vs[3] = {0, 0, 9};
    Screen expected(0xEE);
    for (int y = 10; y <= 18; ++y) {
        const int n = 19 - y;  // whole pixels from the diagonal to column 19
        if (n == 0) continue;
        const int32_t du = ((9 << 16) - ((y - 10) << 16)) / n;
        for (int k = 0; k <= n; ++k) {
            const int u = ((y - 10) * 65536 + k * du) >> 16;
            expected.at(y + k, y) = distinct_texel(u, y - 10);
        }
    }
    for (auto fill : {raster::fill_triangle_tex, raster::fill_triangle_tex_keyed}) {
        Screen screen(0xEE);
        fill(screen.data(), xs, ys, us, vs, texture.data());
        EXPECT_TRUE(same_pixels(screen, expected));
    }
}

TEST(TexturedFill, CounterClockwiseDrawsNothing) {
    const auto texture = make_block(10, 10, distinct_texel);
    const Quad reversed{{10, 10, 19, 19}, {10, 19, 19, 10}, {0, 0, 9, 9}, {0, 9, 9, 0}};
    Screen screen(0xEE);
    draw(raster::fill_quad_tex, screen, reversed, texture);
    EXPECT_TRUE(same_pixels(screen, Screen(0xEE)));
}

// Texel 0 leaves the pixel alone with the keyed fills and writes 0 with the others.
TEST(TexturedFill, KeyedFillsSkipTexelZero) {
    const auto checker = [](int u, int v) { return static_cast<uint8_t>((u + v) % 2 ? 7 : 0); };
    const auto texture = make_block(10, 10, checker);
    const struct {
        QuadFill fill;
        bool keyed;
    } cases[] = {{raster::fill_quad_tex, false}, {raster::fill_quad_tex_keyed, true}};
    for (const auto& c : cases) {
        Screen expected(0xEE);
        for (int y = 10; y <= 18; ++y) {
            for (int x = 10; x <= 19; ++x) {
                const uint8_t texel = checker(x - 10, y - 10);
                if (texel != 0 || !c.keyed) expected.at(x, y) = texel;
            }
        }
        Screen screen(0xEE);
        draw(c.fill, screen, square10, texture);
        EXPECT_TRUE(same_pixels(screen, expected)) << "keyed " << c.keyed;
    }
}

// Within a row the texels run from the left side's u toward the right side's and never pass
// it: four pixels over u 0 to 10 step by 10/3 truncated, so the last is u 9, not 10.
TEST(TexturedFill, RowStepIsTruncatedAndStopsShortOfTheRightTexel) {
    const auto texture = make_block(1, 11, [](int u, int) { return static_cast<uint8_t>(u + 1); });
    const Quad q{{10, 13, 13, 10}, {10, 10, 14, 14}, {0, 10, 10, 0}, {0, 0, 0, 0}};
    Screen screen;
    draw(raster::fill_quad_tex, screen, q, texture);
    const uint8_t row[5] = {screen.at(10, 12), screen.at(11, 12), screen.at(12, 12),
                            screen.at(13, 12), screen.at(14, 12)};
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 4);
    EXPECT_EQ(row[2], 7);
    EXPECT_EQ(row[3], 10);
    EXPECT_EQ(row[4], 0);
}

// Texture rows are the width field apart, whatever the height.
TEST(TexturedFill, TextureRowsAreTheWidthApart) {
    const auto byte_at = [](int u, int v) { return static_cast<uint8_t>((v * 70 + u) % 200 + 1); };
    const auto texture = make_block(3, 70, byte_at);
    const Quad q{{10, 79, 79, 10}, {10, 10, 12, 12}, {0, 69, 69, 0}, {0, 0, 2, 2}};
    Screen screen;
    draw(raster::fill_quad_tex, screen, q, texture);
    for (int x = 10; x <= 79; ++x) {
        EXPECT_EQ(screen.at(x, 10), byte_at(x - 10, 0)) << x;
        EXPECT_EQ(screen.at(x, 11), byte_at(x - 10, 1)) << x;
    }
}

// A quad over rows -5 to 30 leaves row 0 alone and starts at row 1.
TEST(TexturedFill, RowZeroIsNotDrawn) {
    const auto texture = make_block(36, 10, [](int, int) { return uint8_t{9}; });
    const Quad q{{10, 19, 19, 10}, {-5, -5, 30, 30}, {0, 9, 9, 0}, {0, 0, 35, 35}};
    Screen screen;
    draw(raster::fill_quad_tex, screen, q, texture);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(screen.at(x, 0), 0) << x;
    EXPECT_EQ(screen.at(10, 1), 9);
    EXPECT_EQ(screen.at(19, 29), 9);
}

// A span from column -1000 to 1400 stays in its own row: columns 0 to 319 get the texels the
// unclipped span would give them, with u stepped past the thousand pixels left of the screen.
TEST(TexturedFill, SpanFarPastBothEdgesIsClippedToItsRow) {
    const auto texel = [](int u, int) { return static_cast<uint8_t>(u % 250 + 1); };
    const auto texture = make_block(1, 240, texel);
    const Quad q{{-1000, 1400, 1400, -1000}, {10, 10, 20, 20}, {0, 239, 239, 0}, {0, 0, 0, 0}};
    const int32_t du = 239 * 65536 / 2400;
    Screen expected(0xEE);
    for (int y = 10; y < 20; ++y) {
        for (int x = 0; x < 320; ++x) expected.at(x, y) = texel(((x + 1000) * du) >> 16, 0);
    }
    for (QuadFill fill : {raster::fill_quad_tex, raster::fill_quad_tex_keyed}) {
        Screen screen(0xEE);
        draw(fill, screen, q, texture);
        EXPECT_TRUE(same_pixels(screen, expected));
    }
}

}  // namespace
