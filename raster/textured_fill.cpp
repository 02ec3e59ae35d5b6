#include "raster/textured_fill.h"

#include <cstring>

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "raster/byte_groups.h"
#include "raster/edge_walk.h"
#include "raster/texture_span.h"

namespace raster {

namespace {

// Pixel by pixel, for textures too wide for the group indices (and machines without SSE2).
template <bool keyed>
void plain_span(uint8_t* row, TexelSpan span, Texture texture) {
    for (int32_t x = span.first; x <= span.last; ++x) {
        const uint8_t texel = span.walk.next(texture);
        if (!keyed || texel != 0) row[x] = texel;
    }
}

#if defined(__SSE2__)

// Texel 0 leaves the pixel alone: the test is a mask, not a branch, as texels 0 come in patches
// that no predictor follows. Lanes outside `valid` keep their pixels.
template <bool keyed>
__m128i blend_texels(__m128i pixels, __m128i texels, __m128i valid) {
    if constexpr (keyed) {
        const __m128i shown = _mm_andnot_si128(_mm_cmpeq_epi8(texels, _mm_setzero_si128()), valid);
        return select(shown, texels, pixels);
    } else {
        return select(valid, texels, pixels);
    }
}

// The 32-bit lanes of the first quarter_count quarters of a byte mask.
template <size_t quarter_count>
Indices<quarter_count> widen_mask(__m128i mask) {
    const __m128i low = _mm_unpacklo_epi8(mask, mask);
    const __m128i high = _mm_unpackhi_epi8(mask, mask);
    const __m128i quarters[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                 _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
    Indices<quarter_count> wide;
    for (size_t q = 0; q < quarter_count; ++q) wide.quarters[q] = quarters[q];
    return wide;
}

// The first 4, 8 or 16 pixels from p, in the low bytes of a vector, and back.
template <size_t quarter_count>
__m128i load_lanes(const uint8_t* p) {
    if constexpr (quarter_count == 1) {
        int32_t word;
        std::memcpy(&word, p, sizeof word);
        return _mm_cvtsi32_si128(word);
    } else if constexpr (quarter_count == 2) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
        return load_group(p);
    }
}

template <size_t quarter_count>
void store_lanes(uint8_t* p, __m128i value) {
    if constexpr (quarter_count == 1) {
        const int32_t word = _mm_cvtsi128_si32(value);
        std::memcpy(p, &word, sizeof word);
    } else if constexpr (quarter_count == 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), value);
    } else {
        store_group(p, value);
    }
}

// Draws a span of up to 4 * quarter_count pixels within the window of as many columns from
// `window`. Lanes outside the span read texel index 0, always in the texture, and keep their
// pixels.
template <bool keyed, size_t quarter_count>
void draw_window(uint8_t* row, const TexelSpan& span, int32_t window, Texture texture) {
    const __m128i pixels = load_lanes<quarter_count>(row + window);
    const int32_t first_lane = span.first > window ? span.first - window : 0;
    const __m128i valid = lanes_between(first_lane, span.last - window);
    TexelWalk walk = span.walk;
    walk.skip(window - span.first);
    auto indices = GroupIndices(walk, texture.row_bytes).next<quarter_count>();
    const auto valid_lanes = widen_mask<quarter_count>(valid);
#pragma GCC unroll 4
    for (size_t q = 0; q < quarter_count; ++q) {
        indices.quarters[q] = _mm_and_si128(indices.quarters[q], valid_lanes.quarters[q]);
    }
    const __m128i values = fetch_indexed(texture.pixels, indices);
    store_lanes<quarter_count>(row + window, blend_texels<keyed>(pixels, values, valid));
}

// A span of up to 4 * quarter_count pixels in one window.
template <bool keyed, size_t quarter_count>
void draw_short_span(uint8_t* row, const TexelSpan& span, Texture texture) {
    draw_window<keyed, quarter_count>(row, span, window_start(span.first, 4 * quarter_count),
                                      texture);
}

