// Affine textured fills of convex, clockwise triangles and quadrilaterals on the edge walk.
// (us[k], vs[k]) is corner k's texel column and row; texture is a picture block (height, width,
// then the pixels row by row), of which only the width and the pixels are read. A row gets
// n + 1 pixels, n = (right x - left x) >> 16, none when n is 0 or below; every span is kept
// within its own row (columns 0 to 319), u and v stepping past the clipped pixels.
#pragma once

#include <cstdint>

namespace raster {

void fill_triangle_tex(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                       const int16_t* vs, const void* texture);
void fill_quad_tex(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                   const int16_t* vs, const void* texture);

// Texels of value 0 are not written: the pixel keeps its value.
void fill_triangle_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                             const int16_t* vs, const void* texture);
void fill_quad_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                         const int16_t* vs, const void* texture);

// Where a texture of up to 256 x 256 texels is clear (all texels 0), in tiles of 4 x 4: bit t of
// solid[r] is set when tile t of tile row r holds a texel other than 0. A keyed fill given the map
// passes over the groups of pixels that read only clear tiles. A texture too large for the map
// gets tile_rows 0, and the fills then read every texel.
struct ClearTiles {
    static constexpr int32_t tile_shift = 2;
    static constexpr int32_t max_tile_rows = 64;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t tile_rows = 0;
    uint64_t solid[max_tile_rows] = {};
};

ClearTiles map_clear_tiles(const void* texture);

// The keyed fills with the texture's clear-tile map at hand, for textures drawn many times.
void fill_triangle_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                             const int16_t* vs, const void* texture, const ClearTiles& clear);
void fill_quad_tex_keyed(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                         const int16_t* vs, const void* texture, const ClearTiles& clear);

}  // namespace raster
