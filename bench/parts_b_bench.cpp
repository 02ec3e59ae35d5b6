// One frame of the spiral, the three textured solids and the cage, and one step of a credit
// roll: the drawing work of each frame, without the tick waits and the DAC writes.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "parts/cage.h"
#include "parts/ending.h"
#include "parts/object_transform.h"
#include "parts/spiral.h"
#include "parts/textured_solids.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using parts_test::make_block;

// A texture with holes of colour 0 in a checker of 8-pixel squares.
std::vector<uint8_t> holed(uint16_t height, uint16_t width, uint8_t colour) {
    // Squares where u / 8 + v / 8 is even come out as holes: texel (0, 0) gives 0, (8, 0) gives
    // `colour`, and (8, 8) gives 0 again.
    return make_block(height, width, [colour](int u, int v) {
        return static_cast<uint8_t>(((u / 8 + v / 8) % 2) * colour);
    });
}

graphics::PictureBlock* block(std::vector<uint8_t>& bytes) {
    // The result points into the vector's own storage, with no copy, so the vector must outlive
    // every use of the pointer and must not be resized meanwhile.
    return reinterpret_cast<graphics::PictureBlock*>(bytes.data());
}

// The background, the turned mesh with both passes, and the copy to the screen.
void textured_object_frame(benchmark::State& state, const parts::QuadMesh& mesh,
                           std::array<parts::Axis, 3> axes, std::array<uint16_t, 3> rates,
                           uint16_t turn_count, float y_scale, uint16_t tex_height,
                           uint16_t tex_width) {
    support::AngleTables tables;
    auto front = holed(tex_height, tex_width, 40);
    auto back = holed(tex_height, tex_width, 80);
    auto background = make_block(200, 320, [](int x, int y) { return uint8_t((x + y) % 32 + 1); });
    // One slot per mesh vertex. `screen_tables` only borrows these two arrays, so they have to
    // stay in place for the whole loop.
    std::vector<int16_t> xs(mesh.vertex_count), ys(mesh.vertex_count);
    parts::ScreenTables screen_tables = {xs.data(), ys.data()};
    std::vector<uint8_t> screen(64000), video(64000);
    uint16_t t = 0;
    for (auto _ : state) {
        // The background is 200 rows of 320, which is all 64000 bytes of `screen`, so no separate
        // clear is made before it.
        graphics::put_block(screen.data(), 0, 0, block(background));
        std::array<parts::Turn, 3> turns{};
        for (uint16_t i = 0; i < turn_count; ++i) {
            // The product is computed as an int and cut to 16 bits, so angles wrap instead of
            // growing: rate 4 at t = 16387 gives 65548, which becomes 12. `turn_count` must not
            // exceed 3, the size of `turns`, `axes` and `rates`.
            turns[i] = parts::make_turn(axes[i], static_cast<uint16_t>(rates[i] * t));
        }
        // This has to come before the draw, which takes its vertex positions from the same
        // `screen_tables`.
        parts::transform_mesh(mesh.vertices, mesh.vertex_count, y_scale, turns.data(), turn_count,
                              screen_tables);
        parts::draw_quad_mesh(screen.data(), mesh, screen_tables, block(front), block(back));
        graphics::copy_buffer(screen.data(), video.data());
        t = static_cast<uint16_t>(t + 7);
        benchmark::DoNotOptimize(video.data());
    }
}

void spiral_frame_work(benchmark::State& state) {
    // Axes and rates pair up by position: at t = 7 the turns are 28 about y, 14 about x and 7
    // about z.
    textured_object_frame(state, parts::band_mesh_10,
                          {parts::Axis::y, parts::Axis::x, parts::Axis::z}, {4, 2, 1}, 3, 4.0f, 160,
                          160);
}
BENCHMARK(spiral_frame_work);

void cube_frame_work(benchmark::State& state) {
    const parts::SolidPart& p = parts::cube_part;
    // Mesh, axes, rates and turn count come from the part itself, so a change there changes what
    // is measured. The scale and the texture size, height 192 before width 256, are set here.
    textured_object_frame(state, *p.mesh, p.axes, p.rates, p.turn_count, 1.0f, 192, 256);
}
BENCHMARK(cube_frame_work);

