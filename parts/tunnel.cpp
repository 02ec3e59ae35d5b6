/*
 * Runs the tunnel from loading to freeing, with its state in the globals below, which tunnel_load
 * sets up and resets before the first frame. A frame reacts to a new script event, steps a running
 * palette fade, draws the squares, waits for the tick and copies the window to video memory; the
 * squares move only after that. Drawing needs no sorting, because move_tunnel_squares leaves in
 * newest_square the index where the distance order starts. The bio square is drawn in the middle
 * of that pass, at the position held in bio_slot.
 */
#include "parts/tunnel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"
#include "raster/tunnel_fill.h"

namespace parts {

graphics::PictureBlock* tunnel_texture = nullptr;
uint8_t* tunnel_palette = nullptr;
graphics::PictureBlock* bio_textures[4] = {};
TunnelSquare* tunnel_squares = nullptr;
int16_t newest_square = 0;
int16_t bio_slot = -1;
uint16_t bio_frame = 0;
int16_t bio_size = 80;
int16_t bio_angle = 0;
int16_t bio_z = 0;
uint16_t bio_moving = 0;
uint16_t spin_on = 0;

namespace {

// Corner k here goes with corner k from turn_corners, clockwise from the top left; another order
// would mirror or twist the texture.
constexpr int16_t square_us[4] = {0, 127, 127, 0};
constexpr int16_t square_vs[4] = {0, 0, 127, 127};
constexpr int16_t bio_us[4] = {0, 70, 70, 0};
constexpr int16_t bio_vs[4] = {0, 0, 69, 69};

// The perspective factor of a distance: 500 / (z + 300), the sum in 16 bits.
float square_scale(int16_t z) {
    // At z = 2700 the factor is 500 / 3000, so a half edge of 100 becomes 16 pixels; at z = 50 it
    // is 500 / 350 and the same half edge becomes 142. z must not be -300.
    return static_cast<float>(500.0 / static_cast<int16_t>(z + 300));
}

// A corner value truncated toward zero; a 16-bit value times a float is exact in double.
int32_t scaled(int32_t value, float s) {
    return static_cast<int32_t>(value * double{s});
}

// Turns the rectangle (left, top)..(right, bottom) about the screen centre, corners clockwise
// from the top left.
void turn_corners(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t angle,
                  int16_t* xs, int16_t* ys) {
    const double ca = framework::cos_table[angle];
    const double sa = framework::sin_table[angle];
    const int32_t cx[4] = {left, right, right, left};
    const int32_t cy[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
        // x is truncated before the centre is added, y after it, so equal offsets can round
        // differently: -3.7 gives 160 - 3 = 157 across, but 96.3 and hence 96 down.
        xs[k] = static_cast<int16_t>(static_cast<int32_t>(cx[k] * ca + cy[k] * sa) + 160);
        ys[k] = static_cast<int16_t>(100.0 - cx[k] * sa + cy[k] * ca);
    }
}

void react_to_event(uint16_t code) {
    switch (code) {
        case tunnel_event::fade_in:
            framework::begin_palette_fade(framework::violet_palette, tunnel_palette);
            break;
        case tunnel_event::spin:
            spin_on = 1;
            break;
        case tunnel_event::bio_shown:
            bio_slot = 0;
            break;
        case tunnel_event::bio_sinks:
            bio_moving = 1;
            break;
        case tunnel_event::fade_out:
            framework::begin_palette_fade(tunnel_palette, framework::black_palette);
            break;
        default:
            break;
    }
}

}  // namespace

void tunnel_run() {
    tunnel_load();
    framework::run_part(tunnel_script, tunnel_frame);
    tunnel_free();
}

void shade_tunnel_palette(uint8_t* palette) {
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 48; ++j) {
            const auto dim = static_cast<uint16_t>(8 - k);
            // Blocks 0 and 8 are the sources and must keep their values: here k = 0 is skipped,
            // and below it multiplies by 8 and shifts back by 3. With k = 3 a component of 40
            // becomes 5 * 40 >> 3 = 25. The last byte written is 767, so the palette needs 768
            // bytes.
            if (k > 0) palette[48 * k + j] = static_cast<uint8_t>((dim * palette[j]) >> 3);
            palette[384 + 48 * k + j] = static_cast<uint8_t>((dim * palette[384 + j]) >> 3);
        }
    }
}

