// The row loop shared by the textured and tunnel fills: texel coordinates stepped across one
// span, kept within the 320 columns of its row.
#pragma once

#include <cstdint>

#include "raster/edge_walk.h"

namespace raster {

// The texel (u, v) of a picture block's pixels, rows `width` bytes apart; u and v are 16.16.
constexpr uint8_t texel_at(const uint8_t* pixels, int32_t width, int32_t u, int32_t v) {
    return pixels[(v >> 16) * width + (u >> 16)];
}

// Visits `count` pixels of the row from `column` on, u and v starting at the left side's and
// advancing by du, dv per pixel, calling put(pixel, u, v) for those in columns 0 to 319. Pixels
// left of column 0 are stepped over arithmetically: u + k * du wraps exactly as k additions do.
template <class Put>
constexpr void texture_span(uint8_t* row, int32_t column, int32_t count, int32_t u, int32_t v,
                            int32_t du, int32_t dv, Put&& put) {
    int32_t first = column;
    const int32_t last = column + count - 1 < 319 ? column + count - 1 : 319;
    if (first < 0) {
        u = wrap_add(u, wrap_mul(-first, du));
        v = wrap_add(v, wrap_mul(-first, dv));
        first = 0;
    }
    for (int32_t x = first; x <= last; ++x) {
        put(row[x], u, v);
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
    }
}

// The span count of a row: whole pixels from the left side's x to the right side's.
constexpr int32_t span_count(const EdgeSide& left, const EdgeSide& right) {
    return wrap_sub(right.x, left.x) >> 16;
}

// Steps u and v across a row of n > 0 pixel steps and hands the span to texture_span.
template <class Put>
constexpr void textured_row(uint8_t* row, const EdgeSide& left, const EdgeSide& right, int32_t n,
                            int32_t count, Put&& put) {
    const int32_t du = wrap_sub(right.u, left.u) / n;
    const int32_t dv = wrap_sub(right.v, left.v) / n;
    texture_span(row, left.x >> 16, count, left.u, left.v, du, dv, put);
}

}  // namespace raster
