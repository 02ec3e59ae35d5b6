// The row work shared by the textured and tunnel fills: a span's texel coordinates, stepped from
// pixel to pixel, and the part of the span that lies within the 320 columns of its row.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/byte_groups.h"
#include "raster/edge_walk.h"

namespace raster {

// A texture's pixels and the distance between its rows in bytes.
struct Texture {
    const uint8_t* pixels;
    int32_t row_bytes;
};

// Texel coordinates (u, v) along a span, 16.16, with their steps per pixel.
struct TexelWalk {
    int32_t u;
    int32_t v;
    int32_t du;
    int32_t dv;

    constexpr uint8_t texel(const Texture& t) const {
        return t.pixels[(v >> 16) * t.row_bytes + (u >> 16)];
    }
    constexpr void step() {
        u = wrap_add(u, du);
        v = wrap_add(v, dv);
    }
    // u + k * du wraps exactly as k additions do.
    constexpr void skip(int32_t pixels) {
        u = wrap_add(u, wrap_mul(pixels, du));
        v = wrap_add(v, wrap_mul(pixels, dv));
    }
    constexpr uint8_t next(const Texture& t) {
        const uint8_t value = texel(t);
        step();
        return value;
    }
};

// The visible pixels of a row's span: columns first to last (none when last < first), the walk
// standing at column first.
struct TexelSpan {
    int32_t first;
    int32_t last;
    TexelWalk walk;
};

// The span count of a row: whole pixels from the left side's x to the right side's.
constexpr int32_t span_count(const EdgeSide& left, const EdgeSide& right) {
    return wrap_sub(right.x, left.x) >> 16;
}

// The steps per pixel of a row: the row's differences in u and v over n > 0, truncated toward
// zero. With SSE2 one double-precision division does both, exactly: a quotient of 32-bit
// integers lies at least 1 / n from any integer it is not, far more than the rounding error.
inline TexelWalk row_walk(const EdgeSide& left, const EdgeSide& right, int32_t n) {
    const int32_t u_span = wrap_sub(right.u, left.u);
    const int32_t v_span = wrap_sub(right.v, left.v);
#if defined(__SSE2__)
    const __m128d quotients =
        _mm_div_pd(_mm_setr_pd(static_cast<double>(u_span), static_cast<double>(v_span)),
                   _mm_set1_pd(static_cast<double>(n)));
    const __m128i steps = _mm_cvttpd_epi32(quotients);
    return {left.u, left.v, _mm_cvtsi128_si32(steps), _mm_cvtsi128_si32(_mm_srli_si128(steps, 4))};
#else
    return {left.u, left.v, u_span / n, v_span / n};
#endif
}

// The columns a fill may write.
struct ColumnWindow {
    int32_t first;
    int32_t last;
};
constexpr ColumnWindow whole_row{0, 319};

// The span of `count` pixels from the left side's column, u and v starting at the left side's
// and stepped per pixel by the row's difference over n > 0; pixels outside `columns` are cut
// off, the walk stepping past those on the left.
inline TexelSpan clipped_span(const EdgeSide& left, const EdgeSide& right, int32_t n, int32_t count,
                              ColumnWindow columns = whole_row) {
    const int32_t column = left.x >> 16;
    const int32_t end = column + count - 1;
    TexelSpan span{column, end < columns.last ? end : columns.last, row_walk(left, right, n)};
    if (column < columns.first) {
        span.walk.skip(columns.first - column);
        span.first = columns.first;
    }
    return span;
}

// Writes the next `count` texels of the walk to out.
constexpr void fetch_texels(uint8_t* out, int32_t count, TexelWalk& walk, const Texture& t) {
    for (int32_t k = 0; k < count; ++k) out[k] = walk.next(t);
}

#if defined(__SSE2__)

// The texel indices (v >> 16) * row_bytes + (u >> 16) of the walk's next 16 pixels, four at a
// time: each 32-bit lane holds the two integer parts as its 16-bit halves, and one multiply-add
// of the halves by (1, row_bytes) gives the index, exactly for rows up to 32767 bytes.
inline void group_texel_indices(int32_t* out, const TexelWalk& walk, int32_t row_bytes) {
    const auto lanes = [](int32_t start, int32_t step) {
        return _mm_setr_epi32(start, wrap_add(start, step), wrap_add(start, wrap_mul(2, step)),
                              wrap_add(start, wrap_mul(3, step)));
    };
    __m128i us = lanes(walk.u, walk.du);
    __m128i vs = lanes(walk.v, walk.dv);
    const __m128i du4 = _mm_set1_epi32(wrap_mul(4, walk.du));
    const __m128i dv4 = _mm_set1_epi32(wrap_mul(4, walk.dv));
    const __m128i weights = _mm_set1_epi32(row_bytes * 65536 + 1);
    const __m128i high_halves = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    for (int32_t k = 0; k < group_pixels; k += 4) {
        const __m128i halves = _mm_or_si128(_mm_and_si128(vs, high_halves), _mm_srli_epi32(us, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_madd_epi16(halves, weights));
        us = _mm_add_epi32(us, du4);
        vs = _mm_add_epi32(vs, dv4);
    }
}

#endif

// Writes the walk's next 16 texels, each OR colour_block, to out.
inline void fetch_group(uint8_t* out, TexelWalk& walk, const Texture& t, uint8_t colour_block) {
#if defined(__SSE2__)
    if (t.row_bytes <= 32767) {
        int32_t indices[group_pixels];
        group_texel_indices(indices, walk, t.row_bytes);
// Unrolled: the loop's own counting would cost nearly as much as the fetches.
#pragma GCC unroll 16
        for (int32_t k = 0; k < group_pixels; ++k) {
            out[k] = static_cast<uint8_t>(t.pixels[indices[k]] | colour_block);
        }
        walk.skip(group_pixels);
        return;
    }
#endif
    for (int32_t k = 0; k < group_pixels; ++k) {
        out[k] = static_cast<uint8_t>(walk.next(t) | colour_block);
    }
}

}  // namespace raster
