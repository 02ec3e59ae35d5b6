#include "raster/tunnel_fill.h"

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "raster/edge_walk.h"
#include "raster/texture_span.h"

namespace raster {

namespace {

uint8_t* row_start(uint8_t* dst, int16_t y) {
    return dst + graphics::row_offsets[static_cast<uint16_t>(y)];
}

}  // namespace

void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade) {
    const uint8_t* pixels =
        graphics::block_pixels(static_cast<const graphics::PictureBlock*>(texture));
    const auto colour_block = static_cast<uint8_t>(shade * 16);
    walk_polygon(
        {xs, ys, us, vs, 4}, tunnel_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
            const int32_t n = span_count(l, r);
            if (n <= 0) return;
            // The ownership test comes first: a claimed pixel costs no texel fetch.
            textured_row(row_start(dst, y), l, r, n, n, [&](uint8_t& pixel, int32_t u, int32_t v) {
                if ((pixel & 0x0F) == 0) {
                    pixel =
                        static_cast<uint8_t>(pixels[((v >> 16) << 7) + (u >> 16)] | colour_block);
                }
            });
        });
}

void fill_quad_tex_shaded(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade) {
    const auto* block = static_cast<const graphics::PictureBlock*>(texture);
    const int32_t width = block->width;
    const uint8_t* pixels = graphics::block_pixels(block);
    const auto colour_block = static_cast<uint8_t>(shade * 16);
    walk_polygon(
        {xs, ys, us, vs, 4}, tunnel_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
            const int32_t n = span_count(l, r);
            if (n <= 0) return;
            textured_row(row_start(dst, y), l, r, n, n + 1,
                         [&](uint8_t& pixel, int32_t u, int32_t v) {
                             const auto value =
                                 static_cast<uint8_t>(texel_at(pixels, width, u, v) | colour_block);
                             if (value != 0) pixel = value;
                         });
        });
}

}  // namespace raster
