// The warp pool: a still picture with up to four small pictures circling over it and a fifth
// fixed in the middle; fades in from black and hands a white screen on.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "hardware/graphics/picture_blocks.h"

namespace parts {

struct OrbitPoint {
    int16_t x, y;
};

extern graphics::PictureBlock* orbit_sprites[4];
extern graphics::PictureBlock* centre_sprite;
extern OrbitPoint orbit_points[4];
extern uint16_t orbit_angle;
extern int16_t orbiter_count;  // -1 none, 0..3 sprites 0 up to it, 4 all and the centre
extern uint16_t pool_started;

// The codes of the script's events.
namespace warp_pool_event {
constexpr uint16_t fade_in = 100;  // black to child_palette
constexpr uint16_t hold = 101;
constexpr uint16_t add_orbiter = 102;  // one more sprite circles
constexpr uint16_t fade_out = 103;     // to white
}  // namespace warp_pool_event

inline constexpr framework::EventRecord warp_pool_script[] = {
    {framework::event_start, 0, 0},         {warp_pool_event::fade_in, 0, 64},
    {warp_pool_event::hold, 0, 300},        {warp_pool_event::add_orbiter, 0, 256},
    {warp_pool_event::add_orbiter, 0, 256}, {warp_pool_event::add_orbiter, 0, 256},
    {warp_pool_event::add_orbiter, 0, 256}, {warp_pool_event::add_orbiter, 0, 64},
    {warp_pool_event::fade_out, 0, 64},     {framework::event_end, 0, 0},
};

void warp_pool_run();
void warp_pool_load();
void warp_pool_frame();
void warp_pool_free();

// Top-left corner of orbit sprite k at the angle index.
OrbitPoint orbit_corner(int k, uint16_t angle);
void draw_orbiters(uint8_t* buffer, uint16_t angle, int16_t count);
// As put_block_transparent, with the rows above row 0 and below row 199 cut off.
void put_block_clipped(uint8_t* buffer, int16_t x, int16_t y, const graphics::PictureBlock* block);

}  // namespace parts
