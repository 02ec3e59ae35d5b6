// The one polygon edge walk under every fill: a convex, clockwise triangle or quadrilateral is
// walked row by row in 16.16 fixed point, a left and a right side each following one edge at a
// time. The walk hands every drawable row to the fill's span routine.
#pragma once

#include <algorithm>
#include <cstdint>

#include "hardware/graphics/mode13h.h"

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
constexpr RowWindow screen_rows{0, graphics::screen_height};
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

// Where the walk stopped: walked is false when the polygon was rejected. When the walk reached
// ymax (ymax <= window.end), left_x and right_x are both sides' positions at ymax as the last
// step left them, moved on to the next edges; otherwise they are 0.
struct WalkEnd {
    bool walked = false;
    int16_t ymax = 0;
    int32_t left_x = 0;
    int32_t right_x = 0;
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

// Takes a side to its edge's first row: its row count and, unless the edge has zero height, the
// start corner's position and texel coordinates.
constexpr void start_edge(EdgeSide& side, const Corners& c) {
    const uint8_t s = side.start;
    side.rows = static_cast<int16_t>(c.ys[side.end] - c.ys[s]);
    if (side.rows == 0) return;
    side.x = int32_t{c.xs[s]} * 65536;
    if (c.us == nullptr) return;
    side.u = int32_t{c.us[s]} * 65536;
    side.v = int32_t{c.vs[s]} * 65536;
}

// Sets a side up from its edge. An edge of zero height keeps position and steps. Inlined at every
// use, so that the walk's sides stay local to the fill and their positions in registers.
[[gnu::always_inline]] constexpr void setup_side(EdgeSide& side, const Corners& c) {
    start_edge(side, c);
    if (side.rows == 0) return;
    const uint8_t s = side.start;
    const uint8_t e = side.end;
    side.x_step = edge_step(c.xs[s], c.xs[e], side.rows);
    if (c.us == nullptr) return;
    side.u_step = edge_step(c.us[s], c.us[e], side.rows);
    side.v_step = edge_step(c.vs[s], c.vs[e], side.rows);
}

constexpr uint8_t previous_corner(uint8_t k, uint8_t count) {
    return k == 0 ? static_cast<uint8_t>(count - 1) : static_cast<uint8_t>(k - 1);
}
constexpr uint8_t next_corner(uint8_t k, uint8_t count) {
    return k + 1 == count ? uint8_t{0} : static_cast<uint8_t>(k + 1);
}

// From the top corner, skips the corners on the top row in one direction; the side starts at
// the last of them. Inlined, as setup_side is.
template <bool backward>
[[gnu::always_inline]] constexpr EdgeSide first_side(const Corners& c, uint8_t top, int16_t ymin) {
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

template <bool backward>
constexpr void next_edge(EdgeSide& side, const Corners& c) {
    side.start = side.end;
    side.end = backward ? previous_corner(side.end, c.count) : next_corner(side.end, c.count);
}

template <bool backward>
constexpr void move_on(EdgeSide& side, const Corners& c) {
    next_edge<backward>(side, c);
    setup_side(side, c);
}

// The rows a side walks before it moves on: its row count as 16 bits that are decremented down to
// 0, so 65536 from 0.
constexpr int32_t rows_to_corner(const EdgeSide& side) {
    return side.rows == 0 ? 65536 : int32_t{static_cast<uint16_t>(side.rows)};
}

// Moves a side on by `count` rows, exactly as `count` row steps would, each followed by the move
// to the next edge when the side's rows run out: whole edges are passed in one step each. A side
// moves on when its row count, decremented in 16 bits, reaches 0: after `rows` steps, or 65536
// from 0.
template <bool backward>
constexpr void skip_rows(EdgeSide& side, const Corners& c, int32_t count) {
    while (count > 0) {
        const int32_t until = rows_to_corner(side);
        const int32_t steps = count < until ? count : until;
        side.x = wrap_add(side.x, wrap_mul(steps, side.x_step));
        side.u = wrap_add(side.u, wrap_mul(steps, side.u_step));
        side.v = wrap_add(side.v, wrap_mul(steps, side.v_step));
        side.rows = static_cast<int16_t>(side.rows - steps);
        count -= steps;
        if (side.rows == 0) move_on<backward>(side, c);
    }
}

constexpr void step_position(EdgeSide& side) {
    side.x = wrap_add(side.x, side.x_step);
    side.u = wrap_add(side.u, side.u_step);
    side.v = wrap_add(side.v, side.v_step);
}

// Calls span on `count` rows from y, on none of which either side reaches its edge's end; the
// row counts are brought down once, after the last row. The loop works on copies of the sides
// that nothing else can reach, so their positions can stay in registers.
template <class Span>
constexpr void walk_stretch(int32_t y, int32_t count, EdgeSide& left, EdgeSide& right, Span& span) {
    EdgeSide l = left;
    EdgeSide r = right;
    for (const int32_t end = y + count; y < end; ++y) {
        span(static_cast<int16_t>(y), l, r);
        step_position(l);
        step_position(r);
    }
    l.rows = static_cast<int16_t>(l.rows - count);
    r.rows = static_cast<int16_t>(r.rows - count);
    left = l;
    right = r;
}

// Walks the polygon from ymin to ymax - 1, calling span(y, left, right) on every row with
// window.first < y < window.end. The top row is drawn, the bottom row ymax is not. The rows
// above the window are passed over a whole edge at a time, those below it not at all. The rows
// between two corners are walked as one stretch; a side moves on to its next edge, and works
// out that edge's steps, only when rows are left to walk.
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
    EdgeSide left = first_side<true>(c, top, ymin);
    EdgeSide right = first_side<false>(c, top, ymin);
    int32_t y = ymin;
    if (y <= window.first) {
        const int32_t to = window.first + 1 < ymax ? window.first + 1 : ymax;
        skip_rows<true>(left, c, to - y);
        skip_rows<false>(right, c, to - y);
        y = to;
    }
    const int32_t drawn_end = ymax < window.end ? ymax : window.end;
    if (y < drawn_end) {
        for (;;) {
            const int32_t to_corner = std::min(rows_to_corner(left), rows_to_corner(right));
            const int32_t count = std::min(to_corner, drawn_end - y);
            walk_stretch(y, count, left, right, span);
            y += count;
            if (y == drawn_end) break;
            if (left.rows == 0) move_on<true>(left, c);
            if (right.rows == 0) move_on<false>(right, c);
        }
        // The last row walked: a side that reached its corner takes the next edge's start.
        if (left.rows == 0) {
            next_edge<true>(left, c);
            start_edge(left, c);
        }
        if (right.rows == 0) {
            next_edge<false>(right, c);
            start_edge(right, c);
        }
    }
    if (y == ymax) {
        end.left_x = left.x;
        end.right_x = right.x;
    }
    return end;
}

}  // namespace raster
