// One frame of the logo intro, flame title, sphere and warp pool: the drawing work of each
// frame routine, without its waits for the retrace or the tick and without the DAC writes.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/warp_pool.h"
#include "parts/water_kernels.h"
#include "platform/pc.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;

std::vector<uint8_t> checks(uint16_t height, uint16_t width, uint8_t colour) {
    return make_block(height, width, [colour](int x, int r) {
        return static_cast<uint8_t>(((x / 8 + r / 8) % 2) * colour);
    });
}

// Two water steps on a field that has been rippling for a while, in calm mode (damped) or not.
// Every iteration starts from the same rippling field: left alone, calm water soon rests.
void water_frame(benchmark::State& state, uint16_t mode) {
    std::vector<int16_t> a(16000, 0), b(16000, 0), velocity(16000, 0);
    std::vector<uint8_t> video(64000, 0);
    auto current = checks(100, 160, 40);
    auto next = checks(100, 160, 80);
    platform::srand(1);
    parts::add_drops(a.data());
    for (int i = 0; i < 300; ++i) {  // some two seconds of the show: the waves fill the window
        parts::water_update(a.data(), b.data(), velocity.data(), video.data(), as_block(current),
                            as_block(next), 0);
        std::swap(a, b);
    }
    const std::vector<int16_t> rippled = a, rippled_velocity = velocity;
    for (auto _ : state) {
        state.PauseTiming();
        a = rippled;
        velocity = rippled_velocity;
        state.ResumeTiming();
        parts::water_update(a.data(), b.data(), velocity.data(), video.data(), as_block(current),
                            as_block(next), mode);
        parts::water_update(b.data(), a.data(), velocity.data(), video.data(), as_block(current),
                            as_block(next), mode);
        benchmark::DoNotOptimize(video.data());
    }
}

void logo_intro_frame_work(benchmark::State& state) {
    water_frame(state, 1);
}
BENCHMARK(logo_intro_frame_work);

void logo_intro_ripple_frame_work(benchmark::State& state) {
    water_frame(state, 0);
}
BENCHMARK(logo_intro_ripple_frame_work);

void flame_title_frame_work(benchmark::State& state) {
    std::vector<uint8_t> fire(parts::fire_buffer_size, 0), screen(64000), video(64000);
    auto title = make_block(90, 200, [](int x, int r) { return uint8_t((x / 20 + r / 15) % 4); });
    parts::fire_buffer = fire.data();
    parts::title_picture = as_block(title);
    platform::srand(1);
    for (auto _ : state) {
        graphics::clear_buffer(screen.data(), 0);
        parts::draw_flame_title(screen.data());
        parts::update_fire();
        graphics::copy_buffer(screen.data(), video.data());
        benchmark::DoNotOptimize(video.data());
    }
    parts::fire_buffer = nullptr;
    parts::title_picture = nullptr;
}
BENCHMARK(flame_title_frame_work);

// One of the two frames a call shows, with the struck bump rippling.
void sphere_frame_work(benchmark::State& state) {
    support::AngleTables tables;
    std::vector<int16_t> a(112, 0), b(112, 0), velocity(112, 0);
    std::vector<parts::ScreenPoint> points(114);
    std::vector<uint8_t> screen(64000), video(64000);
    parts::ripple_velocity = velocity.data();
    parts::sphere_points = points.data();
    a[27] = 1023;
    for (size_t k : {11u, 26u, 28u, 43u}) a[k] = 511;
    uint16_t ticks = 0;
    for (auto _ : state) {
        parts::tilt_angle = static_cast<uint16_t>(((ticks >> 1) + 32) & 511);
        parts::spin_angle = static_cast<uint16_t>(ticks & 511);
        graphics::clear_buffer(screen.data(), 255);
        parts::ripple_step(a.data(), b.data());
        parts::project_sphere(b.data());
        parts::draw_sphere(screen.data());
        graphics::copy_buffer(screen.data(), video.data());
        std::swap(a, b);
        ++ticks;
        benchmark::DoNotOptimize(video.data());
    }
    parts::ripple_velocity = nullptr;
    parts::sphere_points = nullptr;
}
BENCHMARK(sphere_frame_work);

// The busiest frame: all four orbit sprites and the centre one over the pool.
void warp_pool_frame_work(benchmark::State& state) {
    support::AngleTables tables;
    auto pool = make_block(200, 320, [](int x, int r) { return uint8_t((x + r) % 128 + 1); });
    std::vector<std::vector<uint8_t>> sprites;
    for (int k = 0; k < 4; ++k) sprites.push_back(checks(30, 60, uint8_t(200 + k)));
    auto centre = checks(60, 60, 250);
    for (int k = 0; k < 4; ++k) parts::orbit_sprites[k] = as_block(sprites[size_t(k)]);
    parts::centre_sprite = as_block(centre);
    parts::orbit_points[0] = {0, -100};
    parts::orbit_points[1] = {100, 0};
    parts::orbit_points[2] = {0, 100};
    parts::orbit_points[3] = {-100, 0};
    std::vector<uint8_t> screen(64000), video(64000);
    uint16_t angle = 0;
    for (auto _ : state) {
        graphics::clear_buffer(screen.data(), 0);
        graphics::put_block(screen.data(), 0, 0, as_block(pool));
        parts::draw_orbiters(screen.data(), angle, 4);
        angle = static_cast<uint16_t>((angle + 2) % 512);
        graphics::copy_buffer(screen.data(), video.data());
        benchmark::DoNotOptimize(video.data());
    }
    for (auto*& sprite : parts::orbit_sprites) sprite = nullptr;
    parts::centre_sprite = nullptr;
}
BENCHMARK(warp_pool_frame_work);

}  // namespace
