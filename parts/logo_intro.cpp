/*
 * Plays ripples over a series of logos by stepping a height field from water_a to water_b and
 * back, so that the newest heights are in water_a again after each frame. Both steps share
 * water_velocity. Script events change what the steps work on: the pair of logos, calm_mode, the
 * fields or the palette fade. logo_intro_load has to come before the first frame, which uses its
 * buffers, and logo_intro_free after the last.
 */
#include "parts/logo_intro.h"

#include <cstring>

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "parts/flame_title.h"
#include "parts/water_kernels.h"
#include "platform/pc.h"

namespace parts {

uint8_t* intro_palette = nullptr;
int16_t* water_a = nullptr;
int16_t* water_b = nullptr;
const graphics::PictureBlock* current_logo = nullptr;
const graphics::PictureBlock* next_logo = nullptr;

namespace {

graphics::PictureBlock* intro_logos[4] = {};
int16_t* water_velocity = nullptr;
uint16_t calm_mode = 0;

// The order has to match the logo_ constants, which index intro_logos.
const char* const logo_names[4] = {"VORELIN.KVG", "AND.KVG", "QUINTARO.KVG", "PRESENT.KVG"};

void clear_fields() {
    std::memset(water_a, 0, water_field_size);
    std::memset(water_b, 0, water_field_size);
    std::memset(water_velocity, 0, water_field_size);
}

void show_logos(int current, int next) {
    current_logo = intro_logos[current];
    next_logo = intro_logos[next];
}

// Each logo is paired with the one that the script's following drops event makes current, so what
// shows through in the calm is what the new drops fall on.
void start_logo(uint16_t code) {
    switch (code) {
        case logo_intro_event::vorelin_drops:
            show_logos(logo_vorelin, logo_present);
            break;
        case logo_intro_event::and_drops:
            show_logos(logo_and, logo_vorelin);
            break;
        case logo_intro_event::quintaro_drops:
            show_logos(logo_quintaro, logo_and);
            break;
        default:
            show_logos(logo_present, logo_quintaro);
            break;
    }
    calm_mode = 0;
    clear_fields();
    // Comes after the clearing, which would wipe the drops, and goes into water_a because the
    // frame's first water step reads that field.
    add_drops(water_a);
}

// Steps a running fade to the event's ticks as they stand now.
void step_fade() {
    const uint16_t code = framework::current_event.load()->code;
    if (code == logo_intro_event::fade_in || code == logo_intro_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
}

void start_event(uint16_t code) {
    if (code == logo_intro_event::fade_in) {
        framework::begin_palette_fade(framework::black_palette, intro_palette);
    }
    // Relies on the four drops codes being consecutive, 101 to 104; start_logo takes whatever is
    // not one of the first three as present_drops.
    if (code >= logo_intro_event::vorelin_drops && code <= logo_intro_event::present_drops) {
        start_logo(code);
    }
    if (code == logo_intro_event::calm) calm_mode = 1;
    if (code == logo_intro_event::fade_out) {
        framework::begin_palette_fade(intro_palette, framework::black_palette);
    }
}

}  // namespace

void logo_intro_run() {
    logo_intro_load();
    framework::run_part(logo_intro_script, logo_intro_frame);
    logo_intro_free();
}

void logo_intro_load() {
    for (int i = 0; i < 4; ++i) archive::load_resource(&intro_logos[i], logo_names[i]);
    archive::load_resource(&intro_palette, "INTRO.KVC");
    water_a = static_cast<int16_t*>(platform::dos_alloc(water_field_size));
    water_b = static_cast<int16_t*>(platform::dos_alloc(water_field_size));
    water_velocity = static_cast<int16_t*>(platform::dos_alloc(water_field_size));
    graphics::set_row_repeat(4);
    clear_fields();
    graphics::set_palette(framework::black_palette);
    const graphics::PictureBlock* still = intro_logos[logo_quintaro];
    const graphics::PictureBlock* behind = intro_logos[logo_and];
    uint8_t* video = graphics::video_memory();
    // Draws the first logo at rest while the palette is black, so that the fade in finds it on the
    // screen.
    water_step(water_a, water_b, water_velocity, video, still, behind, 0);
    water_step(water_b, water_a, water_velocity, video, still, behind, 0);
    // The fade_in event chooses no logos, so these serve the frames before the first drops event.
    show_logos(logo_quintaro, logo_and);
    music::wait_music_sync();
}

void logo_intro_frame() {
    if (framework::event_changed.load() != 0) {
        // Cleared before the event is read: a change arriving in between sets the flag again and
        // is handled in the next frame instead of being lost.
        framework::event_changed.store(0);
        start_event(framework::current_event.load()->code);
    }
    step_fade();
    uint8_t* video = graphics::video_memory();
    water_step(water_a, water_b, water_velocity, video, current_logo, next_logo, calm_mode);
    step_fade();  // again, a retrace later, before the second water step
    water_step(water_b, water_a, water_velocity, video, current_logo, next_logo, calm_mode);
}

void logo_intro_free() {
    // Black first, so that the last picture is not seen with the changed row height.
    graphics::set_palette(framework::black_palette);
    graphics::set_row_repeat(2);
    platform::dos_free(intro_palette);
    for (auto*& logo : intro_logos) {
        platform::dos_free(logo);
        logo = nullptr;
    }
    for (int16_t** field : {&water_a, &water_b, &water_velocity}) {
        platform::dos_free(*field);
        *field = nullptr;
    }
    intro_palette = nullptr;
    current_logo = nullptr;
    next_logo = nullptr;
}

void water_step(const int16_t* source, int16_t* destination, int16_t* velocity, uint8_t* video,
                const graphics::PictureBlock* current, const graphics::PictureBlock* next,
                uint16_t mode) {
    graphics::wait_retrace();
    water_update(source, destination, velocity, video, current, next, mode);
}

void add_drops(int16_t* heights) {
    for (int i = 0; i < 3; ++i) {
        // random_below(10) gives 0 to 9, so the stones' left columns lie in 40 to 49, 80 to 89 and
        // 120 to 129. Each stone is two cells square, so they cannot overlap.
        const int x = random_below(10) + 40 + 40 * i;
        const int y = random_below(10) + 40;
        const int k = y * water_width + x;
        for (int cell : {k, k + 1, k + water_width, k + water_width + 1}) heights[cell] = 0x3FFF;
    }
}

}  // namespace parts
