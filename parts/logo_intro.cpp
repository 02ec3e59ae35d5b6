#include "parts/logo_intro.h"

#include <algorithm>
#include <cstring>

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "parts/flame_title.h"
#include "platform/pc.h"

namespace parts {

graphics::PictureBlock* intro_logos[4] = {};
uint8_t* intro_palette = nullptr;
int16_t* water_a = nullptr;
int16_t* water_b = nullptr;
int16_t* water_velocity = nullptr;
const graphics::PictureBlock* current_logo = nullptr;
const graphics::PictureBlock* next_logo = nullptr;
uint16_t calm_mode = 0;

const framework::EventRecord logo_intro_script[] = {
    {1, 0, 0},     {100, 0, 64},  {103, 0, 160}, {105, 0, 256}, {102, 0, 256}, {105, 0, 256},
    {101, 0, 256}, {105, 0, 256}, {104, 0, 416}, {106, 0, 64},  {2, 0, 0},
};

namespace {

constexpr uint16_t crtc_index = 0x3D4;
constexpr uint16_t four_scan_lines = 0x0309;  // register 9, maximum scan line 3
constexpr uint16_t two_scan_lines = 0x0109;

constexpr int16_t first_row = 15;
constexpr int16_t last_row = 83;
constexpr int16_t first_column = 5;
constexpr int16_t last_column = 154;

const char* const logo_names[4] = {"VORELIN.KVG", "AND.KVG", "QUINTARO.KVG", "PRESENT.KVG"};

int16_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A shift that rounds a negative result one step toward zero, as the water's means do.
int16_t quarter(int16_t value) {
    const auto shifted = static_cast<int16_t>(value >> 2);
    return shifted < 0 ? static_cast<int16_t>(shifted + 1) : shifted;
}

void clear_fields() {
    std::memset(water_a, 0, water_field_size);
    std::memset(water_b, 0, water_field_size);
    std::memset(water_velocity, 0, water_field_size);
}

// The logo byte under a displaced cell. Rows past the logo's edge read its nearest row.
uint8_t logo_colour(const graphics::PictureBlock* logo, int row, int x) {
    row = std::clamp(row, 0, std::max(logo->height - 1, 0));
    return graphics::block_pixels(logo)[row * logo_row_bytes + x];
}

void show_logos(int current, int next) {
    current_logo = intro_logos[current];
    next_logo = intro_logos[next];
}

void start_logo(uint16_t code) {
    switch (code) {
        case 101:
            show_logos(logo_vorelin, logo_present);
            break;
        case 102:
            show_logos(logo_and, logo_vorelin);
            break;
        case 103:
            show_logos(logo_quintaro, logo_and);
            break;
        default:
            show_logos(logo_present, logo_quintaro);
            break;
    }
    calm_mode = 0;
    clear_fields();
    add_drops(water_a);
}

// Steps a running fade to the event's ticks as they stand now.
void step_fade() {
    const uint16_t code = framework::current_event.load()->code;
    if (code == 100 || code == 106) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
}

void start_event(uint16_t code) {
    if (code == 100) framework::begin_palette_fade(framework::black_palette, intro_palette);
    if (code >= 101 && code <= 104) start_logo(code);
    if (code == 105) calm_mode = 1;
    if (code == 106) framework::begin_palette_fade(intro_palette, framework::black_palette);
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
    platform::outpw(crtc_index, four_scan_lines);
    clear_fields();
    graphics::set_palette(framework::black_palette);
    const graphics::PictureBlock* still = intro_logos[logo_quintaro];
    const graphics::PictureBlock* behind = intro_logos[logo_and];
    uint8_t* video = graphics::video_memory();
    water_step(water_a, water_b, water_velocity, video, still, behind, 0);
    water_step(water_b, water_a, water_velocity, video, still, behind, 0);
    show_logos(logo_quintaro, logo_and);
    music::wait_music_sync();
}

void logo_intro_frame() {
    if (framework::event_changed.load() != 0) {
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
    graphics::set_palette(framework::black_palette);
    platform::outpw(crtc_index, two_scan_lines);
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

void water_update(const int16_t* source, int16_t* destination, int16_t* velocity, uint8_t* video,
                  const graphics::PictureBlock* current, const graphics::PictureBlock* next,
                  uint16_t mode) {
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = first_column; x <= last_column; ++x) {
            const int k = y * water_width + x;
            const int16_t f = wrap16(source[k + water_width] + source[k - water_width] +
                                     source[k + 1] + source[k - 1]);
            int16_t h = wrap16(quarter(f) + velocity[k]);
            velocity[k] = wrap16(h - source[k]);
            if (mode == 1) h = quarter(wrap16(3 * h));
            destination[k] = h;
            const int row = y - (h >> 8);
            const bool calm = mode == 1 && h >= 0 && h <= 63;
            const uint8_t colour = logo_colour(calm ? next : current, row, x);
            uint8_t* pixel = video + y * graphics::screen_width + 2 * x;
            pixel[0] = colour;
            pixel[1] = colour;
        }
    }
}

void add_drops(int16_t* heights) {
    for (int i = 0; i < 3; ++i) {
        const int x = random_below(10) + 40 + 40 * i;
        const int y = random_below(10) + 40;
        const int k = y * water_width + x;
        for (int cell : {k, k + 1, k + water_width, k + water_width + 1}) heights[cell] = 0x3FFF;
    }
}

}  // namespace parts
