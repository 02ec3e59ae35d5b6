#include "raster/textured_fill.h"

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "raster/byte_groups.h"
#include "raster/edge_walk.h"
#include "raster/texture_span.h"

namespace raster {

namespace {

void copy_span(uint8_t* row, TexelSpan span, Texture texture) {
    int32_t x = span.first;
    for (; x + group_pixels - 1 <= span.last; x += group_pixels) {
        fetch_group(row + x, span.walk, texture, 0);
    }
    fetch_texels(row + x, span.last - x + 1, span.walk, texture);
}

// Texel 0 leaves the pixel alone. The test is a mask, not a branch: texels 0 come in patches
// that no predictor follows. Whole groups of 16 are fetched together and blended.
void keyed_span(uint8_t* row, TexelSpan span, Texture texture) {
    int32_t x = span.first;
    for (; x + group_pixels - 1 <= span.last; x += group_pixels) {
        uint8_t texels[group_pixels];
        fetch_group(texels, span.walk, texture, 0);
        store_nonzero(row + x, texels);
    }
    for (; x <= span.last; ++x) {
        const uint8_t texel = span.walk.next(texture);
        const auto keep = static_cast<uint8_t>(-int32_t{texel == 0});  // all ones under texel 0
        row[x] = static_cast<uint8_t>(texel | (row[x] & keep));
    }
}

// Walks the polygon and maps the texture onto every drawn row: n + 1 pixels from the left
// side's column, none when n <= 0.
template <bool keyed>
void fill_textured(uint8_t* dst, const Corners& c, const void* block) {
    const auto* picture = static_cast<const graphics::PictureBlock*>(block);
    const Texture texture{graphics::block_pixels(picture), picture->width};
    walk_polygon(c, screen_rows, [dst, texture](int16_t y, const EdgeSide& l, const EdgeSide& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        uint8_t* row = dst + graphics::row_offsets[static_cast<uint16_t>(y)];
        const TexelSpan span = clipped_span(l, r, n, n + 1);
        if constexpr (keyed) {
            keyed_span(row, span, texture);
        } else {
            copy_span(row, span, texture);
        }
    });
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
