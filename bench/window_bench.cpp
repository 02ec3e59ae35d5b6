// The window's own cost without a graphics card: one retrace's picture put on a window surface.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>

#include "host/surface_scaler.h"
#include "platform/machine.h"

namespace {

platform::StoredFrame busy_frame() {
    platform::StoredFrame frame;
    frame.mode = 0x13;
    frame.max_scan_line = 1;
    uint32_t seed = 1;
    for (uint8_t& pixel : frame.pixels) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<uint8_t>(seed >> 16);
    }
    for (size_t i = 0; i < frame.dac.size(); ++i) frame.dac[i] = static_cast<uint8_t>(i % 64);
    return frame;
}

// A whole new picture (every row changed) onto a window surface of the given size.
void window_picture(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    platform::StoredFrame frame = busy_frame();
    const SDL_Rect target{0, 0, w, h};
    host::SurfaceScaler scaler;
    for (auto _ : state) {
        frame.dac[0] ^= 1;
        benchmark::DoNotOptimize(scaler.draw(frame.view(), surface, target));
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(surface);
}
BENCHMARK(window_picture)->Args({640, 480})->Args({960, 720})->Args({1280, 960});

}  // namespace
