/*
 * Runs the warp pool from loading to freeing, drawing each frame from state that the script's
 * events change. start_event turns an event into a palette fade, the start flag or a higher
 * orbiter_count, and warp_pool_frame acts on those. The still picture is put back whole and the
 * orbiters are laid over it in frame_buffer; only the finished frame is copied to video memory,
 * after the tick. The angle comes from part_ticks, so the orbit keeps time with the script however
 * many frames are drawn.
 */
#include "parts/warp_pool.h"

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"

namespace parts {

graphics::PictureBlock* orbit_sprites[4] = {};
graphics::PictureBlock* centre_sprite = nullptr;
OrbitPoint orbit_points[4] = {};
uint16_t orbit_angle = 0;
int16_t orbiter_count = -1;
uint16_t pool_started = 0;

namespace {

graphics::PictureBlock* pool_picture = nullptr;

constexpr int16_t orbit_centre_x = 130;
constexpr int16_t orbit_centre_y = 85;
constexpr int16_t centre_sprite_x = 130;
constexpr int16_t centre_sprite_y = 70;

const char* const sprite_names[4] = {"SMALL1.KVG", "SMALL2.KVG", "SMALL3.KVG", "SMALL4.KVG"};

void start_event(uint16_t code) {
    if (code == warp_pool_event::fade_in) {
        framework::begin_palette_fade(framework::black_palette, framework::child_palette);
        pool_started = 1;
    }
    // The script's five add events take the count from -1 to 4: the first four bring in sprites 0
    // to 3, the fifth the centre sprite.
    if (code == warp_pool_event::add_orbiter) ++orbiter_count;
    if (code == warp_pool_event::fade_out) {
        framework::begin_palette_fade(framework::child_palette, framework::white_palette);
    }
}

}  // namespace

void warp_pool_run() {
    warp_pool_load();
    framework::run_part(warp_pool_script, warp_pool_frame);
    warp_pool_free();
}

void warp_pool_load() {
    archive::load_resource(&pool_picture, "PLASMA.KVG");
    for (int k = 0; k < 4; ++k) archive::load_resource(&orbit_sprites[k], sprite_names[k]);
    archive::load_resource(&centre_sprite, "SMALL5.KVG");
    graphics::set_palette(framework::black_palette);
    graphics::put_block(framework::frame_buffer, 0, 0, pool_picture);
    // Four points a quarter turn apart at radius 100, with y pointing up. At angle index 0 sprite
    // 0 has its corner at (130, 185), low on the screen, and sprite 2 at (130, -15), partly above
    // it.
    orbit_points[0] = {0, -100};
    orbit_points[1] = {100, 0};
    orbit_points[2] = {0, 100};
    orbit_points[3] = {-100, 0};
    orbit_angle = 0;
    orbiter_count = -1;
    pool_started = 0;
    // The part starts on the second mark.
    music::wait_music_sync();
    music::wait_music_sync();
}

void warp_pool_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        start_event(framework::current_event.load()->code);
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == warp_pool_event::fade_in || code == warp_pool_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    // Before the fade-in event a frame ends here, without waiting for the tick or touching video
    // memory.
    if (pool_started == 0) return;
    // A picture the size of the screen leaves nothing of the clear to see.
    if (pool_picture->width < graphics::screen_width ||
        pool_picture->height < graphics::screen_height) {
        graphics::clear_buffer(framework::frame_buffer, 0);
    }
    graphics::put_block(framework::frame_buffer, 0, 0, pool_picture);
    draw_orbiters(framework::frame_buffer, orbit_angle, orbiter_count);
    // Set after drawing, so it takes effect in the next frame. The index returns to 0 every 256
    // ticks, the length the script gives each of the first four add events.
    orbit_angle = static_cast<uint16_t>((2 * framework::part_ticks.load()) % 512);
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void warp_pool_free() {
    // Set outright, so the screen is white even if the last fade step came before the fade's end.
    graphics::set_palette(framework::white_palette);
    platform::dos_free(centre_sprite);
    centre_sprite = nullptr;
    for (int k = 3; k >= 0; --k) {
        platform::dos_free(orbit_sprites[k]);
        orbit_sprites[k] = nullptr;
    }
    platform::dos_free(pool_picture);
    pool_picture = nullptr;
}

OrbitPoint orbit_corner(int k, uint16_t angle) {
    const float co = framework::cos_table[angle];
    const float si = framework::sin_table[angle];
    const auto bx = static_cast<float>(orbit_points[k].x);
    const auto by = static_cast<float>(orbit_points[k].y);
    return {static_cast<int16_t>(bx * co - by * si + orbit_centre_x),
            static_cast<int16_t>(orbit_centre_y - (bx * si + by * co))};
}

void draw_orbiters(uint8_t* buffer, uint16_t angle, int16_t count) {
    if (count < 0 || count > 4) return;
    // The highest sprite first, so sprite 0 ends on top.
    for (int k = count == 4 ? 3 : count; k >= 0; --k) {
        const OrbitPoint corner = orbit_corner(k, angle);
        put_block_clipped(buffer, corner.x, corner.y, orbit_sprites[k]);
    }
    if (count == 4) {
        graphics::put_block_transparent(buffer, centre_sprite_x, centre_sprite_y, centre_sprite);
    }
}

// Only rows are clipped, so x and x + width must stay within the screen row. The orbit keeps x
// between 30 and 230, which leaves room for sprites up to 90 wide.
void put_block_clipped(uint8_t* buffer, int16_t x, int16_t y, const graphics::PictureBlock* block) {
    const int width = block->width;
    int rows = block->height;
    int top = y;
    int skipped = 0;
    // A block 40 rows high at y = -15 skips 15 source rows and draws 25 from row 0; at y = 185 it
    // keeps only its first 15.
    if (top < 0) {
        skipped = -top;
        rows -= skipped;
        top = 0;
    }
    if (top + rows > graphics::screen_height) rows = graphics::screen_height - top;
    // Reached with nothing left when the block lies wholly above or below the screen.
    if (rows <= 0) return;
    const uint8_t* source = graphics::block_pixels(block) + skipped * width;
    for (int row = 0; row < rows; ++row) {
        graphics::put_row_transparent(source + row * width,
                                      buffer + (top + row) * graphics::screen_width + x,
                                      static_cast<uint16_t>(width));
    }
}

}  // namespace parts
