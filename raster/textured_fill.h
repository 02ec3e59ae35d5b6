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

}  // namespace raster
