// The row work shared by the textured and tunnel fills: a span's texel coordinates, stepped from
// pixel to pixel, and the part of the span that lies within the 320 columns of its row.
#pragma once

#include <cstddef>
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

// A row walked and not yet drawn: where it starts in the buffer and its visible span.
struct RowSpan {
    uint8_t* row;
    TexelSpan span;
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

// Whether GroupIndices serves the texture: its sums are exact for rows up to 32767 bytes.
constexpr bool indexed_in_groups(const Texture& t) {
    return t.row_bytes <= 32767;
}

// The texel indices of 4 * quarter_count pixels, pixel 4q + k in lane k of quarters[q].
template <size_t quarter_count>
struct Indices {
    __m128i quarters[quarter_count];
};

// Runs draw.operator()<quarter_count>() with the fewest quarters of four pixels (1, 2 or 4) that
// hold `pixels` (1 to 16), so that a short span fetches and stores no more lanes than it needs.
template <typename Draw>
decltype(auto) with_quarters(int32_t pixels, Draw&& draw) {
    if (pixels <= 4) return draw.template operator()<1>();
    if (pixels <= 8) return draw.template operator()<2>();
    return draw.template operator()<4>();
}

// The texel indices (v >> 16) * row_bytes + (u >> 16) of a walk, sixteen pixels at a time: each
// 32-bit lane holds the two integer parts as its 16-bit halves, and one multiply-add of the
// halves by (1, row_bytes) gives the index.
class GroupIndices {
  public:
    GroupIndices(const TexelWalk& walk, int32_t row_bytes)
        : GroupIndices(walk, _mm_set1_epi32(walk.du), _mm_set1_epi32(walk.dv), row_bytes) {}

    // The same walk `pixels` further on (or back, when negative), wrapping as the steps would.
    GroupIndices moved(int32_t pixels) const {
        GroupIndices other = *this;
        other.us_ = _mm_add_epi32(us_, _mm_set1_epi32(wrap_mul(pixels, du_)));
        other.vs_ = _mm_add_epi32(vs_, _mm_set1_epi32(wrap_mul(pixels, dv_)));
        return other;
    }

    // The next 4 * quarter_count pixels' indices; the walk moves past them.
    template <size_t quarter_count = 4>
    Indices<quarter_count> next() {
        Indices<quarter_count> group;
        const __m128i high_halves = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
#pragma GCC unroll 4
        for (__m128i& quarter : group.quarters) {
            const __m128i halves =
                _mm_or_si128(_mm_and_si128(vs_, high_halves), _mm_srli_epi32(us_, 16));
            quarter = _mm_madd_epi16(halves, weights_);
            us_ = _mm_add_epi32(us_, du4_);
            vs_ = _mm_add_epi32(vs_, dv4_);
        }
        return group;
    }

  private:
    GroupIndices(const TexelWalk& walk, __m128i du, __m128i dv, int32_t row_bytes)
        : us_(lanes(walk.u, du)),
          vs_(lanes(walk.v, dv)),
          du4_(_mm_slli_epi32(du, 2)),
          dv4_(_mm_slli_epi32(dv, 2)),
          weights_(_mm_set1_epi32(row_bytes * 65536 + 1)),
          du_(walk.du),
          dv_(walk.dv) {}

    // start + k * step in lane k, from the step in every lane: lanes 1 and 3 add one step,
    // lanes 2 and 3 two (the vector sums wrap as the scalar ones do).
    static __m128i lanes(int32_t start, __m128i steps) {
        const __m128i odd = _mm_and_si128(steps, _mm_setr_epi32(0, -1, 0, -1));
        const __m128i high = _mm_and_si128(_mm_slli_epi32(steps, 1), _mm_setr_epi32(0, 0, -1, -1));
        return _mm_add_epi32(_mm_set1_epi32(start), _mm_add_epi32(odd, high));
    }

    __m128i us_, vs_, du4_, dv4_, weights_;
    int32_t du_, dv_;
};

// The four texels at a quarter's indices, in the low 32 bits.
[[gnu::always_inline]] inline uint64_t fetch_quarter(const uint8_t* pixels, __m128i quarter) {
    const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(quarter));
    const auto high =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(quarter, quarter)));
    const auto texel = [pixels](uint64_t index) {
        return uint64_t{pixels[static_cast<int32_t>(static_cast<uint32_t>(index))]};
    };
    return texel(low) | texel(low >> 32) << 8 | texel(high) << 16 | texel(high >> 32) << 24;
}

// The texels at the indices, in the low 4 * quarter_count bytes of a vector. The bytes are
// gathered in 64-bit words and moved over whole: bytes stored one by one and read back as a
// vector would stall. Always inlined: a call would pass the indices through memory.
template <size_t quarter_count>
[[gnu::always_inline]] inline __m128i fetch_indexed(const uint8_t* pixels,
                                                    const Indices<quarter_count>& group) {
    const auto word = [pixels, &group](size_t q) {
        return fetch_quarter(pixels, group.quarters[q]) |
               fetch_quarter(pixels, group.quarters[q + 1]) << 32;
    };
    if constexpr (quarter_count == 1) {
        return _mm_cvtsi32_si128(static_cast<int32_t>(fetch_quarter(pixels, group.quarters[0])));
    } else if constexpr (quarter_count == 2) {
        return _mm_cvtsi64_si128(static_cast<int64_t>(word(0)));
    } else {
        return _mm_set_epi64x(static_cast<int64_t>(word(2)), static_cast<int64_t>(word(0)));
    }
}

#endif

// Writes the walk's next 16 texels, each OR colour_block, to out.
constexpr void fetch_group(uint8_t* out, TexelWalk& walk, const Texture& t, uint8_t colour_block) {
    for (int32_t k = 0; k < group_pixels; ++k) {
        out[k] = static_cast<uint8_t>(walk.next(t) | colour_block);
    }
}

}  // namespace raster
