// The tunnel fill: its window, span widths and colours, free pixels, shading and the hole map.
#include "raster/tunnel_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/raster/raster_fixture.h"

namespace {

using raster_test::make_block;
using raster_test::same_pixels;
using raster_test::Screen;

struct Quad {
    std::array<int16_t, 4> xs, ys;
};

constexpr std::array<int16_t, 4> us128{0, 127, 127, 0};
constexpr std::array<int16_t, 4> vs128{0, 0, 127, 127};

using TunnelFill = void (*)(uint8_t*, const int16_t*, const int16_t*, const int16_t*,
                            const int16_t*, const void*, uint8_t);

void draw(TunnelFill fill, Screen& screen, const Quad& q, const std::vector<uint8_t>& texture,
          uint8_t shade) {
    fill(screen.data(), q.xs.data(), q.ys.data(), us128.data(), vs128.data(), texture.data(),
         shade);
}

// 128 x 128 texels 0 to 15 with holes (0) on every fourth diagonal.
uint8_t tunnel_texel(int u, int v) {
    return static_cast<uint8_t>((u + v) & 15);
}
const std::vector<uint8_t> tunnel_texture = make_block(128, 128, tunnel_texel);

// A 128 x 128 quad at (100, 60): texel (x - 100, y - 60) on every drawn row.
const Quad square128{{100, 227, 227, 100}, {60, 60, 187, 187}};

// Only rows 51 to 149 are drawn; quads wholly above row 51 or below row 149 draw nothing.
TEST(TunnelFill, RowsOutsideTheWindowAreNeverDrawn) {
    const struct {
        int16_t top, bottom;
        int first_row, last_row;  // last_row < first_row: nothing drawn
    } cases[] = {
        {0, 50, 0, -1}, {20, 40, 0, -1}, {150, 190, 0, -1}, {40, 160, 51, 149}, {49, 52, 51, 51},
    };
    for (TunnelFill fill : {raster::fill_quad_tex_behind, raster::fill_quad_tex_shaded}) {
        for (const auto& c : cases) {
            Screen screen;
            draw(fill, screen, {{100, 150, 150, 100}, {c.top, c.top, c.bottom, c.bottom}},
                 tunnel_texture, 1);
            for (int y = 0; y < 200; ++y) {
                int written = 0;
                for (int x = 0; x < 320; ++x) written += screen.at(x, y) != 0;
                const bool inside = y >= c.first_row && y <= c.last_row;
                EXPECT_EQ(written > 0, inside)
                    << "rows " << c.top << ".." << c.bottom << " y " << y;
            }
        }
    }
}

// behind: n pixels per row (columns 100 to 226 of a 127-wide span), texel OR shade * 16, also
// for texel 0. shaded: n + 1 pixels (to column 227), rows the block's width apart.
TEST(TunnelFill, SpanWidthsAndColours) {
    const struct {
        TunnelFill fill;
        int last_column;
    } cases[] = {{raster::fill_quad_tex_behind, 226}, {raster::fill_quad_tex_shaded, 227}};
    for (const auto& c : cases) {
        Screen expected;
        for (int y = 60; y <= 149; ++y) {
            for (int x = 100; x <= c.last_column; ++x) {
                expected.at(x, y) = static_cast<uint8_t>(tunnel_texel(x - 100, y - 60) | 0x50);
            }
        }
        Screen screen;
        draw(c.fill, screen, square128, tunnel_texture, 5);
        EXPECT_TRUE(same_pixels(screen, expected)) << "last column " << c.last_column;
    }
}

// behind writes only into free pixels (low four bits 0).
TEST(TunnelFill, BehindWritesOnlyFreePixels) {
    const struct {
        uint8_t before;
        bool free;
    } cases[] = {{0x00, true}, {0x20, true}, {0xF0, true}, {0x23, false}, {0x01, false}};
    for (const auto& c : cases) {
        Screen screen(c.before);
        draw(raster::fill_quad_tex_behind, screen, square128, tunnel_texture, 2);
        const uint8_t drawn = static_cast<uint8_t>(tunnel_texel(5, 7) | 0x20);
        EXPECT_EQ(screen.at(105, 67), c.free ? drawn : c.before) << int{c.before};
    }
}

// Twice over a cleared buffer, shades 0 then 3: the first pass's colours stay where the texel
// claimed the pixel; holes (texel 0) take the second pass's 0 OR 48.
TEST(TunnelFill, NearestSquareWinsOverTheOneBehind) {
    Screen screen;
    draw(raster::fill_quad_tex_behind, screen, square128, tunnel_texture, 0);
    draw(raster::fill_quad_tex_behind, screen, square128, tunnel_texture, 3);
    for (int y = 60; y <= 149; ++y) {
        for (int x = 100; x <= 226; ++x) {
            const uint8_t texel = tunnel_texel(x - 100, y - 60);
            ASSERT_EQ(screen.at(x, y), texel != 0 ? texel : 48) << x << "," << y;
        }
    }
}

// shaded: value 0 (texel 0 with shade 0) leaves the pixel; with shade 2 a hole writes 32.
TEST(TunnelFill, ShadedSkipsOnlyTheValueZero) {
    const struct { uint8_t shade, hole; } cases[] = {{0, 0xEE}, {2, 32}};
    for (const auto& c : cases) {
        Screen screen(0xEE);
        draw(raster::fill_quad_tex_shaded, screen, square128, tunnel_texture, c.shade);
        EXPECT_EQ(screen.at(100, 60), c.hole);  // texel (0, 0) is 0
        EXPECT_EQ(screen.at(101, 60), 1 | c.shade * 16);
    }
}

TEST(TunnelFill, CounterClockwiseDrawsNothing) {
    const Quad reversed{{100, 100, 227, 227}, {60, 187, 187, 60}};
    for (TunnelFill fill : {raster::fill_quad_tex_behind, raster::fill_quad_tex_shaded}) {
        Screen screen;
        draw(fill, screen, reversed, tunnel_texture, 4);
        EXPECT_TRUE(same_pixels(screen, Screen()));
    }
}

// The tunnel's nearest squares reach far past both sides: every span stays in its own row,
// and the on-screen columns carry the texels of the unclipped span.
TEST(TunnelFill, SpanFarPastBothEdgesIsClippedToTheShownWindow) {
    const Quad wide{{-400, 720, 720, -400}, {60, 60, 100, 100}};
    const int32_t du = 127 * 65536 / 1120;
    const int32_t dv_row = 127 * 65536 / 40;
    for (TunnelFill fill : {raster::fill_quad_tex_behind, raster::fill_quad_tex_shaded}) {
        Screen expected;
        for (int y = 60; y < 100; ++y) {
            for (int x = 80; x < 240; ++x) {
                const int u = ((x + 400) * du) >> 16;
                const int v = ((y - 60) * dv_row) >> 16;
                expected.at(x, y) = static_cast<uint8_t>(tunnel_texel(u, v) | 0x10);
            }
        }
        Screen screen;
        draw(fill, screen, wide, tunnel_texture, 1);
        EXPECT_TRUE(same_pixels(screen, expected));
    }
}

// Every reach of the hole map against its meaning: bit t of row r at reach j is set exactly when
// every tile within j tiles of tile (t, r) (within j across and d down for clear_across[d])
// lies in the texture and holds only texels 0, a tile being columns 4t..4t+3 of texture rows
// 4r..4r+3.
TEST(TunnelFill, HoleMapMarksTilesWithRoomWithoutTexels) {
    const struct {
        const char* name;
        std::function<uint8_t(int, int)> texel;
    } cases[] = {
        {"all holes", [](int, int) { return uint8_t{0}; }},
        {"all solid", [](int, int) { return uint8_t{7}; }},
        {"first texel", [](int u, int v) { return uint8_t{u == 0 && v == 0}; }},
        {"last texel", [](int u, int v) { return uint8_t(u == 127 && v == 127 ? 0x80 : 0); }},
        {"one inside", [](int u, int v) { return uint8_t(u == 61 && v == 66 ? 0x10 : 0); }},
        {"diagonal bands", tunnel_texel},
        {"frame", [](int u, int v) { return uint8_t(u < 20 || u > 100 || v < 9 || v > 119); }},
    };
    constexpr int tiles = raster::HoleMap::tile_rows;
    for (const auto& c : cases) {
        const std::vector<uint8_t> texture = make_block(128, 128, c.texel);
        bool solid[tiles][tiles] = {};
        for (int v = 0; v < 128; ++v) {
            for (int u = 0; u < 128; ++u) solid[v / 4][u / 4] |= c.texel(u, v) != 0;
        }
        const auto clear_within = [&](int t, int r, int across, int down) {
            if (t < across || r < down || t + across >= tiles || r + down >= tiles) return false;
            for (int dr = -down; dr <= down; ++dr) {
                for (int dt = -across; dt <= across; ++dt) {
                    if (solid[r + dr][t + dt]) return false;
                }
            }
            return true;
        };
        const raster::HoleMap holes = raster::map_holes(texture.data());
        const auto expect_row = [&](const uint32_t* rows, int across, int down) {
            for (int r = 0; r < tiles; ++r) {
                uint32_t expected = 0;
                for (int t = 0; t < tiles; ++t) {
                    expected |= uint32_t{clear_within(t, r, across, down)} << t;
                }
                ASSERT_EQ(rows[r], expected)
                    << c.name << " across " << across << " down " << down << " row " << r;
            }
        };
        for (int j = 0; j < raster::HoleMap::reaches; ++j) {
            expect_row(holes.clear[j], j, j);
            for (int d = 0; d < 2; ++d) expect_row(holes.clear_across[d][j], j, d);
        }
    }
}

}  // namespace
