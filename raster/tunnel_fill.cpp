#include "raster/tunnel_fill.h"

#include <algorithm>
#include <array>
#include <cstdlib>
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
constexpr uint32_t texture_end = uint32_t{texture_side} << 16;

// The hole test of a span's groups of 16 pixels. A group's texel positions lie within 8 steps
// of its middle pixel's (pixel 8); with the middle pixel in the texture they do so without
// wrapping, so their texels lie within 8 steps rounded up of the middle texel, across and down.
// The reaches in tiles that cover that are set once a span; a tile of the hole map clear at
// those reaches answers for the whole group with one lookup.
class GroupHoles {
  public:
    GroupHoles(const HoleMap& holes, const TexelWalk& walk)
        : clear_(clear_rows(holes, tile_reach(walk.du), tile_reach(walk.dv))) {}

    // Whether the group whose middle pixel stands at (u, v) reads only holes; without branches.
    bool only_holes(int32_t u, int32_t v) const {
        const uint32_t inside =
            (static_cast<uint32_t>(u) | static_cast<uint32_t>(v)) < texture_end ? 1u : 0u;
        const uint32_t tile_u = static_cast<uint32_t>(u) >> tile_shift & 31;
        const uint32_t tile_v = static_cast<uint32_t>(v) >> tile_shift & 31;
        return (clear_[tile_v] >> tile_u & inside) != 0;
    }

  private:
    // Texels within `reach` of a texel lie within (reach + 3) / 4 tiles of its tile.
    static int64_t tile_reach(int32_t step) {
        const int64_t texel_reach = (8 * std::abs(int64_t{step}) + 0xFFFF) >> 16;
        return (texel_reach + 3) / 4;
    }

    static const uint32_t* clear_rows(const HoleMap& holes, int64_t across, int64_t down) {
        static constexpr uint32_t none[HoleMap::tile_rows] = {};
        if (down <= 1 && across < HoleMap::reaches) return holes.clear_across[down][across];
        const int64_t reach = std::max(across, down);
        return reach < HoleMap::reaches ? holes.clear[reach] : none;
    }

    const uint32_t* clear_;
};

#if defined(__SSE2__)
// The free pixels among the first `count` (< 16) of the 16 from p take texels OR colour.
void store_tail_into_free(uint8_t* p, __m128i texels, __m128i colour, int32_t count) {
    const __m128i pixels = load_group(p);
    const __m128i free = _mm_and_si128(lanes_below(count), free_lanes(pixels));
    store_group(p, select(free, _mm_or_si128(texels, colour), pixels));
}

// The first `count` (1 to 15) texels of a walk, gathered in a register in windows of 4, 8 or
// 16 lanes as the count needs; lanes from `count` on read texel 0, as the walk may have left
// the texture there.
__m128i fetch_tail(TexelWalk walk, Texture texture, int32_t count) {
    GroupIndices indices(walk, texture.row_bytes);
    const auto gather = [&]<size_t quarter_count>() {
        Indices<quarter_count> group = indices.next<quarter_count>();
        for (size_t q = 0; q < quarter_count; ++q) {
            const auto first = static_cast<int32_t>(4 * q);
            const __m128i lanes = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
            const __m128i in_tail = _mm_cmplt_epi32(lanes, _mm_set1_epi32(count));
            group.quarters[q] = _mm_and_si128(group.quarters[q], in_tail);
        }
        return fetch_indexed(texture.pixels, group);
    };
    return with_quarters(count, gather);
}
#else
// The first `count` (< 16) pixels: the free ones take value OR colour_block.
void store_tail_into_free(uint8_t* p, const uint8_t* values, uint8_t colour_block, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if ((p[k] & 0x0F) == 0) p[k] = static_cast<uint8_t>(values[k] | colour_block);
    }
}
#endif

// The texels of a walk 16 pixels at a time, for groups with at least one free pixel that read
// more than holes: the free pixels take texel OR colour_block; skip() passes a group by.
#if defined(__SSE2__)
// The texel indices are carried along the span as vectors, the texels gathered in registers.
class TexelGroups {
  public:
    TexelGroups(const TexelWalk& walk, Texture texture, uint8_t colour_block)
        : pixels_(texture.pixels),
          indices_(walk, texture.row_bytes),
          colour_(_mm_set1_epi8(static_cast<char>(colour_block))) {}

    void draw(uint8_t* p, uint32_t /*free*/) {
        const __m128i pixels = load_group(p);
        const __m128i values = _mm_or_si128(fetch_indexed(pixels_, indices_.next()), colour_);
        store_group(p, select(free_lanes(pixels), values, pixels));
    }

    void skip() { indices_ = indices_.moved(group_pixels); }

  private:
    const uint8_t* pixels_;
    GroupIndices indices_;
    __m128i colour_;
};
#else
class TexelGroups {
  public:
    TexelGroups(const TexelWalk& walk, Texture texture, uint8_t colour_block)
        : walk_(walk), texture_(texture), colour_block_(colour_block) {}

    void draw(uint8_t* p, uint32_t free) {
        uint8_t values[group_pixels];
        fetch_group(free == all_free ? p : values, walk_, texture_, colour_block_);
        if (free != all_free) store_into_free(p, values);
    }

