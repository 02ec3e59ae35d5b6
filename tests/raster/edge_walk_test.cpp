// Passing rows over a whole edge at a time, and walking the rows between two corners as one
// stretch, must leave the sides exactly where stepping them row by row leaves them, on any corner
// list with some height: convex or not, with edges of zero height, edges that climb (whose row
// counts run down through 0 and wrap in 16 bits), and steps that wrap in 32 bits.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/edge_walk.h"

namespace {

struct CornerList {
    std::array<int16_t, 4> xs, ys, us, vs;
    uint8_t count;
};

// One row's step, and the move to the next edge when the side's rows run out.
template <bool backward>
void step_row(raster::EdgeSide& side, const raster::Corners& c) {
    side.x = raster::wrap_add(side.x, side.x_step);
    side.u = raster::wrap_add(side.u, side.u_step);
    side.v = raster::wrap_add(side.v, side.v_step);
    side.rows = static_cast<int16_t>(side.rows - 1);
    if (side.rows == 0) raster::move_on<backward>(side, c);
}

template <bool backward>
raster::EdgeSide stepped(raster::EdgeSide side, const raster::Corners& c, int32_t rows) {
    for (int32_t k = 0; k < rows; ++k) step_row<backward>(side, c);
    return side;
}

::testing::AssertionResult same_side(const raster::EdgeSide& a, const raster::EdgeSide& b) {
    if (a.start == b.start && a.end == b.end && a.rows == b.rows && a.x == b.x &&
        a.x_step == b.x_step && a.u == b.u && a.u_step == b.u_step && a.v == b.v &&
        a.v_step == b.v_step) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "edge " << int(a.start) << "-" << int(a.end) << " rows " << a.rows << " x " << a.x
           << " u " << a.u << " v " << a.v << ", stepped: edge " << int(b.start) << "-"
           << int(b.end) << " rows " << b.rows << " x " << b.x << " u " << b.u << " v " << b.v;
}

raster::Corners corners_of(const CornerList& list) {
    return {list.xs.data(), list.ys.data(), list.us.data(), list.vs.data(), list.count};
}

struct Top {
    uint8_t corner;
    int16_t ymin;
    int16_t ymax;
};

Top top_of(const CornerList& list) {
    Top top{0, list.ys[0], list.ys[0]};
    for (uint8_t k = 1; k < list.count; ++k) {
        if (list.ys[k] < top.ymin) top = {k, list.ys[k], top.ymax};
        if (list.ys[k] > top.ymax) top.ymax = list.ys[k];
    }
    return top;
}

CornerList random_corners(std::mt19937& random, uint8_t count, int spread, int x_scale) {
    std::uniform_int_distribution<int> coordinate(-spread, spread);
    std::uniform_int_distribution<int> texel(0, 32767);
    CornerList list{};
    list.count = count;
    for (size_t k = 0; k < count; ++k) {
        list.xs[k] = static_cast<int16_t>(coordinate(random) * x_scale);
        list.ys[k] = static_cast<int16_t>(coordinate(random));
        list.us[k] = static_cast<int16_t>(texel(random));
        list.vs[k] = static_cast<int16_t>(texel(random));
    }
    return list;
}

template <bool backward>
void expect_skip_as_steps(const CornerList& list, int32_t rows) {
    const raster::Corners c = corners_of(list);
    const Top top = top_of(list);
    const raster::EdgeSide start = raster::first_side<backward>(c, top.corner, top.ymin);
    raster::EdgeSide skipped = start;
    raster::skip_rows<backward>(skipped, c, rows);
    EXPECT_TRUE(same_side(skipped, stepped<backward>(start, c, rows)))
        << "backward " << backward << " rows " << rows;
}

TEST(EdgeWalk, SkippedRowsLeaveASideAsSteppedRows) {
    const CornerList lists[] = {
        {{160, 250, 160, 70}, {30, 100, 170, 100}, {0, 127, 127, 0}, {0, 0, 127, 127}, 4},
        {{10, 300, 150, 0}, {-40, -40, 260, 0}, {0, 63, 63, 0}, {0, 0, 49, 49}, 4},  // flat top
        {{0, 30000, -30000, 0}, {0, 5, 10, 0}, {0, 32767, 0, 0}, {0, 0, 32767, 0}, 3},
        {{50, 60, 70, 40}, {0, 90, 10, 80}, {1, 2, 3, 4}, {5, 6, 7, 8}, 4},  // crossed edges
    };
    for (const CornerList& list : lists) {
        for (const int32_t rows : {0, 1, 2, 39, 40, 41, 70, 199, 300, 65535, 65536, 70000}) {
            expect_skip_as_steps<true>(list, rows);
            expect_skip_as_steps<false>(list, rows);
        }
    }
}

TEST(EdgeWalk, SkippedRowsLeaveASideAsSteppedRowsOnRandomCorners) {
    std::mt19937 random{99};
    std::uniform_int_distribution<int32_t> rows(0, 2000);
    for (int i = 0; i < 300; ++i) {
        const CornerList list = random_corners(random, static_cast<uint8_t>(3 + i % 2), 400, 80);
        if (list.ys[0] == list.ys[1] && list.ys[1] == list.ys[2]) continue;  // no height to walk
        const int32_t count = rows(random);
        expect_skip_as_steps<true>(list, count);
        expect_skip_as_steps<false>(list, count);
    }
}

// One drawn row as the span routine saw it.
struct WalkedRow {
    int16_t y;
    int32_t left_x, left_u, left_v, right_x, right_u, right_v;
    bool operator==(const WalkedRow&) const = default;
};

WalkedRow walked_row(int16_t y, const raster::EdgeSide& l, const raster::EdgeSide& r) {
    return {y, l.x, l.u, l.v, r.x, r.u, r.v};
}

struct Walk {
    std::vector<WalkedRow> rows;
    raster::WalkEnd end;
};

// The walk done one row at a time from ymin to ymax, both sides stepped on every row.
Walk stepped_walk(const raster::Corners& c, const Top& top, raster::RowWindow window) {
    Walk walk;
    if (top.ymin >= window.end || top.ymax < window.first || top.ymin >= top.ymax) return walk;
    raster::EdgeSide left = raster::first_side<true>(c, top.corner, top.ymin);
    raster::EdgeSide right = raster::first_side<false>(c, top.corner, top.ymin);
    for (int16_t y = top.ymin; y < top.ymax; ++y) {
        if (y > window.first && y < window.end) walk.rows.push_back(walked_row(y, left, right));
        step_row<true>(left, c);
        step_row<false>(right, c);
    }
    walk.end = {true, top.ymax, left.x, right.x};
    return walk;
}

void expect_walk_as_steps(const CornerList& list, bool textured, raster::RowWindow window) {
    raster::Corners c = corners_of(list);
    if (!textured) c.us = c.vs = nullptr;
    const Top top = top_of(list);
    Walk walk;
    walk.end = raster::walk_polygon(c, window, [&](int16_t y, const auto& l, const auto& r) {
        walk.rows.push_back(walked_row(y, l, r));
    });
    const Walk expected = stepped_walk(c, top, window);
    const auto corners = ::testing::PrintToString(list.ys) + " window " +
                         std::to_string(window.first) + ".." + std::to_string(window.end);
    EXPECT_TRUE(walk.rows == expected.rows) << corners;
    EXPECT_EQ(walk.end.walked, expected.end.walked) << corners;
    EXPECT_EQ(walk.end.ymax, expected.end.ymax) << corners;
    if (!expected.end.walked || top.ymax > window.end) return;
    EXPECT_EQ(walk.end.left_x, expected.end.left_x) << corners;
    EXPECT_EQ(walk.end.right_x, expected.end.right_x) << corners;
}

// Walking the rows between two corners as one stretch, and the rows above the window a whole edge
// at a time, must hand every drawn row the sides that stepping every row gives, and end with the
// positions at ymax that stepping gives: on convex and crossed corner lists, flat tops and
// bottoms, corners on and across the window's rows, textured or not.
TEST(EdgeWalk, WalkedRowsAreSteppedRows) {
    const CornerList lists[] = {
        {{160, 250, 160, 70}, {30, 100, 170, 100}, {0, 127, 127, 0}, {0, 0, 127, 127}, 4},
        {{10, 300, 150, 0}, {-40, -40, 260, 0}, {0, 63, 63, 0}, {0, 0, 49, 49}, 4},   // flat top
        {{10, 300, 250, 40}, {20, 20, 120, 120}, {0, 63, 63, 0}, {0, 0, 49, 49}, 4},  // flat ends
        {{50, 60, 70, 40}, {0, 90, 10, 80}, {1, 2, 3, 4}, {5, 6, 7, 8}, 4},        // crossed edges
        {{100, 200, 150, 0}, {50, 150, 199, 0}, {0, 9, 99, 0}, {0, 99, 9, 0}, 3},  // window rows
        {{100, 200, 150, 0}, {-1, 1, 0, 0}, {0, 9, 99, 0}, {0, 99, 9, 0}, 3},      // round row 0
    };
    std::mt19937 random{5};
    std::vector<CornerList> all(std::begin(lists), std::end(lists));
    for (int i = 0; i < 400; ++i) {
        all.push_back(random_corners(random, static_cast<uint8_t>(3 + i % 2), 300, 2));
    }
    for (const CornerList& list : all) {
        for (const raster::RowWindow window : {raster::screen_rows, raster::tunnel_rows}) {
            expect_walk_as_steps(list, true, window);
            expect_walk_as_steps(list, false, window);
        }
    }
}

// The step per row is the 32-bit quotient truncated toward zero, for every row count with the
// widest differences and for every difference with row counts whose quotients are whole or just
// off it.
TEST(EdgeWalk, EdgeStepIsTheTruncatedQuotient) {
    const auto quotient = [](int32_t difference, int32_t rows) {
        return static_cast<int32_t>(static_cast<uint32_t>(int64_t{difference} / rows));
    };
    const auto expect_step = [&](int32_t from, int32_t to, int32_t rows) {
        const auto step = raster::edge_step(static_cast<int16_t>(from), static_cast<int16_t>(to),
                                            static_cast<int16_t>(rows));
        ASSERT_EQ(step, quotient(static_cast<int16_t>(to - from) * 65536, rows))
            << from << " to " << to << " over " << rows;
    };
    for (int32_t rows = -32768; rows <= 32767; ++rows) {
        if (rows == 0) continue;
        for (const int32_t to : {-32768, -32767, -1, 1, 3, 255, 32767}) expect_step(0, to, rows);
    }
    for (int32_t to = -32768; to <= 32767; ++to) {
        for (const int32_t rows : {1, -1, 2, 3, -3, 7, 199, 256, -4096, 32767, -32768}) {
            expect_step(0, to, rows);
        }
    }
}

}  // namespace
