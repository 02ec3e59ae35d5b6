#include "parts/flame_title.h"

#include <cstdlib>
#include <cstring>

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"

namespace parts {

graphics::PictureBlock* title_picture = nullptr;
uint8_t* title_palette = nullptr;
uint8_t* fire_buffer = nullptr;

const framework::EventRecord flame_title_script[] = {
    {1, 0, 0}, {100, 0, 64}, {101, 0, 288}, {102, 0, 64}, {2, 0, 0},
};

namespace {

uint8_t& fire(int y, int x) {
    return fire_buffer[y * fire_width + x];
}

}  // namespace

int16_t random_below(int16_t n) {
    // The show expects a rand of 15 bits, as the small-model libraries of its day gave.
    const int32_t v = std::rand() & 0x7FFF;
    return static_cast<int16_t>((v * n) / 32768);
}

void flame_title_run() {
    flame_title_load();
    framework::run_part(flame_title_script, flame_title_frame);
    flame_title_free();
}

void flame_title_load() {
    archive::load_resource(&title_picture, "KORVA.KVG");
    archive::load_resource(&title_palette, "KORVA.KVC");
    fire_buffer = static_cast<uint8_t*>(platform::dos_alloc(fire_buffer_size));
    // The spare rows below the field are read by the smoothing and stay 0.
    std::memset(fire_buffer, 0, fire_buffer_size);
    music::wait_music_sync();
}

void flame_title_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        const uint16_t code = framework::current_event.load()->code;
        if (code == 100) framework::begin_palette_fade(framework::black_palette, title_palette);
        if (code == 102) framework::begin_palette_fade(title_palette, framework::black_palette);
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == 100 || code == 102) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    graphics::clear_buffer(framework::frame_buffer, 0);
    draw_flame_title(framework::frame_buffer);
    update_fire();
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void flame_title_free() {
    platform::dos_free(fire_buffer);
    platform::dos_free(title_palette);
    platform::dos_free(title_picture);
    fire_buffer = nullptr;
    title_palette = nullptr;
    title_picture = nullptr;
}

void draw_flame_title(uint8_t* buffer) {
    const uint8_t* picture = graphics::block_pixels(title_picture);
    for (int y = 0; y < title_rows; ++y) {
        uint8_t* row = buffer + title_screen_offset + y * graphics::screen_width;
        for (int x = 0; x < title_width; ++x) {
            const auto top = static_cast<uint8_t>(picture[y * title_width + x] << 6);
            row[x] = static_cast<uint8_t>(fire(y, x) | top);
        }
    }
}

void update_fire() {
    // In place, top down: each cell still sees the previous frame's rows below it.
    for (int y = 1; y <= fire_rows - 1; ++y) {
        for (int x = 1; x <= fire_width - 2; ++x) {
            const auto sum = static_cast<uint8_t>(fire(y + 1, x - 1) + fire(y + 1, x) +
                                                  fire(y + 2, x + 1) + fire(y + 3, x) - 1);
            const auto heat = static_cast<uint8_t>(sum >> 2);
            fire(y, x) = heat == 0 ? 1 : heat;
        }
    }
    for (int x = 0; x < fire_width; ++x) {
        if (random_below(2) != 0) fire(fire_spark_row, x) = 63;
    }
}

}  // namespace parts
