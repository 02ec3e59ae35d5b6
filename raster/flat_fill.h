// Flat-colour fills of convex, clockwise triangles and quadrilaterals on the edge walk. Corner
// lists are arrays of signed 16-bit screen coordinates; dst is a 320 by 200 byte buffer.
#pragma once

#include <cstdint>

namespace raster {

// Writes colour only where it is below the pixel already there (unsigned bytes): the nearest
// face wins whatever the drawing order. Spans are clamped to columns 0 to 319.
void fill_triangle_min(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour);

// Plain overwrite through draw_hline, bottom row included when it lies fully on screen.
void fill_triangle_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour);
void fill_quad_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour);

}  // namespace raster
