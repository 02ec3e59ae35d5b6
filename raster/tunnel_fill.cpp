#include "raster/tunnel_fill.h"

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "raster/byte_groups.h"
#include "raster/edge_walk.h"
#include "raster/texture_span.h"

namespace raster {

namespace {

constexpr ColumnWindow tunnel_columns{80, 239};

uint8_t* row_start(uint8_t* dst, int16_t y) {
    return dst + graphics::row_offsets[static_cast<uint16_t>(y)];
}

// The ownership test comes first: a group of 16 claimed pixels costs one compare and no texel
// fetch, a claimed pixel of the tail none either.
void behind_span(uint8_t* row, TexelSpan span, Texture texture, uint8_t colour_block) {
    int32_t x = span.first;
    for (; x + group_pixels - 1 <= span.last; x += group_pixels) {
        const uint32_t free = free_pixels(row + x);
        if (free == all_free) {
            fetch_group(row + x, span.walk, texture, colour_block);
        } else if (free != 0) {
            uint8_t values[group_pixels];
            fetch_group(values, span.walk, texture, colour_block);
            store_into_free(row + x, values);
        } else {
            span.walk.skip(group_pixels);
        }
    }
    for (; x <= span.last; ++x) {
        if ((row[x] & 0x0F) == 0) {
            row[x] = static_cast<uint8_t>(span.walk.texel(texture) | colour_block);
        }
        span.walk.step();
    }
}

void shaded_span(uint8_t* row, TexelSpan span, Texture texture, uint8_t colour_block) {
    for (int32_t x = span.first; x <= span.last; ++x) {
        const auto value = static_cast<uint8_t>(span.walk.next(texture) | colour_block);
        if (value != 0) row[x] = value;
    }
}

}  // namespace

void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade) {
    const Texture texture{graphics::block_pixels(static_cast<const graphics::PictureBlock*>(block)),
                          128};
    const auto colour_block = static_cast<uint8_t>(shade * 16);
    walk_polygon({xs, ys, us, vs, 4}, tunnel_rows,
                 [dst, texture, colour_block](int16_t y, const EdgeSide& l, const EdgeSide& r) {
                     const int32_t n = span_count(l, r);
                     if (n <= 0) return;
                     behind_span(row_start(dst, y), clipped_span(l, r, n, n, tunnel_columns),
                                 texture, colour_block);
                 });
}

void fill_quad_tex_shaded(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade) {
    const auto* picture = static_cast<const graphics::PictureBlock*>(block);
    const Texture texture{graphics::block_pixels(picture), picture->width};
    const auto colour_block = static_cast<uint8_t>(shade * 16);
    walk_polygon({xs, ys, us, vs, 4}, tunnel_rows,
                 [dst, texture, colour_block](int16_t y, const EdgeSide& l, const EdgeSide& r) {
                     const int32_t n = span_count(l, r);
                     if (n <= 0) return;
                     shaded_span(row_start(dst, y), clipped_span(l, r, n, n + 1, tunnel_columns),
                                 texture, colour_block);
                 });
}

}  // namespace raster
