// The flat polygon fill: rejected shapes, rows and bottom rows, clamping and the min colour.
#include "raster/flat_fill.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/raster/raster_fixture.h"

namespace {

using raster_test::same_pixels;
using raster_test::Screen;

using Triangle = std::array<int16_t, 6>;  // x0, y0, x1, y1, x2, y2

void draw_min(Screen& screen, const Triangle& t, uint8_t colour) {
    const int16_t xs[3] = {t[0], t[2], t[4]};
    const int16_t ys[3] = {t[1], t[3], t[5]};
    raster::fill_triangle_min(screen.data(), xs, ys, colour);
}

void draw_flat(Screen& screen, const Triangle& t, uint8_t colour) {
    const int16_t xs[3] = {t[0], t[2], t[4]};
    const int16_t ys[3] = {t[1], t[3], t[5]};
    raster::fill_triangle_flat(screen.data(), xs, ys, colour);
}

// Polygons that draw nothing. The flat fill's bottom row may add one pixel to a
// counter-clockwise triangle, so that case is checked with the min fill only.
TEST(FlatFill, RejectedAndEmptyTrianglesDrawNothing) {
    const struct {
        Triangle t;
        bool flat_too;
    } cases[] = {
        {{10, 50, 100, 50, 60, 50}, true},     // all corners on one row
        {{10, 200, 100, 200, 60, 260}, true},  // ymin 200
        {{10, -40, 100, -40, 60, -1}, true},   // ymax below 0
        {{10, 10, 10, 20, 20, 10}, false},     // counter-clockwise
        {{-50, 10, -10, 10, -50, 30}, true},   // wholly left of column 0
        {{330, 10, 400, 10, 330, 30}, true},   // wholly right of column 319
        {{10, -30, 100, -30, 60, 0}, true},    // ends on row 0, which is never drawn
    };
    for (const auto& c : cases) {
        Screen min_screen(200);
        draw_min(min_screen, c.t, 7);
        EXPECT_TRUE(same_pixels(min_screen, Screen(200)))
            << "min, corners " << c.t[0] << "," << c.t[1];
        if (!c.flat_too) continue;
        Screen flat_screen(200);
        draw_flat(flat_screen, c.t, 7);
        EXPECT_TRUE(same_pixels(flat_screen, Screen(200)))
            << "flat, corners " << c.t[0] << "," << c.t[1];
    }
}

// (10,10) (20,10) (10,20): the right edge steps one column left per row; row 10 spans 10..20,
// row 19 just column 10. The min fill stops above row 20, the flat fill adds it.
TEST(FlatFill, ClockwiseTriangleRowsAndBottomRow) {
    const Triangle t{10, 10, 20, 10, 10, 20};
    Screen expected(200);
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x <= 30 - y; ++x) expected.at(x, y) = 5;
    }
    Screen min_screen(200);
    draw_min(min_screen, t, 5);
    EXPECT_TRUE(same_pixels(min_screen, expected));

    expected.at(10, 20) = 5;
    Screen flat_screen(200);
    draw_flat(flat_screen, t, 5);
    EXPECT_TRUE(same_pixels(flat_screen, expected));
}

// The flat fills leave the bottom row out entirely when its left end is at column 0 or its
// right end at 320 or beyond.
TEST(FlatFill, BottomRowOnlyWhenStrictlyOnScreen) {
    const struct {
        Triangle t;
        bool bottom_drawn;
    } cases[] = {
        {{5, 10, 25, 10, 5, 20}, true},
        {{0, 10, 25, 10, 0, 20}, false},
        {{300, 10, 319, 10, 319, 20}, true},
        {{300, 10, 320, 10, 320, 20}, false},
    };
    for (const auto& c : cases) {
        Screen screen;
        draw_flat(screen, c.t, 9);
        int bottom = 0;
        for (int x = 0; x < 320; ++x) bottom += screen.at(x, 20) == 9;
        EXPECT_EQ(bottom > 0, c.bottom_drawn) << "corner x " << c.t[0];
    }
}

TEST(FlatFill, QuadFillsItsRectangleWithBottomRow) {
    const int16_t xs[4] = {10, 19, 19, 10};
    const int16_t ys[4] = {10, 10, 19, 19};
    Screen expected;
    for (int y = 10; y <= 19; ++y) {
        for (int x = 10; x <= 19; ++x) expected.at(x, y) = 3;
    }
    Screen screen;
    raster::fill_quad_flat(screen.data(), xs, ys, 3);
    EXPECT_TRUE(same_pixels(screen, expected));
}

// A triangle over rows -5 to 250 is drawn on rows 1 to 199: row 0 is walked but not drawn.
TEST(FlatFill, RowZeroIsSkippedAndRow199Drawn) {
    Screen screen(200);
    draw_min(screen, {100, -5, 200, -5, 150, 250}, 1);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(screen.at(x, 0), 200) << x;
    EXPECT_EQ(screen.at(150, 1), 1);
    EXPECT_EQ(screen.at(150, 199), 1);
}

// Spans far past both sides of the screen are clamped to columns 0 to 319 of their own row.
TEST(FlatFill, SpanFarPastBothEdgesIsClamped) {
    const Triangle t{-3000, 10, 3000, 10, 0, 16};
    Screen expected(200);
    for (int y = 10; y < 16; ++y) {
        for (int x = 0; x < 320; ++x) expected.at(x, y) = 4;
    }
    Screen min_screen(200);
    draw_min(min_screen, t, 4);
    EXPECT_TRUE(same_pixels(min_screen, expected));
    Screen flat_screen(200);
    draw_flat(flat_screen, t, 4);
    EXPECT_TRUE(same_pixels(flat_screen, expected));
}

// The lower colour wins in either order; colour 255 changes nothing.
TEST(FlatFill, MinKeepsTheLowestColour) {
    const Triangle t{10, 10, 40, 10, 10, 40};
    const struct {
        uint8_t first, second, result;
    } cases[] = {{40, 60, 40}, {60, 40, 40}, {255, 255, 200}, {100, 255, 100}};
    for (const auto& c : cases) {
        Screen screen(200);
        draw_min(screen, t, c.first);
        draw_min(screen, t, c.second);
        EXPECT_EQ(screen.at(15, 15), c.result) << int{c.first} << " then " << int{c.second};
    }
}

// The same flat-topped triangle given from each of its corners draws the same pixels: the
// lowest index on the top row is the top corner and the walks skip the other.
TEST(FlatFill, FlatTopGivesTheSameRowsFromEveryStartCorner) {
    Screen expected(200);
    draw_min(expected, {10, 10, 30, 10, 20, 30}, 6);
    int drawn = 0;
    for (int i = 0; i < 64000; ++i) drawn += expected.pixels[static_cast<size_t>(i)] == 6;
    EXPECT_GT(drawn, 200);
    for (const Triangle& t : {Triangle{30, 10, 20, 30, 10, 10}, Triangle{20, 30, 10, 10, 30, 10}}) {
        Screen screen(200);
        draw_min(screen, t, 6);
        EXPECT_TRUE(same_pixels(screen, expected));
    }
    EXPECT_EQ(expected.at(10, 10), 6);
    EXPECT_EQ(expected.at(30, 10), 6);
}

// Counter-clockwise with a single top corner: at most that corner's pixel on the top row.
TEST(FlatFill, CounterClockwiseSingleTopDrawsAtMostTheCorner) {
    Screen screen(200);
    draw_min(screen, {15, 10, 10, 20, 20, 20}, 2);
    Screen expected(200);
    expected.at(15, 10) = 2;
    EXPECT_TRUE(same_pixels(screen, expected));
}

}  // namespace
