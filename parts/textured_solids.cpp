/*
 * Runs three parts, cube, tube and block, with one set of load, frame and free routines. Each part
 * is a constant record of picture names, mesh, turns and script. solid_load remembers the chosen
 * record in active_solid, and solid_frame reads it there on each call, so loading must come first.
 */
#include "parts/textured_solids.h"

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"

namespace parts {

// The turn count is 2, so the third axis and its rate of 0 are not used. A full turn takes 256
// ticks about y and 512 about x.
const SolidPart cube_part = {
    "CUBE1.KVG", "CUBE2.KVG", "GREETZ2.KVG", &cube_mesh, {Axis::y, Axis::x, Axis::z},
    {2, 1, 0},   2,           cube_script,
};
const SolidPart tube_part = {
    "TUBE1.KVG", "TUBE2.KVG", "GREETZ3.KVG", &band_mesh_40, {Axis::y, Axis::x, Axis::z},
    {2, 2, 1},   3,           tube_script,
};
const SolidPart block_part = {
    "BLOCK1.KVG",
    "BLOCK2.KVG",
    "GREETZ4.KVG",
    &cube_mesh,
    {Axis::y, Axis::x, Axis::z},
    {2, 1, 0},
    2,
    block_script,
};

namespace {

// Points at the caller's record without copying it, so the record must outlive the run; the three
// above last as long as the program.
const SolidPart* active_solid = nullptr;  // the part whose frames are being drawn
TexturedObject solid_object;

void run_solid(const SolidPart& part) {
    solid_load(part);
    framework::run_part(part.script, solid_frame);
    solid_free();
}

}  // namespace

void cube_run() {
    run_solid(cube_part);
}

void tube_run() {
    run_solid(tube_part);
}

void block_run() {
    run_solid(block_part);
}

void solid_load(const SolidPart& part) {
    active_solid = &part;
    archive::load_resource(&solid_object.front_texture, part.front_name);
    archive::load_resource(&solid_object.back_texture, part.back_name);
    archive::load_resource(&solid_object.background, part.background_name);
    // Sized from the part's own mesh: 8 entries per table for the cube, 32 for the band.
    solid_object.screen = allocate_screen_tables(part.mesh->vertex_count);
    graphics::set_palette(framework::black_palette);
    music::wait_music_sync();
}

void solid_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        const uint16_t code = framework::current_event.load()->code;
        if (code == solid_event::fade_in) {
            framework::begin_palette_fade(framework::black_palette, framework::child_palette);
        }
        if (code == solid_event::fade_out) {
            framework::begin_palette_fade(framework::child_palette, framework::black_palette);
        }
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == solid_event::fade_in || code == solid_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    // Painted first in every frame, so it also removes the solid drawn in the frame before.
    graphics::put_block(framework::frame_buffer, 0, 0, solid_object.background);
    const SolidPart& part = *active_solid;
    const uint16_t t = framework::part_ticks.load();
    // Room for three turns, so a record's turn_count must not exceed 3.
    std::array<Turn, 3> turns{};
    for (uint16_t i = 0; i < part.turn_count; ++i) {
        turns[i] = make_turn(part.axes[i], static_cast<uint16_t>(part.rates[i] * t));
    }
    transform_mesh(part.mesh->vertices, part.mesh->vertex_count, 1.0f, turns.data(),
                   part.turn_count, solid_object.screen);
    draw_quad_mesh(framework::frame_buffer, *part.mesh, solid_object.screen,
                   solid_object.front_texture, solid_object.back_texture);
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void solid_free() {
    // The screen goes black before the pictures are released, matching the end of the fade-out.
    graphics::set_palette(framework::black_palette);
    platform::dos_free(solid_object.front_texture);
    platform::dos_free(solid_object.back_texture);
    platform::dos_free(solid_object.background);
    free_screen_tables(solid_object.screen);
    // Clears the picture pointers, which dos_free received by value or reference alike, so the
    // next load starts from an empty object.
    solid_object = {};
}

}  // namespace parts
