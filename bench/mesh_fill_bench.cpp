// The fills on meshes of many small polygons, as the solids, the cage and the sphere draw them:
// most rows there are shorter than 32 pixels, so the work per row weighs as much as the pixels.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/flat_fill.h"
#include "raster/textured_fill.h"

namespace {

struct Quad {
    std::array<int16_t, 4> xs, ys;
};

// A grid of turned squares, 8 to 64 pixels across, some of them reaching past the screen's edges.
std::vector<Quad> quad_mesh() {
    std::vector<Quad> quads;
    for (int k = 0; k < 48; ++k) {
        const double half = 4 + (k * 7) % 29;
        const double angle = k * 0.37;
        const double cx = -10 + (k * 53) % 340;
        const double cy = -10 + (k * 31) % 220;
        Quad q{};
        for (size_t c = 0; c < 4; ++c) {
            const double a = angle + double(c) * M_PI / 2;
            q.xs[c] = static_cast<int16_t>(std::lround(cx + half * std::cos(a)));
            q.ys[c] = static_cast<int16_t>(std::lround(cy + half * std::sin(a)));
        }
        quads.push_back(q);
    }
    return quads;
}

// A 160 x 160 picture block with a third of its texels 0, in patches.
std::vector<uint8_t> patched_block() {
    constexpr int side = 160;
    std::vector<uint8_t> block(4 + side * side);
    block[0] = block[2] = side;
    for (int v = 0; v < side; ++v) {
        for (int u = 0; u < side; ++u) {
            const bool hole = (u / 9 + v / 13) % 3 == 0;
            block[size_t(4 + v * side + u)] =
                hole ? 0 : static_cast<uint8_t>(1 + (u + 3 * v) % 250);
        }
    }
    return block;
}

template <auto fill>
void textured_mesh(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 9);
    const auto texture = patched_block();
    const auto quads = quad_mesh();
    constexpr int16_t us[4] = {0, 159, 159, 0};
    constexpr int16_t vs[4] = {0, 0, 159, 159};
    for (auto _ : state) {
        for (const Quad& q : quads)
            fill(screen.data(), q.xs.data(), q.ys.data(), us, vs, texture.data());
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(textured_mesh<raster::fill_quad_tex_keyed>)->Name("fill_quad_tex_keyed_mesh");
BENCHMARK(textured_mesh<raster::fill_quad_tex>)->Name("fill_quad_tex_mesh");

// The squares' upper halves as triangles, as the sphere draws its faces.
void fill_triangle_min_mesh(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 255);
    const auto quads = quad_mesh();
    uint8_t colour = 200;
    for (auto _ : state) {
        for (const Quad& q : quads) {
            raster::fill_triangle_min(screen.data(), q.xs.data(), q.ys.data(), colour);
            raster::fill_triangle_min(screen.data(), q.xs.data() + 1, q.ys.data() + 1, colour);
        }
        colour = static_cast<uint8_t>(colour == 1 ? 200 : colour - 1);  // keeps the stores going
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(fill_triangle_min_mesh);

}  // namespace