// Whole groups of 16, then a window of 4 * quarter_count pixels over the rest, ending at the
// span's last pixel and so lying wholly within the span. Its pixels are read before the groups
// are stored: a read of pixels just stored in part would wait for the stores to finish. The
// window overlaps the last group by fewer than 16 pixels, drawing them again alike.
template <bool keyed, size_t quarter_count>
void draw_long_span(uint8_t* row, const TexelSpan& span, Texture texture) {
    const int32_t window = span.last - static_cast<int32_t>(4 * quarter_count - 1);
    const __m128i last_pixels = load_lanes<quarter_count>(row + window);
    GroupIndices indices(span.walk, texture.row_bytes);
    const __m128i all = _mm_set1_epi8(-1);
    int32_t x = span.first;
    for (; x < window; x += group_pixels) {
        const __m128i values = fetch_indexed(texture.pixels, indices.next());
        store_group(row + x, blend_texels<keyed>(load_group(row + x), values, all));
    }
    const auto last = indices.moved(window - x).next<quarter_count>();
    const __m128i values = fetch_indexed(texture.pixels, last);
    store_lanes<quarter_count>(row + window, blend_texels<keyed>(last_pixels, values, all));
}

// A span of up to 4, 8 or 16 pixels takes one window; a longer one groups of 16 and a window
// as narrow as the 1 to 16 pixels left after them allow.
template <bool keyed>
void group_span(uint8_t* row, const TexelSpan& span, Texture texture) {
    const int32_t count = span.last - span.first + 1;
    if (count <= 0) return;
    if (count <= group_pixels) {
        with_quarters(count, [&]<size_t quarters>() {
            draw_short_span<keyed, quarters>(row, span, texture);
        });
        return;
    }
    const int32_t rest = count - group_pixels * ((count - 1) / group_pixels);
    with_quarters(rest,
                  [&]<size_t quarters>() { draw_long_span<keyed, quarters>(row, span, texture); });
}

#endif

template <bool keyed>
void draw_span(uint8_t* row, const TexelSpan& span, Texture texture) {
#if defined(__SSE2__)
    if (indexed_in_groups(texture)) {
        group_span<keyed>(row, span, texture);
        return;
    }
#endif
    plain_span<keyed>(row, span, texture);
}

// Walks the polygon and maps the texture onto every drawn row: n + 1 pixels from the left
// side's column, none when n <= 0. All rows are walked first and drawn after: the rows' step
// divisions then overlap one another instead of each holding up its own row's drawing.
template <bool keyed>
void fill_textured(uint8_t* dst, const Corners& c, const void* block) {
    const auto* picture = static_cast<const graphics::PictureBlock*>(block);
    const Texture texture{graphics::block_pixels(picture), picture->width};
    RowSpan rows[static_cast<size_t>(screen_rows.end)];
    size_t row_count = 0;
    walk_polygon(c, screen_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        rows[row_count++] = {dst + graphics::row_offsets[static_cast<uint16_t>(y)],
                             clipped_span(l, r, n, n + 1)};
    });
    for (size_t k = 0; k < row_count; ++k) draw_span<keyed>(rows[k].row, rows[k].span, texture);
}

}  // namespace

void fill_triangle_tex(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                       const int16_t* vs, const void* texture) {
    fill_textured<false>(dst, {xs, ys, us, vs, 3}, texture);
}

void fill_quad_tex(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                   const int16_t* vs, const void* texture) {
    fill_textured<false>(dst, {xs, ys, us, vs, 4}, texture);
}

void fill_triangle_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                             const int16_t* vs, const void* texture) {
    fill_textured<true>(dst, {xs, ys, us, vs, 3}, texture);
}

void fill_quad_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                         const int16_t* vs, const void* texture) {
    fill_textured<true>(dst, {xs, ys, us, vs, 4}, texture);
}

}  // namespace raster
