// The tunnel's textured quadrilateral fills: only rows 51 to 149 are drawn, and the written
// colour is texel OR shade * 16 (kept to 8 bits), so the shade picks one of sixteen 16-colour
// blocks. Spans are kept within columns 80 to 239: the tunnel shows only that window of its
// buffer, so the pixels beyond it would never be seen.
#pragma once

#include <cstdint>

namespace raster {

// Where a 128 x 128 texture (rows 128 bytes apart) has room without texels, in tiles of 4 x 4
// texels: bit t of clear[r][row] is set when every tile within r tiles of tile t of that tile
// row (across, down or both) lies in the texture and holds only texels 0; clear_across[d][r]
// is the same for tiles within r across and d down. A run of pixels whose texels all lie within
// those tiles of a clear tile reads only holes, so its pixels take the colour block alone, with
// no texel fetch.
struct HoleMap {
    static constexpr int32_t tile_rows = 32;
    static constexpr int32_t reaches = 16;  // wider runs never fit
    uint32_t clear[reaches][tile_rows];
    uint32_t clear_across[2][reaches][tile_rows];  // for runs along a texture row or nearly
};

HoleMap map_holes(const void* texture);

// Writes only into free pixels (low four bits 0), so squares drawn nearest first hide the ones
// behind them. Texture rows are 128 bytes apart whatever the block's width; a row gets n pixels.
void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade);

// The same with the texture's hole map at hand, for callers that draw it many times.
void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade,
                          const HoleMap& holes);

// The textured span (n + 1 pixels, rows the block's width apart); skips only the value 0.
void fill_quad_tex_shaded(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* texture, uint8_t shade);

}  // namespace raster