void tube_frame_work(benchmark::State& state) {
    const parts::SolidPart& p = parts::tube_part;
    textured_object_frame(state, *p.mesh, p.axes, p.rates, p.turn_count, 1.0f, 160, 160);
}
BENCHMARK(tube_frame_work);

void block_frame_work(benchmark::State& state) {
    const parts::SolidPart& p = parts::block_part;
    textured_object_frame(state, *p.mesh, p.axes, p.rates, p.turn_count, 1.0f, 192, 256);
}
BENCHMARK(block_frame_work);

// All twenty faces and the creature: the cage at its fullest.
void cage_frame_work(benchmark::State& state) {
    support::AngleTables tables;
    // Wall texels run from 1 to 64 and are never 0, so unlike the bars this texture has no holes.
    auto walls = make_block(150, 160, [](int u, int v) { return uint8_t((u + v) % 64 + 1); });
    auto bars = holed(150, 160, 90);
    std::array<std::vector<uint8_t>, 4> frames;
    for (size_t k = 0; k < 4; ++k) {
        frames[k] = holed(70, 71, static_cast<uint8_t>(100 + k));
        // The global keeps a pointer into `frames[k]`, so the pointer is taken only once that slot
        // holds its final vector.
        parts::creature_frames[k] = block(frames[k]);
    }
    parts::walls_texture = block(walls);
    parts::bars_texture = block(bars);
    std::vector<int16_t> xs(parts::cage_vertex_count), ys(parts::cage_vertex_count);
    // `draw_cage` is passed nothing but the screen buffer, so the vertex tables, textures and face
    // count are put in the `parts` globals before the loop starts.
    parts::cage_screen = {xs.data(), ys.data()};
    parts::face_count = parts::cage_face_count;
    std::vector<uint8_t> screen(64000), video(64000);
    uint16_t t = 0;
    for (auto _ : state) {
        graphics::clear_buffer(screen.data(), 0);
        const std::array<parts::Turn, 2> turns = {
            parts::make_turn(parts::Axis::x, static_cast<uint16_t>(2 * t)),
            parts::make_turn(parts::Axis::z, t)};
        parts::transform_mesh(parts::cage_vertices.data(), parts::cage_vertex_count, 1.0f,
                              turns.data(), 2, parts::cage_screen);
        parts::draw_cage(screen.data());
        graphics::copy_buffer(screen.data(), video.data());
        t = static_cast<uint16_t>(t + 7);
        benchmark::DoNotOptimize(video.data());
    }
    // The vectors behind these globals die when the function returns, so the pointers are cleared
    // rather than left dangling for whatever runs next.
    parts::creature_frames = {};
    parts::walls_texture = nullptr;
    parts::bars_texture = nullptr;
    parts::cage_screen = {};
}
BENCHMARK(cage_frame_work);

// One step of the first roll: the shifted text layer, the picture over it, the window shown.
void roll_step_work(benchmark::State& state) {
    std::vector<uint8_t> text(64000, 0), compose(64000, 0);
    auto picture = holed(200, 160, 30);
    framework::frame_buffer = text.data();
    parts::compose_buffer = compose.data();
    // Both entries share one 200 by 160 picture.
    parts::ending_pictures = {block(picture), block(picture)};
    for (auto _ : state) {
        parts::scroll_text_layer(parts::Roll::first);
        parts::put_roll_picture(parts::Roll::first);
        parts::show_roll_window();
        // The window is shown without a target argument, so video memory is what gets marked as
        // used here, not a local buffer as in the other benchmarks.
        benchmark::DoNotOptimize(graphics::video_memory());
    }
    // As with the cage, these globals point into local vectors and must not outlast them.
    framework::frame_buffer = nullptr;
    parts::compose_buffer = nullptr;
    parts::ending_pictures = {};
}
BENCHMARK(roll_step_work);

}  // namespace
