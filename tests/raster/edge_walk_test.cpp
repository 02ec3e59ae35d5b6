// Passing rows over a whole edge at a time must leave a side exactly where stepping it row by row
// leaves it, on any corner list with some height: convex or not, with edges of zero height, edges
// that climb (whose row counts run down through 0 and wrap in 16 bits), and steps that wrap in 32
// bits.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "raster/edge_walk.h"

namespace {

struct CornerList {
    std::array<int16_t, 4> xs, ys, us, vs;
    uint8_t count;
};

template <bool backward>
raster::EdgeSide stepped(raster::EdgeSide side, const raster::Corners& c, int32_t rows) {
    for (int32_t k = 0; k < rows; ++k) {
        raster::step_side(side);
        if (side.rows == 0) raster::move_on<backward>(side, c);
    }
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

template <bool backward>
void expect_skip_as_steps(const CornerList& list, int32_t rows) {
    const raster::Corners c{list.xs.data(), list.ys.data(), list.us.data(), list.vs.data(),
                            list.count};
    int16_t ymin = list.ys[0];
    uint8_t top = 0;
    for (uint8_t k = 1; k < list.count; ++k) {
        if (list.ys[k] < ymin) {
            ymin = list.ys[k];
            top = k;
        }
    }
    const raster::EdgeSide start = raster::first_side<backward>(c, top, ymin);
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
    std::uniform_int_distribution<int> coordinate(-400, 400);
    std::uniform_int_distribution<int> texel(0, 32767);
    std::uniform_int_distribution<int32_t> rows(0, 2000);
    for (int i = 0; i < 300; ++i) {
        CornerList list{};
        list.count = static_cast<uint8_t>(3 + i % 2);
        for (size_t k = 0; k < list.count; ++k) {
            list.xs[k] = static_cast<int16_t>(coordinate(random) * 80);
            list.ys[k] = static_cast<int16_t>(coordinate(random));
            list.us[k] = static_cast<int16_t>(texel(random));
            list.vs[k] = static_cast<int16_t>(texel(random));
        }
        if (list.ys[0] == list.ys[1] && list.ys[1] == list.ys[2]) continue;  // no height to walk
        const int32_t count = rows(random);
        expect_skip_as_steps<true>(list, count);
        expect_skip_as_steps<false>(list, count);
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
