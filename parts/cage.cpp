/*
 * Shows a turning cage of up to 20 textured triangles with a spinning, animated picture inside it.
 * cage_run loads the pictures and resets the state, hands cage_frame to the framework together
 * with the script, then frees what was loaded. Each frame takes up a new script event, transforms
 * the mesh into cage_screen and draws from back to front: far walls, creature, near bars. Nothing
 * else decides what covers what, so that order must stay.
 */
#include "parts/cage.h"

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "platform/pc.h"
#include "raster/textured_fill.h"

namespace parts {

// The corners of a nearly regular icosahedron, its edges 30 or about 30.8 long. cage_faces refers
// to them by position, so their order is fixed.
const std::array<Vertex, cage_vertex_count> cage_vertices = {{
    {0, -15, -25},
    {0, 15, -25},
    {25, 0, -15},
    {-25, 0, -15},
    {15, -25, 0},
    {-15, -25, 0},
    {15, 25, 0},
    {-15, 25, 0},
    {25, 0, 15},
    {-25, 0, 15},
    {0, -15, 25},
    {0, 15, 25},
}};

namespace {

// The order of the corners decides which side of a face counts as its front. Faces leave from the
// end of the list, so {10, 11, 9} is the first to go.
const std::array<TriFace, cage_face_count> cage_faces = {{
    {{1, 6, 2}},  {{6, 8, 2}},  {{11, 8, 6}}, {{10, 8, 11}}, {{4, 8, 10}},
    {{2, 8, 4}},  {{2, 0, 1}},  {{4, 0, 2}},  {{5, 0, 4}},   {{3, 0, 5}},
    {{1, 0, 3}},  {{1, 7, 6}},  {{3, 7, 1}},  {{9, 7, 3}},   {{11, 7, 9}},
    {{6, 7, 11}}, {{10, 9, 5}}, {{4, 10, 5}}, {{5, 9, 3}},   {{10, 11, 9}},
}};

const std::array<int16_t, 3> cage_u = {0, 80, 159};  // the same triangle of a 160 x 150 texture
const std::array<int16_t, 3> cage_v = {149, 0, 149};
const std::array<int16_t, 4> creature_u = {0, 70, 70, 0};
const std::array<int16_t, 4> creature_v = {0, 0, 69, 69};

}  // namespace

graphics::PictureBlock* bars_texture = nullptr;
graphics::PictureBlock* walls_texture = nullptr;
std::array<graphics::PictureBlock*, 4> creature_frames{};
ScreenTables cage_screen;

int16_t face_count = 20;
int16_t creature_size = 75;
int16_t creature_x = 160;
int16_t creature_y = 100;
uint8_t creature_angle = 0;
uint8_t creature_frame = 0;

namespace {

uint16_t growing = 0;
uint16_t grow_start = 0;

bool face_is_front(uint16_t f) {
    const auto& c = cage_faces[f].corners;
    return is_front_face(cage_screen.screen_x, cage_screen.screen_y, c[0], c[1], c[2]);
}

void draw_walls(uint8_t* buffer, const std::array<bool, cage_face_count>& front) {
    const std::array<int16_t, 3> v_reversed = {cage_v[2], cage_v[1], cage_v[0]};
    for (uint16_t f = 0; f < face_count; ++f) {
        if (front[f]) continue;
        const auto& c = cage_faces[f].corners;
        // The corners are passed last to first, which gives a far face the winding of a near one.
        // cage_u keeps its order, so corner 2 gets u = 0 here but 159 in draw_bars.
        const std::array<int16_t, 3> xs = {cage_screen.screen_x[c[2]], cage_screen.screen_x[c[1]],
                                           cage_screen.screen_x[c[0]]};
        const std::array<int16_t, 3> ys = {cage_screen.screen_y[c[2]], cage_screen.screen_y[c[1]],
                                           cage_screen.screen_y[c[0]]};
        raster::fill_triangle_tex(buffer, xs.data(), ys.data(), cage_u.data(), v_reversed.data(),
                                  walls_texture);
    }
}

void draw_creature(uint8_t* buffer) {
    const auto h = static_cast<int16_t>(creature_size / 2);
    const double co = framework::cos_table[creature_angle];
    const double si = framework::sin_table[creature_angle];
    const std::array<int16_t, 4> cx = {static_cast<int16_t>(-h), h, h, static_cast<int16_t>(-h)};
    const std::array<int16_t, 4> cy = {static_cast<int16_t>(-h), static_cast<int16_t>(-h), h, h};
    std::array<int16_t, 4> xs{}, ys{};
    for (size_t k = 0; k < 4; ++k) {
        const double x = cx[k];
        const double y = cy[k];
        // Here the offset is cut to an integer before the centre is added; below, the whole sum is
        // cut. An offset of -30.6 gives 160 - 30 = 130 in x, but 100 - 30.6 = 69.4, cut to 69, in
        // y.
        xs[k] = static_cast<int16_t>(creature_x + static_cast<int16_t>(x * co + y * si));
        ys[k] = static_cast<int16_t>(creature_y - x * si + y * co);
    }
    // creature_frame runs from 0 to 7, so each of the four pictures stays for two drawn frames.
    raster::fill_quad_tex_keyed(buffer, xs.data(), ys.data(), creature_u.data(), creature_v.data(),
                                creature_frames[creature_frame / 2]);
}

void draw_bars(uint8_t* buffer, const std::array<bool, cage_face_count>& front) {
    for (uint16_t f = 0; f < face_count; ++f) {
        if (!front[f]) continue;
        const auto& c = cage_faces[f].corners;
        const std::array<int16_t, 3> xs = {cage_screen.screen_x[c[0]], cage_screen.screen_x[c[1]],
                                           cage_screen.screen_x[c[2]]};
        const std::array<int16_t, 3> ys = {cage_screen.screen_y[c[0]], cage_screen.screen_y[c[1]],
                                           cage_screen.screen_y[c[2]]};
        raster::fill_triangle_tex_keyed(buffer, xs.data(), ys.data(), cage_u.data(), cage_v.data(),
                                        bars_texture);
    }
}

}  // namespace

void cage_run() {
    cage_load();
    framework::run_part(cage_script, cage_frame);
    cage_free();
}

void cage_load() {
    archive::load_resource(&bars_texture, "JAIL1.KVG");
    archive::load_resource(&walls_texture, "JAIL2.KVG");
    archive::load_resource(&creature_frames[0], "BIO1.KVG");
    archive::load_resource(&creature_frames[1], "BIO2.KVG");
    archive::load_resource(&creature_frames[2], "BIO3.KVG");
    archive::load_resource(&creature_frames[3], "BIO4.KVG");
    cage_screen = allocate_screen_tables(cage_vertex_count);
    graphics::set_palette(framework::black_palette);
    // These globals outlive a run and are changed by it, so each load puts them back to a whole
    // cage and a small, centred creature.
    face_count = cage_face_count;
    creature_size = 75;
    creature_x = 160;
    creature_y = 100;
    creature_angle = 0;
    creature_frame = 0;
    growing = 0;
    grow_start = 0;
}

void cage_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        const uint16_t code = framework::current_event.load()->code;
        if (code == cage_event::fade_in) {
            framework::begin_palette_fade(framework::black_palette, framework::child_palette);
        }
        // One face per event: outside the event_changed test this would take a face away in every
        // frame.
        if (code == cage_event::drop_face) --face_count;
        if (code == cage_event::grow) {
            growing = 1;
            grow_start = framework::part_ticks.load();
        }
        if (code == cage_event::fade_out) {
            framework::begin_palette_fade(framework::child_palette, framework::black_palette);
        }
    }
    // A fade needs a step in every frame of its event, not just the first, so this stands outside
    // the test above.
    const uint16_t code = framework::current_event.load()->code;
    if (code == cage_event::fade_in || code == cage_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    graphics::clear_buffer(framework::frame_buffer, 0);
    // One reading serves both turns and the growth, so they agree within a frame. They follow the
    // clock, while the creature's spin in draw_cage goes by frames drawn.
    const uint16_t t = framework::part_ticks.load();
    const std::array<Turn, 2> turns = {make_turn(Axis::x, static_cast<uint16_t>(2 * t)),
                                       make_turn(Axis::z, t)};
    transform_mesh(cage_vertices.data(), cage_vertex_count, 1.0f, turns.data(),
                   static_cast<uint16_t>(turns.size()), cage_screen);
    if (growing != 0) {
        // The cast keeps the difference right when the tick count wraps: 5 - 65530 becomes 11.
        // After 40 ticks the centre is at 60 and the size is 115.
        const auto d = static_cast<int16_t>(t - grow_start);
        creature_y = static_cast<int16_t>(100 - d);
        creature_size = static_cast<int16_t>(75 + d);
    }
    draw_cage(framework::frame_buffer);
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void cage_free() {
    graphics::set_palette(framework::black_palette);
    for (auto*& frame : creature_frames) {
        platform::dos_free(frame);
        frame = nullptr;
    }
    platform::dos_free(walls_texture);
    platform::dos_free(bars_texture);
    walls_texture = nullptr;
    bars_texture = nullptr;
    free_screen_tables(cage_screen);
}

void draw_cage(uint8_t* buffer) {
    std::array<bool, cage_face_count> front{};
    // Both passes use this one set of answers, so each remaining face is drawn once, as wall or as
    // bar. transform_mesh must have filled cage_screen before.
    for (uint16_t f = 0; f < face_count; ++f) front[f] = face_is_front(f);
    draw_walls(buffer, front);
    creature_frame = creature_frame == 7 ? 0 : static_cast<uint8_t>(creature_frame + 1);
    // The byte wraps from 254 to 0, so the angle is back at its start after 128 frames.
    creature_angle = static_cast<uint8_t>(creature_angle + 2);
    draw_creature(buffer);
    draw_bars(buffer, front);
}

}  // namespace parts
