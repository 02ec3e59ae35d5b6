// The tunnel's textured quadrilateral fills: only rows 51 to 149 are drawn, and the written
// colour is texel OR shade * 16 (kept to 8 bits), so the shade picks one of sixteen 16-colour
// blocks. Spans are kept within columns 80 to 239: the tunnel shows only that window of its
// buffer, so the pixels beyond it would never be seen.
#pragma once

#include <cstdint>

namespace raster {

// Writes only into free pixels (low four bits 0), so squares drawn nearest first hide the ones
// behind them. Texture rows are 128 bytes apart whatever the block's width; a row gets n pixels.
void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade);

// The textured span (n + 1 pixels, rows the block's width apart); skips only the value 0.
void fill_quad_tex_shaded(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade);

}  // namespace raster
