// The cage: an animated creature on a turning square inside a turning icosahedron, opaque
// walls behind it and keyed bars in front. Late on the faces vanish one by one and the freed
// creature grows and rises off the screen.
#pragma once

#include <array>
#include <cstdint>

#include "framework/part_runner.h"
#include "hardware/graphics/picture_blocks.h"
#include "parts/object_transform.h"

namespace parts {

struct TriFace {
    std::array<uint16_t, 3> corners;
};

constexpr uint16_t cage_vertex_count = 12;
constexpr uint16_t cage_face_count = 20;
extern const std::array<Vertex, cage_vertex_count> cage_vertices;

extern graphics::PictureBlock* bars_texture;
extern graphics::PictureBlock* walls_texture;
extern std::array<graphics::PictureBlock*, 4> creature_frames;
extern ScreenTables cage_screen;

extern int16_t face_count;  // faces 0 .. face_count - 1 are drawn
extern int16_t creature_size;
extern int16_t creature_x;
extern int16_t creature_y;
extern uint8_t creature_angle;  // index into the float tables, 2 per drawn frame
extern uint8_t creature_frame;  // 0..7; the picture is creature_frames[creature_frame / 2]

// The codes of the script's events.
namespace cage_event {
constexpr uint16_t fade_in = 100;  // black to child_palette
constexpr uint16_t hold = 101;
constexpr uint16_t drop_face = 102;  // the last face drawn vanishes
constexpr uint16_t grow = 103;       // the creature starts to grow
constexpr uint16_t fade_out = 104;   // to black
constexpr uint16_t black = 105;      // the faded screen stays black to the end
}  // namespace cage_event

inline constexpr framework::EventRecord cage_script[] = {
    {framework::event_start, 0, 0}, {cage_event::fade_in, 0, 64},   {cage_event::hold, 0, 768},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10},
    {cage_event::drop_face, 0, 10}, {cage_event::drop_face, 0, 10}, {cage_event::grow, 0, 100},
    {cage_event::fade_out, 0, 64},  {cage_event::black, 0, 256},    {framework::event_end, 0, 0},
};

void cage_run();
void cage_load();
void cage_frame();
void cage_free();
// Walls, the creature, then the bars, into `buffer`.
void draw_cage(uint8_t* buffer);

}  // namespace parts
