// Every fill against a second, plain implementation of the walk and the span rules: one pixel at a
// time, 64-bit arithmetic reduced to 32 bits where the fills wrap, on random convex polygons over
// random buffers and textures, so that clipping, span tails and mixed free, claimed and keyed
// pixels all come up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "raster/flat_fill.h"
#include "raster/texture_span.h"
#include "raster/textured_fill.h"
#include "raster/tunnel_fill.h"
#include "tests/raster/raster_fixture.h"

namespace {

using raster_test::same_pixels;
using raster_test::Screen;

int32_t wrapped(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

struct Polygon {
    std::array<int16_t, 4> xs{}, ys{}, us{}, vs{};
    int count = 3;
};

// A square about (cx, cy), `half` pixels from its middle to each corner, turned by `turn`, over
// a whole 128x128 texture.
Polygon whole_texture_square(double cx, double cy, double half, double turn) {
    Polygon p;
    p.count = 4;
    p.us = {0, 127, 127, 0};
    p.vs = {0, 0, 127, 127};
    for (size_t c = 0; c < 4; ++c) {
        const double a = turn + (double(c) - 1.5) * M_PI / 2;
        p.xs[c] = static_cast<int16_t>(std::lround(cx + half * std::cos(a)));
        p.ys[c] = static_cast<int16_t>(std::lround(cy + half * std::sin(a)));
    }
    return p;
}

// The walk, one side at a time: the value at row y of an edge, set up afresh at every corner.
struct Side {
    int start = 0, end = 0, rows = 0;
    int32_t x = 0, dx = 0, u = 0, du = 0, v = 0, dv = 0;
};

int32_t step_of(int16_t from, int16_t to, int rows) {
    return wrapped(int64_t{static_cast<int16_t>(to - from)} * 65536 / rows);
}

void set_up(Side& side, const Polygon& p) {
    side.rows = p.ys[size_t(side.end)] - p.ys[size_t(side.start)];
    if (side.rows == 0) return;
    const auto s = size_t(side.start);
    const auto e = size_t(side.end);
    side.x = p.xs[s] * 65536;
    side.dx = step_of(p.xs[s], p.xs[e], side.rows);
    side.u = p.us[s] * 65536;
    side.du = step_of(p.us[s], p.us[e], side.rows);
    side.v = p.vs[s] * 65536;
    side.dv = step_of(p.vs[s], p.vs[e], side.rows);
}

int turn(int k, int count, bool backward) {
    return backward ? (k + count - 1) % count : (k + 1) % count;
}

Side first_side(const Polygon& p, int top, bool backward) {
    Side side{top, top};
    const int16_t ymin = p.ys[size_t(top)];
    while (p.ys[size_t(side.end)] == ymin) {
        side.end = turn(side.end, p.count, backward);
        if (p.ys[size_t(side.end)] == ymin) side.start = side.end;
    }
    set_up(side, p);
    return side;
}

void advance(Side& side, const Polygon& p, bool backward) {
    side.x = wrapped(int64_t{side.x} + side.dx);
    side.u = wrapped(int64_t{side.u} + side.du);
    side.v = wrapped(int64_t{side.v} + side.dv);
    if (--side.rows != 0) return;
    side.start = side.end;
    side.end = turn(side.end, p.count, backward);
    set_up(side, p);
}

// Calls row(y, left, right) for the drawn rows first < y < end.
template <class Row>
void walk(const Polygon& p, int first, int end, Row row) {
    int top = 0;
    int16_t ymax = p.ys[0];
    for (int k = 1; k < p.count; ++k) {
        if (p.ys[size_t(k)] < p.ys[size_t(top)]) top = k;
        if (p.ys[size_t(k)] > ymax) ymax = p.ys[size_t(k)];
    }
    const int16_t ymin = p.ys[size_t(top)];
    if (ymin >= end || ymax < first || ymin >= ymax) return;
    Side left = first_side(p, top, true);
    Side right = first_side(p, top, false);
    for (int y = ymin; y < ymax; ++y) {
        if (y > first && y < end) row(y, left, right);
        advance(left, p, true);
        advance(right, p, false);
    }
}

struct Texture {
    std::vector<uint8_t> block;
    int width = 0;
    uint8_t at(int32_t u, int32_t v, int row_bytes) const {
        return block[size_t(4 + (v >> 16) * row_bytes + (u >> 16))];
    }
};

// Visits the pixels k = 0 .. count - 1 of a textured row that lie in columns first to last.
template <class Put>
void textured_row(const Side& l, const Side& r, int32_t n, int32_t count, Put put, int first = 0,
                  int last = 319) {
    const int32_t du = wrapped(int64_t{r.u} - l.u) / n;
    const int32_t dv = wrapped(int64_t{r.v} - l.v) / n;
    for (int32_t k = 0; k < count; ++k) {
        const int64_t x = int64_t{l.x >> 16} + k;
        if (x >= first && x <= last) {
            put(int(x), wrapped(int64_t{l.u} + int64_t{k} * du),
                wrapped(int64_t{l.v} + int64_t{k} * dv));
        }
    }
}

int32_t span_count(const Side& l, const Side& r) {
    return wrapped(int64_t{r.x} - l.x) >> 16;
}

void reference_min(Screen& screen, const Polygon& p, uint8_t colour) {
    walk(p, 0, 200, [&](int y, const Side& l, const Side& r) {
        for (int x = std::max(l.x >> 16, 0); x <= std::min(r.x >> 16, 319); ++x) {
            if (colour < screen.at(x, y)) screen.at(x, y) = colour;
        }
    });
}

void reference_textured(Screen& screen, const Polygon& p, const Texture& t, bool keyed) {
    walk(p, 0, 200, [&](int y, const Side& l, const Side& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        textured_row(l, r, n, n + 1, [&](int x, int32_t u, int32_t v) {
            const uint8_t texel = t.at(u, v, t.width);
            if (!keyed || texel != 0) screen.at(x, y) = texel;
        });
    });
}

// The tunnel fills draw only the columns of the window the tunnel shows.
constexpr int tunnel_first = 80;
constexpr int tunnel_last = 239;

void reference_behind(Screen& screen, const Polygon& p, const Texture& t, uint8_t shade) {
    walk(p, 50, 150, [&](int y, const Side& l, const Side& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        textured_row(
            l, r, n, n,
            [&](int x, int32_t u, int32_t v) {
                if ((screen.at(x, y) & 0x0F) == 0) {
                    screen.at(x, y) = static_cast<uint8_t>(t.at(u, v, 128) | (shade * 16));
                }
            },
            tunnel_first, tunnel_last);
    });
}

void reference_shaded(Screen& screen, const Polygon& p, const Texture& t, uint8_t shade) {
    walk(p, 50, 150, [&](int y, const Side& l, const Side& r) {
        const int32_t n = span_count(l, r);
        if (n <= 0) return;
        textured_row(
            l, r, n, n + 1,
            [&](int x, int32_t u, int32_t v) {
                const auto value = static_cast<uint8_t>(t.at(u, v, t.width) | (shade * 16));
                if (value != 0) screen.at(x, y) = value;
            },
            tunnel_first, tunnel_last);
    });
}

// Strictly clockwise (with y down) at every corner: no repeated corners and no zero-height edge
// but the top and the bottom one, so every side stays between its corners' texel coordinates.
bool strictly_clockwise(const Polygon& p) {
    for (int k = 0; k < p.count; ++k) {
        const auto a = size_t(k), b = size_t((k + 1) % p.count), c = size_t((k + 2) % p.count);
        const int64_t cross = int64_t{p.xs[b] - p.xs[a]} * (p.ys[c] - p.ys[a]) -
                              int64_t{p.ys[b] - p.ys[a]} * (p.xs[c] - p.xs[a]);
        if (cross <= 0) return false;
    }
    return true;
}

class FillReference : public ::testing::Test {
  protected:
    // Corners on an ellipse at rising angles, from tiny to far wider than the screen, with
    // texel coordinates anywhere in a width x height texture.
    Polygon random_polygon(int count, int width, int height) {
        for (;;) {
            Polygon p;
            p.count = count;
            const double cx = uniform(-60, 380), cy = uniform(-30, 230);
            const double rx = std::exp(uniform(0, 5.5)), ry = std::exp(uniform(0, 5.0));
            double angle = uniform(0, 6.283);
            for (size_t k = 0; k < size_t(count); ++k) {
                p.xs[k] = static_cast<int16_t>(std::lround(cx + rx * std::cos(angle)));
                p.ys[k] = static_cast<int16_t>(std::lround(cy + ry * std::sin(angle)));
                p.us[k] = static_cast<int16_t>(uniform(0, width - 0.01));
                p.vs[k] = static_cast<int16_t>(uniform(0, height - 0.01));
                angle += uniform(0.3, 6.283 / count);
            }
            if (strictly_clockwise(p)) return p;
        }
    }

    // Mostly texel 0 or low nibble 0 in places, so keyed and free tests see both outcomes.
    Texture random_texture(uint16_t height, uint16_t width) {
        std::uniform_int_distribution<int> byte(0, 255);
        Texture t;
        t.width = width;
        t.block = support::make_block(height, width, [&](int u, int v) {
            const int pick = byte(random);
            return static_cast<uint8_t>(
                ((u / 7 + v / 5) % 3 == 0) ? 0 : pick & (pick < 96 ? 0xF0 : 0xFF));
        });
        return t;
    }

    Screen random_screen() {
        std::uniform_int_distribution<int> byte(0, 255);
        Screen screen;
        for (size_t i = 0; i < screen.pixels.size(); ++i) {
            const bool run_free = (i / 23) % 2 == 0;
            screen.pixels[i] = static_cast<uint8_t>(run_free ? byte(random) & 0xF0 : byte(random));
        }
        return screen;
    }

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    }

    std::mt19937 random{20240601};
};

TEST_F(FillReference, TriangleMin) {
    for (int i = 0; i < 400; ++i) {
        const Polygon p = random_polygon(3, 1, 1);
        const auto colour = static_cast<uint8_t>(uniform(0, 255.99));
        Screen drawn = random_screen();
        Screen expected = drawn;
        raster::fill_triangle_min(drawn.data(), p.xs.data(), p.ys.data(), colour);
        reference_min(expected, p, colour);
        ASSERT_TRUE(same_pixels(drawn, expected)) << "polygon " << i;
    }
}

// Rows of every width from 1 to 40 pixels starting at columns round both edges of the screen,
// where a row of up to 16 pixels is lowered in a window moved left to stay in the row.
TEST_F(FillReference, TriangleMinRowsOfEveryWidthAtTheScreenEdges) {
    for (const int left : {-3, 0, 1, 7, 150, 280, 295, 300, 303, 304, 305, 311, 312, 316, 319}) {
        for (int width = 0; width < 40; ++width) {
            Polygon p;
            p.xs = {int16_t(left), int16_t(left + width), int16_t(left + width)};
            p.ys = {196, 196, 200};
            Screen drawn = random_screen();
            Screen expected = drawn;
            raster::fill_triangle_min(drawn.data(), p.xs.data(), p.ys.data(), 100);
            reference_min(expected, p, 100);
            ASSERT_TRUE(same_pixels(drawn, expected)) << "left " << left << " width " << width;
        }
    }
}

using TexturedFill = void (*)(uint8_t*, const int16_t*, const int16_t*, const int16_t*,
                              const int16_t*, const void*);
const struct {
    TexturedFill fill;
    int count;
    bool keyed;
} textured_fills[] = {
    {raster::fill_triangle_tex, 3, false},
    {raster::fill_quad_tex, 4, false},
    {raster::fill_triangle_tex_keyed, 3, true},
    {raster::fill_quad_tex_keyed, 4, true},
};

class TexturedFillReference : public FillReference {
  protected:
    // Every textured fill against the reference on random polygons over `t`, their texel
    // coordinates within its first `width` columns and `height` rows.
    void expect_fills_match(const Texture& t, int polygons, int width, int height) {
        for (const auto& f : textured_fills) {
            for (int i = 0; i < polygons; ++i) {
                const Polygon p = random_polygon(f.count, width, height);
                Screen drawn = random_screen();
                Screen expected = drawn;
                f.fill(drawn.data(), p.xs.data(), p.ys.data(), p.us.data(), p.vs.data(),
                       t.block.data());
                reference_textured(expected, p, t, f.keyed);
                ASSERT_TRUE(same_pixels(drawn, expected))
                    << "corners " << f.count << " keyed " << f.keyed << " polygon " << i;
            }
        }
    }
};

TEST_F(TexturedFillReference, TexturedFills) {
    expect_fills_match(random_texture(64, 64), 100, 64, 64);
    expect_fills_match(random_texture(50, 70), 100, 70, 50);
}

// Rows of 32768 texels and more are drawn pixel by pixel: their indices do not fit the sixteen
// at a time.
TEST_F(TexturedFillReference, TexturedFillsOverRowsTooWideForGroups) {
    expect_fills_match(random_texture(2, 33000), 20, 32767, 2);
}

// Spans of every width from 1 to 40 pixels starting at columns round both edges of the screen,
// where a span's last pixels are drawn in a window moved left to stay in the row.
TEST_F(FillReference, TexturedSpansOfEveryWidthAtTheScreenEdges) {
    const Texture t = random_texture(50, 70);
    const int16_t us[4] = {0, 69, 69, 0};
    const int16_t vs[4] = {0, 0, 49, 49};
    for (const auto& f : textured_fills) {
        if (f.count != 4) continue;
        for (const int left :
             {-3, 0, 1, 7, 150, 280, 295, 300, 303, 304, 305, 311, 312, 316, 319}) {
            for (int width = 0; width < 40; ++width) {
                Polygon p;
                p.count = 4;
                p.xs = {int16_t(left), int16_t(left + width), int16_t(left + width), int16_t(left)};
                p.ys = {197, 197, 200, 200};
                std::copy(us, us + 4, p.us.begin());
                std::copy(vs, vs + 4, p.vs.begin());
                Screen drawn = random_screen();
                Screen expected = drawn;
                f.fill(drawn.data(), p.xs.data(), p.ys.data(), us, vs, t.block.data());
                reference_textured(expected, p, t, f.keyed);
                ASSERT_TRUE(same_pixels(drawn, expected))
                    << "keyed " << f.keyed << " left " << left << " width " << width;
            }
        }
    }
}

TEST_F(FillReference, TunnelFills) {
    const Texture squares = random_texture(128, 128);
    const Texture bio = random_texture(70, 71);
    for (int i = 0; i < 300; ++i) {
        const auto shade = static_cast<uint8_t>(uniform(0, 17.99));
        Screen drawn = random_screen();
        Screen expected = drawn;
        const Polygon p = random_polygon(4, 128, 128);
        raster::fill_quad_tex_behind(drawn.data(), p.xs.data(), p.ys.data(), p.us.data(),
                                     p.vs.data(), squares.block.data(), shade);
        reference_behind(expected, p, squares, shade);
        const Polygon b = random_polygon(4, 71, 70);
        raster::fill_quad_tex_shaded(drawn.data(), b.xs.data(), b.ys.data(), b.us.data(),
                                     b.vs.data(), bio.block.data(), shade);
        reference_shaded(expected, b, bio, shade);
        ASSERT_TRUE(same_pixels(drawn, expected)) << "polygons " << i;
    }
}

// The tunnel's own use: squares of a framed texture, each smaller and turned a little against
// the one before, drawn nearest first over a cleared buffer with one hole map, so that spans
// run over holes, frame and tiles holding both, and over pixels earlier squares left free.
TEST_F(FillReference, NestedTunnelSquaresOverAFramedTexture) {
    Texture framed;
    framed.width = 128;
    framed.block = support::make_block(128, 128, [](int u, int v) {
        const bool hole = u > 21 && u < 106 && v > 21 && v < 106 && (u * 5 + v) % 41 != 0;
        return hole ? uint8_t{0} : static_cast<uint8_t>((u * 3 + v) % 16);
    });
    const raster::HoleMap holes = raster::map_holes(framed.block.data());
    for (int frame = 0; frame < 20; ++frame) {
        Screen drawn;
        Screen expected;
        for (int k = 0; k < 14; ++k) {
            const double half = (300.0 - 9 * frame) / (1 + 0.4 * k);
            const double turn = 0.07 * k * (frame % 5) + 0.3 * frame;
            const Polygon p = whole_texture_square(160 + 2 * k, 100 - k, half, turn);
            const auto shade = static_cast<uint8_t>(k / 2);
            raster::fill_quad_tex_behind(drawn.data(), p.xs.data(), p.ys.data(), p.us.data(),
                                         p.vs.data(), framed.block.data(), shade, holes);
            reference_behind(expected, p, framed, shade);
        }
        ASSERT_TRUE(same_pixels(drawn, expected)) << "frame " << frame;
    }
}

// Squares over a texture of holes with one texel other than 0, at tile corners and edges and
// inside a tile: every pixel over that texel must show it, however the groups about it are
// stepped, so a hole shortcut that reaches a texel too short shows as a missing pixel.
TEST_F(FillReference, TunnelFillBesideALoneTexel) {
    for (const auto& [u0, v0] : {std::pair{64, 64}, {61, 66}, {3, 120}, {127, 0}, {0, 127}}) {
        Texture lone;
        lone.width = 128;
        lone.block = support::make_block(128, 128, [u0, v0](int u, int v) {
            return u == u0 && v == v0 ? uint8_t{0x0B} : uint8_t{0};
        });
        const raster::HoleMap holes = raster::map_holes(lone.block.data());
        for (int i = 0; i < 300; ++i) {
            Screen drawn;
            Screen expected;
            // A whole-texture square, from 32 to 512 pixels across, turned anywhere.
            const double half = std::exp(uniform(2.8, 5.5));
            const double turn = uniform(0, 6.283);
            const double cx = uniform(100, 220), cy = uniform(60, 140);
            const Polygon p = whole_texture_square(cx, cy, half, turn);
            raster::fill_quad_tex_behind(drawn.data(), p.xs.data(), p.ys.data(), p.us.data(),
                                         p.vs.data(), lone.block.data(), 1, holes);
            reference_behind(expected, p, lone, 1);
            ASSERT_TRUE(same_pixels(drawn, expected))
                << "texel " << u0 << ", " << v0 << " polygon " << i;
        }
    }
}

// The row steps are the row's differences over n truncated toward zero, at the ends of the 32-bit
// range and for every span count a row can have.
TEST(FillReferenceSteps, RowStepsAreTruncatedQuotients) {
    const int32_t spans[] = {
        INT32_MIN, INT32_MIN + 1,       -65536 * 127 - 1, -3,       -1, 0, 1, 2,
        65535,     65536 * 127 + 65535, INT32_MAX - 1,    INT32_MAX};
    std::mt19937 random{7};
    std::uniform_int_distribution<int32_t> any_span(INT32_MIN, INT32_MAX);
    for (int32_t n = 1; n <= 32767; ++n) {
        for (const int32_t span : spans) {
            const raster::EdgeSide left{};
            raster::EdgeSide right{};
            right.u = span;
            right.v = any_span(random);
            const raster::TexelWalk walk = raster::row_walk(left, right, n);
            ASSERT_EQ(walk.du, span / n) << span << " / " << n;
            ASSERT_EQ(walk.dv, right.v / n) << right.v << " / " << n;
        }
    }
}

}  // namespace
