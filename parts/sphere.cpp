/*
 * Draws a turning sphere whose surface ripples, using integer arithmetic for everything done per
 * frame. Each call of sphere_frame makes two pictures: ripple_step advances a height per grid
 * cell, project_sphere turns heights into radii and vertices into screen points, and draw_sphere
 * fills the visible triangles by depth. Two height buffers swap roles between the pictures and
 * share one velocity table. Grid cell k belongs to vertex 1 + k, and the two poles, which have no
 * cell, take the mean of the nearest ring. sphere_load must run before any frame and sphere_free
 * after the last.
 */
#include "parts/sphere.h"

#include <array>
#include <cmath>
#include <cstring>

#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"
#include "raster/flat_fill.h"

namespace parts {

namespace {

constexpr int rings = 7;
constexpr int meridians = 16;
constexpr int32_t world_unit = 16384;
constexpr int32_t viewer_distance = 150 * world_unit;
constexpr uint16_t heights_bytes = ripple_cells * sizeof(int16_t);

SphereVertex ring_vertex(int m, int j) {
    const double pi = 3.141592653589793;
    // The poles are not rings, so ring 0 starts 22.5 degrees from +z and ring 6 ends 22.5 degrees
    // short of -z.
    const double t = (m + 1) * pi / 8;
    const double p = j * pi / 8;
    const double r = 100.0 * world_unit;
    return {static_cast<int32_t>(r * std::sin(t) * std::cos(p)),
            static_cast<int32_t>(r * std::sin(t) * std::sin(p)),
            static_cast<int32_t>(r * std::cos(t))};
}

uint16_t ring_index(int m, int j) {
    // Wraps j around the ring for values from -16 upwards: (0, 16) gives vertex 1 and (6, -1)
    // gives vertex 112. The face table uses both cases.
    return static_cast<uint16_t>(1 + meridians * m + (j + meridians) % meridians);
}

int16_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

int32_t wrap32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

const std::array<SphereVertex, sphere_vertex_count> sphere_vertices = [] {
    std::array<SphereVertex, sphere_vertex_count> v{};
    v[0] = {0, 0, 100 * world_unit};
    for (int m = 0; m < rings; ++m) {
        for (int j = 0; j < meridians; ++j) v[ring_index(m, j)] = ring_vertex(m, j);
    }
    v[sphere_vertex_count - 1] = {0, 0, -100 * world_unit};
    return v;
}();

// A fan of 16 triangles at each pole and 6 bands of 32 between them make 224. The last fan walks
// its ring backwards, so its triangles keep the same winding seen from outside, which draw_sphere
// needs.
const std::array<SphereFace, sphere_face_count> sphere_faces = [] {
    std::array<SphereFace, sphere_face_count> f{};
    size_t n = 0;
    for (int j = 0; j < meridians; ++j) f[n++] = {0, ring_index(0, j), ring_index(0, j + 1)};
    for (int m = 0; m < rings - 1; ++m) {
        for (int j = 0; j < meridians; ++j) {
            f[n++] = {ring_index(m, j), ring_index(m + 1, j), ring_index(m + 1, j + 1)};
            f[n++] = {ring_index(m, j), ring_index(m + 1, j + 1), ring_index(m, j + 1)};
        }
    }
    for (int j = 0; j < meridians; ++j) {
        f[n++] = {113, ring_index(rings - 1, 15 - j), ring_index(rings - 1, 14 - j)};
    }
    return f;
}();

ScreenPoint* sphere_points = nullptr;
uint8_t* cyan_ramp_palette = nullptr;
uint8_t* yellow_ramp_palette = nullptr;
int16_t* heights_a = nullptr;
int16_t* ripple_velocity = nullptr;
uint16_t tilt_angle = 0;
uint16_t spin_angle = 0;

namespace {

int16_t* heights_b = nullptr;

void fill_ramps() {
    std::memset(cyan_ramp_palette, 0, graphics::palette_size);
    std::memset(yellow_ramp_palette, 0, graphics::palette_size);
    // The index is a depth, so nearer faces are brighter. Cyan runs from (31, 63, 63) at 1 to (0,
    // 0, 32) at 127, and yellow from (63, 63, 15) to black. Entries 128 to 254 stay black in both
    // ramps.
    for (int i = 1; i <= 127; ++i) {
        uint8_t* cyan = cyan_ramp_palette + 3 * i;
        cyan[0] = static_cast<uint8_t>(31 - i / 4);
        cyan[1] = static_cast<uint8_t>(63 - i / 2);
        cyan[2] = static_cast<uint8_t>(63 - i / 4);
        uint8_t* yellow = yellow_ramp_palette + 3 * i;
        yellow[0] = static_cast<uint8_t>(63 - i / 2);
        yellow[1] = static_cast<uint8_t>(63 - i / 2);
        yellow[2] = static_cast<uint8_t>(15 - i / 8);
    }
    // Entry 255 is the colour show_frame clears to. It is black in the cyan ramp, so the
    // background changes along with the sphere.
    uint8_t* background = yellow_ramp_palette + 3 * 255;
    background[0] = 7;
    background[1] = 0;
    background[2] = 15;
}

void strike_bump() {
    // Sets cell 27 (ring 1, meridian 11) and its four neighbours to fixed heights, whatever they
    // held. It writes heights_a because that buffer is the source of the next ripple_step.
    heights_a[27] = 1023;
    for (int k : {11, 26, 28, 43}) heights_a[k] = 511;
}

void start_event(uint16_t code) {
    if (code == sphere_event::fade_in) {
        framework::begin_palette_fade(framework::white_palette, cyan_ramp_palette);
    }
    if (code == sphere_event::to_yellow) {
        framework::begin_palette_fade(cyan_ramp_palette, yellow_ramp_palette);
    }
    if (code == sphere_event::strike) strike_bump();
    if (code == sphere_event::fade_out) {
        framework::begin_palette_fade(yellow_ramp_palette, framework::violet_palette);
    }
}

void show_frame(const int16_t* source, int16_t* target) {
    const uint16_t code = framework::current_event.load()->code;
    if (code == sphere_event::fade_in || code == sphere_event::to_yellow ||
        code == sphere_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    const uint16_t ticks = framework::part_ticks.load();
    // Tilt moves at half the speed of spin and starts 32 steps, or 22.5 degrees, ahead. The mask
    // keeps both angles inside the 512-entry tables.
    tilt_angle = static_cast<uint16_t>(((ticks >> 1) + 32) & 511);
    spin_angle = static_cast<uint16_t>(ticks & 511);
    // The fill keeps the lowest colour in a pixel, so the buffer must start at the highest value,
    // 255.
    graphics::clear_buffer(framework::frame_buffer, 255);
    ripple_step(source, target);
    project_sphere(target);
    draw_sphere(framework::frame_buffer);
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

// One cell of the height field from its neighbours' mean. The count of neighbours is a constant
// of each call, so the mean takes no division instruction.
template <size_t count>
void ripple_cell(const int16_t* src, int16_t* dst, int k,
                 const std::array<int, count>& neighbours) {
    // The cell is pulled toward its neighbours' mean, with no damping. Just after a strike, cell
    // 27 holds 1023 and its neighbours 511: the difference of -512 gives -8, so the velocity drops
    // by 8, and from rest the new height is 1015. Differences smaller than 64 give no pull.
    // Heights are read only from src, so the order of cells does not matter, but src and dst must
    // be separate buffers.
    int16_t sum = 0;
    for (int n : neighbours) sum = wrap16(sum + src[k + n]);
    const auto avg = static_cast<int16_t>(sum / static_cast<int16_t>(count));
    const auto acc = static_cast<int16_t>(wrap16(avg - src[k]) / 64);
    ripple_velocity[k] = wrap16(ripple_velocity[k] + acc);
    dst[k] = wrap16(src[k] + ripple_velocity[k]);
}

int16_t radius_factor(int32_t height) {
    // Height 0 gives 256, which means a scale of 1.0; 1023 gives 402, about 1.57.
    return wrap16(static_cast<int16_t>(height) / 7 + 256);
}

// The mean height of a pole's ring, sixteen cells from `first`.
int32_t ring_mean(const int16_t* h, int first) {
    int32_t sum = 0;
    for (int j = 0; j < meridians; ++j) sum += h[first + j];
    return sum / meridians;
}

ScreenPoint project_vertex(const SphereVertex& v, int16_t r, int32_t c1, int32_t s1, int32_t c2,
                           int32_t s2) {
    // r is a factor in 256ths. The shifts by 14 below reduce coordinates to whole units, so a
    // product with a sine or cosine scaled by 16384 is back in 1/16384 units. A point 100 units to
    // the right at the sphere's centre depth lands at 100 * 80 / 150 = 53, so sx is 213. The clamp
    // on d also keeps the divisor from being zero.
    const int32_t x = wrap32(static_cast<int64_t>(v.x) * r) >> 8;
    const int32_t y = wrap32(static_cast<int64_t>(v.y) * r) >> 8;
    const int32_t z = wrap32(static_cast<int64_t>(v.z) * r) >> 8;
    const int32_t y1 = (y >> 14) * c1 + (z >> 14) * s1;
    const int32_t z1 = (z >> 14) * c1 - (y >> 14) * s1;
    const int32_t x2 = (x >> 14) * c2 - (z1 >> 14) * s2;
    const int32_t z2 = (z1 >> 14) * c2 + (x >> 14) * s2;
    int32_t d = z2 + viewer_distance;
    if (d < 1) d = 1;  // a point at or behind the eye is pushed just in front of it
    return {wrap16(wrap32(static_cast<int64_t>(x2) * 80) / d + 160),
            wrap16(100 - wrap32(static_cast<int64_t>(y1) * 80) / d), static_cast<uint8_t>(d >> 14)};
}

}  // namespace

void sphere_run() {
    sphere_load();
    framework::run_part(sphere_script, sphere_frame);
    sphere_free();
}

void sphere_load() {
    sphere_points =
        static_cast<ScreenPoint*>(platform::dos_alloc(sphere_vertex_count * sizeof(ScreenPoint)));
    cyan_ramp_palette = static_cast<uint8_t*>(platform::dos_alloc(graphics::palette_size));
    yellow_ramp_palette = static_cast<uint8_t*>(platform::dos_alloc(graphics::palette_size));
    tilt_angle = 0;
    spin_angle = 0;
    fill_ramps();
    heights_a = static_cast<int16_t*>(platform::dos_alloc(heights_bytes));
    heights_b = static_cast<int16_t*>(platform::dos_alloc(heights_bytes));
    ripple_velocity = static_cast<int16_t*>(platform::dos_alloc(heights_bytes));
    // Heights and velocities must start at zero. The four corner cells keep this value in both
    // buffers for the whole part, since neither the strike nor ripple_step writes them.
    std::memset(heights_a, 0, heights_bytes);
    std::memset(heights_b, 0, heights_bytes);
    std::memset(ripple_velocity, 0, heights_bytes);
    music::wait_music_sync();
    graphics::set_palette(framework::white_palette);
}

void sphere_frame() {
    if (framework::event_changed.load() != 0) {
        // The flag is cleared before the code is read, so a change flagged after this point is
        // still handled on the next call.
        framework::event_changed.store(0);
        start_event(framework::current_event.load()->code);
    }
    show_frame(heights_a, heights_b);
    // The second step writes back into heights_a, so the newest state is there whenever a strike
    // arrives.
    show_frame(heights_b, heights_a);
}

void sphere_free() {
    graphics::set_palette(framework::violet_palette);
    platform::dos_free(ripple_velocity);
    platform::dos_free(heights_b);
    platform::dos_free(heights_a);
    platform::dos_free(cyan_ramp_palette);
    platform::dos_free(yellow_ramp_palette);
    platform::dos_free(sphere_points);
    ripple_velocity = heights_b = heights_a = nullptr;
    cyan_ramp_palette = yellow_ramp_palette = nullptr;
    sphere_points = nullptr;
}

void ripple_step(const int16_t* source, int16_t* target) {
    using Three = std::array<int, 3>;
    using Four = std::array<int, 4>;
    for (int k = 1; k <= 14; ++k) ripple_cell(source, target, k, Three{-1, 1, 16});
    for (int k = 97; k <= 110; ++k) ripple_cell(source, target, k, Three{-1, 1, -16});
    for (int m = 1; m <= 5; ++m) {
        const int row = 16 * m;
        // The first and last cells of a row are neighbours around the ring, hence the offsets 15
        // and -15.
        ripple_cell(source, target, row, Four{1, 15, -16, 16});
        ripple_cell(source, target, row + 15, Four{-1, -15, -16, 16});
        for (int k = row + 1; k <= row + 14; ++k) {
            ripple_cell(source, target, k, Four{-1, 1, -16, 16});
        }
    }
}

void project_sphere(const int16_t* heights) {
    const int32_t c1 = framework::cos_fixed[tilt_angle];
    const int32_t s1 = framework::sin_fixed[tilt_angle];
    const int32_t c2 = framework::cos_fixed[spin_angle];
    const int32_t s2 = framework::sin_fixed[spin_angle];
    sphere_points[0] =
        project_vertex(sphere_vertices[0], radius_factor(ring_mean(heights, 0)), c1, s1, c2, s2);
    for (size_t k = 0; k < ripple_cells; ++k) {
        sphere_points[1 + k] =
            project_vertex(sphere_vertices[1 + k], radius_factor(heights[k]), c1, s1, c2, s2);
    }
    sphere_points[113] =
        project_vertex(sphere_vertices[113], radius_factor(ring_mean(heights, 96)), c1, s1, c2, s2);
}

void draw_sphere(uint8_t* buffer) {
    for (const SphereFace& face : sphere_faces) {
        const ScreenPoint& p0 = sphere_points[face.a];
        const ScreenPoint& p1 = sphere_points[face.b];
        const ScreenPoint& p2 = sphere_points[face.c];
        const int64_t cross =
            int64_t{p1.sx - p0.sx} * (p2.sy - p0.sy) - int64_t{p1.sy - p0.sy} * (p2.sx - p0.sx);
        // Zero is not skipped, so edge-on triangles still reach the fill.
        if (cross < 0) continue;  // looks away
        const auto colour = static_cast<uint8_t>((p0.depth + p1.depth + p2.depth) / 3);
        const int16_t xs[3] = {p0.sx, p1.sx, p2.sx};
        const int16_t ys[3] = {p0.sy, p1.sy, p2.sy};
        raster::fill_triangle_min(buffer, xs, ys, colour);
    }
}

}  // namespace parts