    void skip() { walk_.skip(group_pixels); }

  private:
    TexelWalk walk_;
    Texture texture_;
    uint8_t colour_block_;
};
#endif

// The tail of under 16 pixels as one masked group: the row has room past it, since spans end
// at column 239.
void draw_tail(uint8_t* p, int32_t count, TexelWalk walk, Texture texture, uint8_t colour_block) {
    if ((free_pixels(p) & ((1u << count) - 1)) == 0) return;
#if defined(__SSE2__)
    store_tail_into_free(p, fetch_tail(walk, texture, count),
                         _mm_set1_epi8(static_cast<char>(colour_block)), count);
#else
    uint8_t texels[group_pixels] = {};
    fetch_texels(texels, count, walk, texture);
    store_tail_into_free(p, texels, colour_block, count);
#endif
}

// The span's pixels 16 at a time: the ownership test comes first, so a group of claimed pixels
// costs one compare and no texel fetch; pixels over the texture's holes take the colour block
// without a fetch. Everything the loop needs is held in locals, out of reach of the byte stores.
void behind_span(uint8_t* row, TexelSpan span, Texture texture, uint8_t colour_block,
                 const HoleMap& holes) {
    TexelWalk walk = span.walk;
    TexelWalk middle = walk;
    middle.skip(group_pixels / 2);
    const GroupHoles group_holes(holes, walk);
    TexelGroups texels(walk, texture, colour_block);
    int32_t x = span.first;
    for (; x + group_pixels - 1 <= span.last; x += group_pixels) {
        const uint32_t free = free_pixels(row + x);
        if (free != 0 && !group_holes.only_holes(middle.u, middle.v)) {
            texels.draw(row + x, free);
        } else {
            if (free != 0) store_colour_into_free(row + x, colour_block);
            texels.skip();
        }
        walk.skip(group_pixels);
        middle.skip(group_pixels);
    }
    if (x <= span.last) draw_tail(row + x, span.last - x + 1, walk, texture, colour_block);
}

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

// The clear tiles of a row whose neighbours across are clear too; the tiles beyond the
// texture's sides count as not clear.
constexpr uint32_t eroded_across(uint32_t clear) {
    return clear & clear << 1 & clear >> 1;
}

// The tiles of `from` clear one tile further: their neighbours across (with `across`) and
// down (with `down`) clear too. The tiles beyond the texture's edges count as not clear: the
// rows are padded with an empty row above and below. Returns whether any tile is left clear.
template <bool across, bool down>
bool erode(const uint32_t* from, uint32_t* to) {
    uint32_t rows[HoleMap::tile_rows + 2] = {};
    for (int32_t r = 0; r < HoleMap::tile_rows; ++r) {
        rows[r + 1] = across ? eroded_across(from[r]) : from[r];
    }
    uint32_t any = 0;
    for (int32_t r = 0; r < HoleMap::tile_rows; ++r) {
        to[r] = down ? rows[r] & rows[r + 1] & rows[r + 2] : rows[r + 1];
        any |= to[r];
    }
    return any != 0;
}

}  // namespace

// The tiles holding only holes, then each reach from the one below. Once no tile is clear
// within a reach across, none is within any wider reach.
HoleMap map_holes(const void* block) {
    const uint8_t* texels =
        graphics::block_pixels(static_cast<const graphics::PictureBlock*>(block));
    HoleMap holes{};
    for (int32_t r = 0; r < HoleMap::tile_rows; ++r) holes.clear[0][r] = ~solid_tile_row(texels, r);
    std::copy_n(holes.clear[0], HoleMap::tile_rows, holes.clear_across[0][0]);
    erode<false, true>(holes.clear[0], holes.clear_across[1][0]);
    for (int32_t j = 1; j < HoleMap::reaches; ++j) {
        if (!erode<true, false>(holes.clear_across[0][j - 1], holes.clear_across[0][j])) break;
        erode<false, true>(holes.clear_across[0][j], holes.clear_across[1][j]);
        erode<true, true>(holes.clear[j - 1], holes.clear[j]);
    }
    return holes;
}

void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade) {
    fill_quad_tex_behind(dst, xs, ys, us, vs, block, shade, map_holes(block));
}

// All rows are walked first and drawn after: the rows' step divisions then overlap one another
// instead of each holding up its own row's drawing.
void fill_quad_tex_behind(uint8_t* dst, const int16_t* xs, const int16_t* ys, const int16_t* us,
                          const int16_t* vs, const void* block, uint8_t shade,
                          const HoleMap& holes) {
    const Texture texture{graphics::block_pixels(static_cast<const graphics::PictureBlock*>(block)),
                          texture_side};
    const auto colour_block = static_cast<uint8_t>(shade * 16);
    RowSpan rows[static_cast<size_t>(tunnel_rows.end - tunnel_rows.first)];
    size_t row_count = 0;
    walk_polygon(
        {xs, ys, us, vs, 4}, tunnel_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
            const int32_t n = span_count(l, r);
            if (n <= 0) return;
            rows[row_count++] = {row_start(dst, y), clipped_span(l, r, n, n, tunnel_columns)};
        });
    for (size_t k = 0; k < row_count; ++k) {
        behind_span(rows[k].row, rows[k].span, texture, colour_block, holes);
    }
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
