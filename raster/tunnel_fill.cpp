#include "raster/tunnel_fill.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

constexpr int32_t texture_side = 128;
constexpr int32_t tile_shift = 2 + 16;  // from 16.16 texel coordinates to tile numbers
constexpr uint64_t texture_end = uint64_t{texture_side} << 16;

// Bit t set for the tiles first to last (last <= 31; 2u << 31 wraps to 0).
constexpr uint32_t tile_columns(uint32_t first, uint32_t last) {
    return (2u << last) - (1u << first);
}

// The solid tiles of tile rows first to last, two lookups for any run.
uint32_t solid_columns(const HoleMap& holes, uint32_t first, uint32_t last) {
    const auto level = static_cast<uint32_t>(std::bit_width(last - first + 1) - 1);
    return holes.solid_tiles[level][first] | holes.solid_tiles[level][last + 1 - (1u << level)];
}

// The reach of the last of `count` texels from the first, and whether the walk's next `count`
// texels all lie in hole tiles. The positions are linear in the pixel number, so their bounding
// box spans from the first to the last; walks that leave the texture, or would wrap, never
// count as holes.
struct HoleTest {
    int64_t u_reach;
    int64_t v_reach;

    HoleTest(const TexelWalk& walk, int32_t count)
        : u_reach(int64_t{count - 1} * walk.du), v_reach(int64_t{count - 1} * walk.dv) {}

    bool only_holes(const TexelWalk& walk, const HoleMap& holes) const {
        const int64_t u_last = walk.u + u_reach;
        const int64_t v_last = walk.v + v_reach;
        const auto u_low = static_cast<uint64_t>(std::min<int64_t>(walk.u, u_last));
        const auto u_high = static_cast<uint64_t>(std::max<int64_t>(walk.u, u_last));
        const auto v_low = static_cast<uint64_t>(std::min<int64_t>(walk.v, v_last));
        const auto v_high = static_cast<uint64_t>(std::max<int64_t>(walk.v, v_last));
        // One compare for all four: a negative value turns into a huge unsigned one.
        if ((u_low | u_high | v_low | v_high) >= texture_end) return false;
        const uint32_t columns = tile_columns(static_cast<uint32_t>(u_low >> tile_shift),
                                              static_cast<uint32_t>(u_high >> tile_shift));
        return (solid_columns(holes, static_cast<uint32_t>(v_low >> tile_shift),
                              static_cast<uint32_t>(v_high >> tile_shift)) &
                columns) == 0;
    }
};

// The first `count` (< 16) pixels: the free ones take value OR colour_block.
void store_tail_into_free(uint8_t* p, const uint8_t* values, uint8_t colour_block, int32_t count) {
#if defined(__SSE2__)
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i in_tail = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(count)));
    const __m128i pixels = load_group(p);
    const __m128i value =
        _mm_or_si128(load_group(values), _mm_set1_epi8(static_cast<char>(colour_block)));
    store_group(p, select(_mm_and_si128(in_tail, free_lanes(pixels)), value, pixels));
#else
    for (int32_t k = 0; k < count; ++k) {
        if ((p[k] & 0x0F) == 0) p[k] = static_cast<uint8_t>(values[k] | colour_block);
    }
#endif
}

// The span's pixels 16 at a time: the ownership test comes first, so a group of claimed pixels
// costs one compare and no texel fetch; pixels over the texture's holes take the colour block
// without a fetch. The tail of under 16 is one masked group: the row has room past it, since
// spans end at column 239.
class BehindSpan {
  public:
    BehindSpan(Texture texture, uint8_t colour_block, const HoleMap& holes)
        : texture_(texture), holes_(holes), colour_block_(colour_block) {
        for (uint8_t& value : hole_values_) value = colour_block;
    }

    void draw(uint8_t* row, TexelSpan span) const {
        int32_t x = span.first;
        const HoleTest group_test(span.walk, group_pixels);
        for (; x + group_pixels - 1 <= span.last; x += group_pixels) {
            draw_group(row + x, span.walk, group_test);
        }
        if (x <= span.last) draw_tail(row + x, span.last - x + 1, span.walk);
    }