void tunnel_load() {
    archive::load_resource(&tunnel_texture, "TUNNEL.KVG");
    archive::load_resource(&tunnel_palette, "TUNNEL.KVC");
    archive::load_resource(&bio_textures[0], "BIO1.KVG");
    archive::load_resource(&bio_textures[1], "BIO2.KVG");
    archive::load_resource(&bio_textures[2], "BIO3.KVG");
    archive::load_resource(&bio_textures[3], "BIO4.KVG");
    shade_tunnel_palette(tunnel_palette);
    tunnel_squares =
        static_cast<TunnelSquare*>(platform::dos_alloc(tunnel_square_count * sizeof(TunnelSquare)));
    // The squares start 180 apart, from 0 to 2700. The first move sends square 0 to the far end,
    // behind square 15 at 2650, so from then on index order, taken round from newest_square, is
    // distance order.
    for (int16_t i = 0; i < tunnel_square_count; ++i) {
        tunnel_squares[i] = {200, 0, 0, static_cast<int16_t>(i * 180), 0};
    }
    newest_square = 0;
    graphics::set_palette(framework::violet_palette);
    spin_on = 0;
    bio_frame = 0;
    bio_slot = -1;
    bio_size = 80;
    bio_angle = 0;
    bio_z = 0;
    bio_moving = 0;
    // The window fills only 100 video rows, so each is repeated twice as often as the 2 that
    // tunnel_free puts back.
    graphics::set_row_repeat(4);
    // The wait comes last so that loading time does not delay the start after the music's mark.
    music::wait_music_sync();
}

