// The fills on polygons of the sizes the parts draw, and one frame of the tunnel's drawing work
// (clear, sixteen squares nearest first, the window copy and the move), without the tick wait.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "parts/tunnel.h"
#include "raster/flat_fill.h"
#include "raster/textured_fill.h"
#include "raster/tunnel_fill.h"

namespace {

std::vector<uint8_t> pattern_block(uint16_t height, uint16_t width, int modulus) {
    std::vector<uint8_t> block(4 + size_t{height} * width);
    block[0] = static_cast<uint8_t>(height);
    block[1] = static_cast<uint8_t>(height >> 8);
    block[2] = static_cast<uint8_t>(width);
    block[3] = static_cast<uint8_t>(width >> 8);
    for (size_t i = 4; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i % size_t(modulus));
    return block;
}

// A turned 120-pixel square and the upper half of it as a triangle.
constexpr int16_t quad_xs[4] = {160, 250, 160, 70};
constexpr int16_t quad_ys[4] = {30, 100, 170, 100};
constexpr int16_t quad_us[4] = {0, 127, 127, 0};
constexpr int16_t quad_vs[4] = {0, 0, 127, 127};

void fill_triangle_min_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 255);
    uint8_t colour = 200;
    for (auto _ : state) {
        raster::fill_triangle_min(screen.data(), quad_xs, quad_ys, colour);
        colour = static_cast<uint8_t>(colour == 1 ? 200 : colour - 1);  // keeps the stores going
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(fill_triangle_min_120);

void fill_quad_flat_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 0);
    for (auto _ : state) {
        raster::fill_quad_flat(screen.data(), quad_xs, quad_ys, 7);
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(fill_quad_flat_120);

template <auto fill>
void textured_quad_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 0);
    const auto texture = pattern_block(128, 128, 7);
    for (auto _ : state) {
        fill(screen.data(), quad_xs, quad_ys, quad_us, quad_vs, texture.data());
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(textured_quad_120<raster::fill_quad_tex>)->Name("fill_quad_tex_120");
BENCHMARK(textured_quad_120<raster::fill_quad_tex_keyed>)->Name("fill_quad_tex_keyed_120");

void fill_triangle_tex_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 0);
    const auto texture = pattern_block(128, 128, 7);
    for (auto _ : state) {
        raster::fill_triangle_tex_keyed(screen.data(), quad_xs, quad_ys, quad_us, quad_vs,
                                        texture.data());
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(fill_triangle_tex_120);

// Behind on a cleared buffer (every pixel free) and on a full one (every pixel claimed).
void fill_quad_tex_behind_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, static_cast<uint8_t>(state.range(0)));
    const auto texture = pattern_block(128, 128, 16);
    for (auto _ : state) {
        raster::fill_quad_tex_behind(screen.data(), quad_xs, quad_ys, quad_us, quad_vs,
                                     texture.data(), 3);
        benchmark::DoNotOptimize(screen.data());
        if (state.range(0) == 0) std::fill(screen.begin() + 16000, screen.begin() + 48000, 0);
    }
}
BENCHMARK(fill_quad_tex_behind_120)->Arg(0)->Arg(1);

void fill_quad_tex_shaded_120(benchmark::State& state) {
    std::vector<uint8_t> screen(64000, 0);
    const auto texture = pattern_block(70, 71, 16);
    const int16_t us[4] = {0, 70, 70, 0};
    const int16_t vs[4] = {0, 0, 69, 69};
    for (auto _ : state) {
        raster::fill_quad_tex_shaded(screen.data(), quad_xs, quad_ys, us, vs, texture.data(), 9);
        benchmark::DoNotOptimize(screen.data());
    }
}
BENCHMARK(fill_quad_tex_shaded_120);

// A tunnel texture like the show's: a solid frame 22 texels wide round a hole with a notch in
// the middle of each side, a hairline of holes through the frame.
std::vector<uint8_t> framed_block() {
    std::vector<uint8_t> block = pattern_block(128, 128, 15);
    for (int v = 0; v < 128; ++v) {
        for (int u = 0; u < 128; ++u) {
            const int across = std::abs(2 * u - 127);
            const int down = std::abs(2 * v - 127);
            const bool notch = std::min(across, down) < 12 && std::max(across, down) > 64;
            const bool hole = across < 84 && down < 84 && !notch;
            const bool hairline = u == 8 || v == 8;
            uint8_t& texel = block[4 + size_t(v) * 128 + size_t(u)];
            texel = hole || hairline ? 0 : static_cast<uint8_t>(1 + (u * 3 + v) % 15);
        }
    }
    return block;
}

// The tunnel in flight, twisted, with the bio square in view: over a texture solid but for one
// texel in 16, and (/1) over the framed texture of the show.
void tunnel_frame_work(benchmark::State& state) {
    std::vector<float> sines(512), cosines(512);
    for (size_t i = 0; i < 512; ++i) {
        sines[i] = static_cast<float>(std::sin(double(i) * M_PI / 256));
        cosines[i] = static_cast<float>(std::cos(double(i) * M_PI / 256));
    }
    std::vector<uint8_t> screen(64000, 0);
    auto texture = state.range(0) == 0 ? pattern_block(128, 128, 16) : framed_block();
    std::array<std::vector<uint8_t>, 4> bios;
    std::array<parts::TunnelSquare, 16> squares{};
    framework::sin_table = sines.data();
    framework::cos_table = cosines.data();
    framework::frame_buffer = screen.data();
    parts::tunnel_texture = reinterpret_cast<graphics::PictureBlock*>(texture.data());
    for (size_t b = 0; b < 4; ++b) {
        bios[b] = pattern_block(70, 71, 15);
        parts::bio_textures[b] = reinterpret_cast<graphics::PictureBlock*>(bios[b].data());
    }
    for (size_t i = 0; i < 16; ++i) {
        squares[i] = {200, 0, 0, static_cast<int16_t>(i * 180), static_cast<uint8_t>(i * 11)};
    }
    parts::tunnel_squares = squares.data();
    parts::newest_square = 0;
    parts::bio_slot = 3;
    parts::bio_z = 300;
    for (int i = 0; i < 60; ++i) parts::move_tunnel_squares();
    for (auto _ : state) {
        graphics::clear_buffer(screen.data(), 0);
        parts::draw_tunnel_squares();
        parts::copy_tunnel_window(screen.data());
        parts::move_tunnel_squares();
        benchmark::DoNotOptimize(graphics::video_memory());
    }
    parts::tunnel_squares = nullptr;
    framework::frame_buffer = nullptr;
}
BENCHMARK(tunnel_frame_work)->Arg(0)->Arg(1);

}  // namespace