  private:
    void draw_group(uint8_t* pixels, TexelWalk& walk, const HoleTest& test) const {
        const uint32_t free = free_pixels(pixels);
        if (free == 0 || test.only_holes(walk, holes_)) {
            if (free != 0) store_into_free(pixels, hole_values_);
            walk.skip(group_pixels);
        } else if (free == all_free) {
            fetch_group(pixels, walk, texture_, colour_block_);
        } else {
            uint8_t values[group_pixels];
            fetch_group(values, walk, texture_, colour_block_);
            store_into_free(pixels, values);
        }
    }

    void draw_tail(uint8_t* pixels, int32_t count, TexelWalk walk) const {
        if (free_pixels(pixels) == 0) return;
        uint8_t texels[group_pixels] = {};
        if (!HoleTest(walk, count).only_holes(walk, holes_)) {
            fetch_texels(texels, count, walk, texture_);
        }
        store_tail_into_free(pixels, texels, colour_block_, count);
    }

    Texture texture_;
    const HoleMap& holes_;
    uint8_t colour_block_;
    uint8_t hole_values_[group_pixels];
};

void shaded_span(uint8_t* row, TexelSpan span, Texture texture, uint8_t colour_block) {
    for (int32_t x = span.first; x <= span.last; ++x) {
        const auto value = static_cast<uint8_t>(span.walk.next(texture) | colour_block);
        if (value != 0) row[x] = value;
    }
}

// The solid tiles of tile row r: its four texture rows OR-ed together, then each tile's four
// bytes tested as one 32-bit word.
uint32_t solid_tile_row(const uint8_t* texels, int32_t r) {
    const uint8_t* rows = texels + 4 * r * texture_side;
    uint32_t solid = 0;
#if defined(__SSE2__)
    for (int32_t g = 0; g < texture_side / group_pixels; ++g) {
        const uint8_t* p = rows + g * group_pixels;
        const __m128i tiles = _mm_or_si128(
            _mm_or_si128(load_group(p), load_group(p + texture_side)),
            _mm_or_si128(load_group(p + 2 * texture_side), load_group(p + 3 * texture_side)));
        const __m128i empty = _mm_cmpeq_epi32(tiles, _mm_setzero_si128());
        solid |= static_cast<uint32_t>(~_mm_movemask_ps(_mm_castsi128_ps(empty)) & 0xF) << (4 * g);
    }
#else
    for (int32_t t = 0; t < texture_side / 4; ++t) {
        uint32_t tile = 0;
        for (int32_t v = 0; v < 4; ++v) {
            uint32_t word;
            std::memcpy(&word, rows + v * texture_side + 4 * t, sizeof word);
            tile |= word;
        }
        solid |= uint32_t{tile != 0} << t;
    }
#endif
    return solid;
}

}  // namespace

// Then the OR over runs of 2, 4, ... tile rows, each level from the one below.
HoleMap map_holes(const void* block) {
    const uint8_t* texels =
        graphics::block_pixels(static_cast<const graphics::PictureBlock*>(block));
    HoleMap holes{};
    for (int32_t r = 0; r < HoleMap::tile_rows; ++r)
        holes.solid_tiles[0][r] = solid_tile_row(texels, r);
    for (int32_t j = 1; j < HoleMap::levels; ++j) {
        const int32_t half = 1 << (j - 1);
        for (int32_t r = 0; r < HoleMap::tile_rows; ++r) {
            const uint32_t upper = holes.solid_tiles[j - 1][r];
            holes.solid_tiles[j][r] =
                r + half < HoleMap::tile_rows ? upper | holes.solid_tiles[j - 1][r + half] : upper;
        }
    }
    return holes;
}

void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade) {
    fill_quad_tex_behind(dst, xs, ys, us, vs, block, shade, map_holes(block));
}

void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade,
                          const HoleMap& holes) {
    const Texture texture{graphics::block_pixels(static_cast<const graphics::PictureBlock*>(block)),
                          texture_side};
    const BehindSpan spans(texture, static_cast<uint8_t>(shade * 16), holes);
    walk_polygon({xs, ys, us, vs, 4}, tunnel_rows,
                 [dst, &spans](int16_t y, const EdgeSide& l, const EdgeSide& r) {
                     const int32_t n = span_count(l, r);
                     if (n <= 0) return;
                     spans.draw(row_start(dst, y), clipped_span(l, r, n, n, tunnel_columns));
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
