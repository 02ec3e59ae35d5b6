// The tunnel: sixteen textured squares flying toward the viewer, darker with distance, drawn
// nearest first into a 160 by 100 window that the display stretches over the whole screen; later
// a small animated square sinks away into it.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"

namespace parts {

#pragma pack(push, 1)
struct TunnelSquare {
    int16_t size;  // edge length in world units
    int16_t x;     // centre
    int16_t y;
    int16_t z;      // distance, shrinking as the square approaches
    uint8_t angle;  // index into sin_table and cos_table
};
#pragma pack(pop)
static_assert(sizeof(TunnelSquare) == 9);

constexpr int16_t tunnel_square_count = 16;
constexpr int16_t tunnel_far_z = 2700;  // where a square that came too close goes back to
constexpr int16_t tunnel_near_z = 20;   // nearer than this, a square goes back
constexpr int16_t tunnel_z_step = 50;
// The first byte of the 160x100 window.
constexpr uint16_t tunnel_window_offset = 50 * graphics::screen_width + 80;

extern graphics::PictureBlock* tunnel_texture;  // 128 rows of 128 texels 0..15
extern uint8_t* tunnel_palette;                 // shaded into sixteen blocks at load
extern graphics::PictureBlock* bio_textures[4];
extern TunnelSquare* tunnel_squares;
extern int16_t newest_square;  // the square most recently sent back to the far end
extern int16_t bio_slot;       // -1 hidden, else the draw position it follows
extern uint16_t bio_frame;     // 0..3
extern int16_t bio_size;
extern int16_t bio_angle;
extern int16_t bio_z;
extern uint16_t bio_moving;
extern uint16_t spin_on;

// The codes of the script's events.
namespace tunnel_event {
constexpr uint16_t fade_in = 100;  // violet to the tunnel's palette
constexpr uint16_t fly = 101;
constexpr uint16_t spin = 102;       // the squares start to turn
constexpr uint16_t bio_shown = 103;  // the bio square appears
constexpr uint16_t bio_sinks = 50;   // the bio square starts to move away
constexpr uint16_t fade_out = 105;   // to black
}  // namespace tunnel_event

inline constexpr framework::EventRecord tunnel_script[] = {
    {framework::event_start, 0, 0},  {tunnel_event::fade_in, 0, 64},
    {tunnel_event::fly, 0, 416},     {tunnel_event::spin, 0, 432},
    {tunnel_event::bio_shown, 0, 1}, {tunnel_event::bio_sinks, 0, 32},
    {tunnel_event::fade_out, 0, 64}, {framework::event_end, 0, 0},
};

void tunnel_run();
void tunnel_load();
void tunnel_frame();
void tunnel_free();

// Block 0 dimmed to (8 - k) / 8 into block k, block 8 into block 8 + k, for k = 0..7.
void shade_tunnel_palette(uint8_t* palette);
// Projects one square and fills it behind what is already drawn.
void draw_tunnel_square(uint8_t* buffer, int16_t size, int16_t x, int16_t y, int16_t z,
                        uint8_t angle, uint8_t shade);
// Advances the bio square's picture and turn and draws it; nothing while it is hidden.
void draw_bio_square(uint8_t shade);
// Draws the squares into frame_buffer nearest first, the ones after the newest and then those
// up to it, shade = draw position / 2; the bio square follows the square at bio_slot.
void draw_tunnel_squares();
// Moves every square one step nearer; those too near go back to the far end.
void move_tunnel_squares();
// Shows the window on video rows 0 to 99, each pixel doubled horizontally.
void copy_tunnel_window(const uint8_t* buffer);

}  // namespace parts