void tunnel_frame() {
    if (framework::event_changed.load() != 0) {
        // Cleared before the event is read: a change signalled in between leaves the flag set for
        // the next frame, where clearing it afterwards would lose it.
        framework::event_changed.store(0);
        react_to_event(framework::current_event.load()->code);
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == tunnel_event::fade_in || code == tunnel_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    // The squares fill only where nothing is drawn yet, so the last frame's pixels have to go
    // first.
    graphics::clear_buffer(framework::frame_buffer, 0);
    draw_tunnel_squares();
    // bio_frame is 0 on every fourth drawn frame, so the square drops back one draw position per
    // 200 units of z, close to the 180 between tunnel squares. At position 15, the last, both
    // position and distance stop.
    if (bio_moving != 0 && bio_slot < 15) {
        if (bio_frame == 0) ++bio_slot;
        bio_z = static_cast<int16_t>(bio_z + tunnel_z_step);
    }
    if (spin_on != 0) {
        // Only the newest square follows the clock; the others keep the angle they had when the
        // next one took over, which twists the tunnel along its length. The cast starts the angle
        // again from 0 every 128 ticks.
        tunnel_squares[newest_square].angle =
            static_cast<uint8_t>(framework::part_ticks.load() * 2);
    }
    framework::wait_frame_tick();
    copy_tunnel_window(framework::frame_buffer);
    move_tunnel_squares();
}

void tunnel_free() {
    graphics::set_palette(framework::black_palette);
    for (graphics::PictureBlock* picture : bio_textures) platform::dos_free(picture);
    platform::dos_free(tunnel_palette);
    platform::dos_free(tunnel_texture);
    platform::dos_free(tunnel_squares);
    graphics::set_row_repeat(2);
}

namespace {

void draw_square(uint8_t* buffer, const TunnelSquare& square, uint8_t shade,
                 const raster::HoleMap& holes) {
    const float s = square_scale(square.z);
    const auto h = static_cast<int16_t>(square.size / 2);
    int16_t xs[4];
    int16_t ys[4];
    turn_corners(scaled(int16_t(square.x - h), s), scaled(int16_t(square.y - h), s),
                 scaled(int16_t(square.x + h), s), scaled(int16_t(square.y + h), s), square.angle,
                 xs, ys);
    raster::fill_quad_tex_behind(buffer, xs, ys, square_us, square_vs, tunnel_texture, shade,
                                 holes);
}

}  // namespace

void draw_tunnel_square(uint8_t* buffer, int16_t size, int16_t x, int16_t y, int16_t z,
                        uint8_t angle, uint8_t shade) {
    // Maps the holes for this one call; draw_tunnel_squares shares one map among its squares
    // instead.
    draw_square(buffer, {size, x, y, z, angle}, shade, raster::map_holes(tunnel_texture));
}

void draw_bio_square(uint8_t shade) {
    if (bio_slot == -1) return;
    // Picture and turn advance per drawn frame, not per tick, and stand still while the square is
    // hidden.
    bio_frame = bio_frame == 3 ? 0 : static_cast<uint16_t>(bio_frame + 1);
    bio_angle = static_cast<int16_t>(bio_angle + 2);
    const float s = square_scale(bio_z);
    const int32_t near_edge = scaled(static_cast<int16_t>(-bio_size / 2), s);
    const int32_t far_edge = scaled(static_cast<int16_t>(bio_size / 2), s);
    int16_t xs[4];
    int16_t ys[4];
    turn_corners(near_edge, near_edge, far_edge, far_edge,
                 static_cast<uint16_t>(bio_angle) % framework::angle_steps, xs, ys);
    raster::fill_quad_tex_shaded(framework::frame_buffer, xs, ys, bio_us, bio_vs,
                                 bio_textures[bio_frame], shade);
}

// The texture's holes are mapped once a frame: the sixteen squares all read it.
void draw_tunnel_squares() {
    const raster::HoleMap holes = raster::map_holes(tunnel_texture);
    uint8_t k = 0;
    const auto draw = [&k, &holes](int16_t i) {
        const auto shade = static_cast<uint8_t>(k >> 1);
        draw_square(framework::frame_buffer, tunnel_squares[i], shade, holes);
        // k runs from 0 to 15, so the hidden value -1 never matches. Drawn here, the bio square
        // stays in front of the farther squares, which come later and fill only what is free.
        if (k == bio_slot) draw_bio_square(shade);
        ++k;
    };
    // With newest_square = 5 the order is 6 to 15, then 0 to 5: square 6 is the nearest and 5 the
    // farthest.
    for (int16_t i = static_cast<int16_t>(newest_square + 1); i < tunnel_square_count; ++i) {
        draw(i);
    }
    for (int16_t i = 0; i <= newest_square; ++i) draw(i);
}

void move_tunnel_squares() {
    for (int16_t i = 0; i < tunnel_square_count; ++i) {
        TunnelSquare& square = tunnel_squares[i];
        square.z = static_cast<int16_t>(square.z - tunnel_z_step);
        // A returned square is last drawn 53 moves later at z = 50; the next move makes it 0 and
        // sends it back. No two squares return in the same move, so one index is enough.
        if (square.z < tunnel_near_z) {
            newest_square = i;
            square.z = tunnel_far_z;
        }
    }
}

namespace {

// One row of the window, each byte doubled.
void double_row(const uint8_t* source, uint8_t* row) {
    uint16_t c = 0;
#if defined(__SSE2__)
    // Ten groups of 16 cover the 160 bytes, leaving nothing for the plain loop below. Interleaving
    // a register with itself turns a b into a a b b, the low half giving the first 16 pixels and
    // the high half the next 16.
    for (; c + 16 <= 160; c += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * c), _mm_unpacklo_epi8(bytes, bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * c + 16),
                         _mm_unpackhi_epi8(bytes, bytes));
    }
#endif
    for (; c < 160; ++c) {
        row[2 * c] = source[c];
        row[2 * c + 1] = source[c];
    }
}

}  // namespace

void copy_tunnel_window(const uint8_t* buffer) {
    uint8_t* video = graphics::video_memory();
    for (uint16_t r = 0; r < 100; ++r) {
        double_row(buffer + tunnel_window_offset + r * graphics::screen_width,
                   video + r * graphics::screen_width);
    }
}

}  // namespace parts
