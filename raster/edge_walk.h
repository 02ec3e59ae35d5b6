// The one polygon edge walk under every fill: a convex, clockwise triangle or quadrilateral is
// walked row by row in 16.16 fixed point, a left and a right side each following one edge at a
// time. The walk hands every drawable row to the fill's span routine.
#pragma once

#include <cstdint>

namespace raster {

// 16.16 positions wrap like the 32-bit registers they were made for.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Rows a fill draws: first < y < end. A polygon with ymin >= end or ymax < first is rejected.
struct RowWindow {
    int16_t first;
    int16_t end;
};
constexpr RowWindow screen_rows{0, 200};
constexpr RowWindow tunnel_rows{50, 150};

// A corner list: 3 or 4 corners; us and vs are null for the flat fills.
struct Corners {
    const int16_t* xs;
    const int16_t* ys;
    const int16_t* us;
    const int16_t* vs;
    uint8_t count;
};

// One side of the walk: the edge from corner start to corner end, the rows left on it, and the
// current position and texel coordinates with their steps per row (all 16.16).
struct EdgeSide {
    uint8_t start = 0;
    uint8_t end = 0;
    int16_t rows = 0;
    int32_t x = 0;
    int32_t x_step = 0;
    int32_t u = 0;
    int32_t u_step = 0;
    int32_t v = 0;
    int32_t v_step = 0;
};

// Where the walk stopped: walked is false when the polygon was rejected; otherwise both sides
// as the last step left them, with y = ymax.
struct WalkEnd {
    bool walked = false;
    int16_t ymax = 0;
    EdgeSide left;
    EdgeSide right;
};

// The step per row from one corner value to the next: the difference in 16 bits, widened with
// its sign, times 65536 (which still fits 32 bits), divided by rows truncating toward zero. Only
// -2^31 / -1 leaves 32 bits; it wraps rather than trapping. The division is done in double
// precision, which is faster than an integer division and exact: a quotient that is not a whole
// number lies at least 1 / |rows| >= 2^-15 from one, its rounding error is below 2^-21.
constexpr int32_t edge_step(int16_t from, int16_t to, int16_t rows) {
    const int32_t difference = int32_t{static_cast<int16_t>(to - from)} * 65536;
    if (rows == -1) return wrap_mul(difference, -1);
    return static_cast<int32_t>(static_cast<double>(difference) / static_cast<double>(rows));
}

// Sets a side up from its edge. An edge of zero height keeps position and steps.
constexpr void setup_side(EdgeSide& side, const Corners& c) {
    const uint8_t s = side.start;
    const uint8_t e = side.end;
    side.rows = static_cast<int16_t>(c.ys[e] - c.ys[s]);
    if (side.rows == 0) return;
    side.x = int32_t{c.xs[s]} * 65536;
    side.x_step = edge_step(c.xs[s], c.xs[e], side.rows);
    if (c.us == nullptr) return;
    side.u = int32_t{c.us[s]} * 65536;
    side.u_step = edge_step(c.us[s], c.us[e], side.rows);
    side.v = int32_t{c.vs[s]} * 65536;
    side.v_step = edge_step(c.vs[s], c.vs[e], side.rows);
}

constexpr uint8_t previous_corner(uint8_t k, uint8_t count) {
    return k == 0 ? static_cast<uint8_t>(count - 1) : static_cast<uint8_t>(k - 1);
}
constexpr uint8_t next_corner(uint8_t k, uint8_t count) {
    return k + 1 == count ? uint8_t{0} : static_cast<uint8_t>(k + 1);
}

// From the top corner, skips the corners on the top row in one direction; the side starts at
// the last of them.
template <bool backward>
constexpr EdgeSide first_side(const Corners& c, uint8_t top, int16_t ymin) {
    EdgeSide side;
    side.start = top;
    side.end = top;
    while (c.ys[side.end] == ymin) {
        side.end = backward ? previous_corner(side.end, c.count) : next_corner(side.end, c.count);
        if (c.ys[side.end] == ymin) side.start = side.end;
    }
    setup_side(side, c);
    return side;
}

constexpr void step_side(EdgeSide& side) {
    side.x = wrap_add(side.x, side.x_step);
    side.u = wrap_add(side.u, side.u_step);
    side.v = wrap_add(side.v, side.v_step);
    side.rows = static_cast<int16_t>(side.rows - 1);
}

template <bool backward>
constexpr void move_on(EdgeSide& side, const Corners& c) {
    side.start = side.end;
    side.end = backward ? previous_corner(side.end, c.count) : next_corner(side.end, c.count);
    setup_side(side, c);
}

// Moves a side on by `count` rows, exactly as `count` row steps would, each followed by the move
// to the next edge when the side's rows run out: whole edges are passed in one step each. A side
// moves on when its row count, decremented in 16 bits, reaches 0: after `rows` steps, or 65536
// from 0.
template <bool backward>
constexpr void skip_rows(EdgeSide& side, const Corners& c, int32_t count) {
    while (count > 0) {
        const int32_t until = side.rows == 0 ? 65536 : int32_t{static_cast<uint16_t>(side.rows)};
        const int32_t steps = count < until ? count : until;
        side.x = wrap_add(side.x, wrap_mul(steps, side.x_step));
        side.u = wrap_add(side.u, wrap_mul(steps, side.u_step));
        side.v = wrap_add(side.v, wrap_mul(steps, side.v_step));
        side.rows = static_cast<int16_t>(side.rows - steps);
        count -= steps;
        if (side.rows == 0) move_on<backward>(side, c);
    }
}

// Walks the polygon from ymin to ymax - 1, calling span(y, left, right) on every row with
// window.first < y < window.end. The top row is drawn, the bottom row ymax is not. The rows
// outside the window are passed over a whole edge at a time.
template <class Span>
constexpr WalkEnd walk_polygon(const Corners& c, RowWindow window, Span&& span) {
    int16_t ymin = c.ys[0];
    int16_t ymax = c.ys[0];
    uint8_t top = 0;
    for (uint8_t k = 1; k < c.count; ++k) {
        if (c.ys[k] < ymin) {
            ymin = c.ys[k];
            top = k;
        }
        if (c.ys[k] > ymax) ymax = c.ys[k];
    }
    WalkEnd end;
    if (ymin >= window.end || ymax < window.first || ymin >= ymax) return end;
    end.walked = true;
    end.ymax = ymax;
    EdgeSide& left = end.left;
    EdgeSide& right = end.right;
    left = first_side<true>(c, top, ymin);
    right = first_side<false>(c, top, ymin);
    const auto skip_to = [&](int32_t from, int32_t to) {
        skip_rows<true>(left, c, to - from);
        skip_rows<false>(right, c, to - from);
        return to;
    };
    int32_t y = ymin;
    if (y <= window.first) y = skip_to(y, window.first + 1 < ymax ? window.first + 1 : ymax);
    const int32_t drawn_end = ymax < window.end ? ymax : window.end;
    for (; y < drawn_end; ++y) {
        span(static_cast<int16_t>(y), left, right);
        step_side(left);
        step_side(right);
        if (left.rows == 0) move_on<true>(left, c);
        if (right.rows == 0) move_on<false>(right, c);
    }
    skip_to(y, ymax);
    return end;
}

}  // namespace raster
