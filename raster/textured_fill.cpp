#include "raster/textured_fill.h"

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "raster/edge_walk.h"
#include "raster/texture_span.h"

namespace raster {

namespace {

// Walks the polygon and maps the texture onto every drawn row: n + 1 pixels from the left
// side's column, none when n <= 0. Keyed fills leave the pixel alone under texel 0.
template <bool keyed>
void fill_textured(uint8_t* dst, const Corners& c, const void* texture) {
    const auto* block = static_cast<const graphics::PictureBlock*>(texture);
    const int32_t width = block->width;
    const uint8_t* pixels = graphics::block_pixels(block);
    walk_polygon(c, screen_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        uint8_t* row = dst + graphics::row_offsets[static_cast<uint16_t>(y)];
        textured_row(row, l, r, n, n + 1, [&](uint8_t& pixel, int32_t u, int32_t v) {
            const uint8_t texel = texel_at(pixels, width, u, v);
            if (!keyed || texel != 0) pixel = texel;
        });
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
