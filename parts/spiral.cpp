/*
 * Runs the part in which a textured band turns on three axes and later bounces in height.
 * spiral_frame handles a new event, steps a running fade, paints the background, then transforms
 * and draws the band and copies the picture out. The turns follow the tick counter, while the
 * spring moves once per drawn frame, so only the spring depends on the frame rate.
 */
#include "parts/spiral.h"

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"

namespace parts {

float spring_height = 4.0f;
float spring_speed = 0.0f;
uint16_t spring_on = 0;

namespace {

TexturedObject spiral_object;

}  // namespace

void spiral_run() {
    spiral_load();
    framework::run_part(spiral_script, spiral_frame);
    spiral_free();
}

void spiral_load() {
    archive::load_resource(&spiral_object.front_texture, "SPIRAL1.KVG");
    archive::load_resource(&spiral_object.back_texture, "SPIRAL2.KVG");
    archive::load_resource(&spiral_object.background, "GREETZ1.KVG");
    spiral_object.screen = allocate_screen_tables(band_vertex_count);
    // White is also the palette the first fade starts from, so the fade begins without a jump.
    graphics::set_palette(framework::white_palette);
    // These outlive a run, so resetting them makes a second run start like the first.
    spring_speed = 0.0f;
    spring_height = 4.0f;
    spring_on = 0;
    music::wait_music_sync();
}

void spiral_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        const uint16_t code = framework::current_event.load()->code;
        if (code == spiral_event::fade_in) {
            framework::begin_palette_fade(framework::white_palette, framework::child_palette);
        }
        // Nothing clears this before the next load, so the swing goes on through the fade to
        // black.
        if (code == spiral_event::spring) spring_on = 1;
        if (code == spiral_event::fade_out) {
            framework::begin_palette_fade(framework::child_palette, framework::black_palette);
        }
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == spiral_event::fade_in || code == spiral_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    graphics::put_block(framework::frame_buffer, 0, 0, spiral_object.background);
    const uint16_t t = framework::part_ticks.load();
    if (spring_on != 0) update_spring();
    // A full turn takes 128 ticks about y, 256 about x and 512 about z.
    const std::array<Turn, 3> turns = {make_turn(Axis::y, static_cast<uint16_t>(4 * t)),
                                       make_turn(Axis::x, static_cast<uint16_t>(2 * t)),
                                       make_turn(Axis::z, t)};
    transform_mesh(band_vertices_10.data(), band_vertex_count, spring_height, turns.data(),
                   static_cast<uint16_t>(turns.size()), spiral_object.screen);
    draw_quad_mesh(framework::frame_buffer, band_mesh_10, spiral_object.screen,
                   spiral_object.front_texture, spiral_object.back_texture);
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void spiral_free() {
    graphics::set_palette(framework::black_palette);
    platform::dos_free(spiral_object.front_texture);
    platform::dos_free(spiral_object.back_texture);
    free_screen_tables(spiral_object.screen);
    platform::dos_free(spiral_object.background);
    spiral_object = {};
}

void update_spring() {
    // The speed changes first and the height uses the new speed, which keeps the swing from
    // growing. From 4.0 the speed becomes -0.125 and the height 3.875, then -0.234375 and
    // 3.640625. The height swings between about 2 and 4, once in some 18 frames.
    spring_speed = spring_speed + (3.0f - spring_height) / 8.0f;
    spring_height = spring_height + spring_speed;
}

}  // namespace parts
