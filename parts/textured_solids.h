// The three textured solids: a cube, a tube and a block turning in front of a full-screen
// picture, their inside seen through the holes of their outside. One effect, three data sets.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "parts/object_transform.h"

namespace parts {

// What differs between the three parts.
struct SolidPart {
    const char* front_name;
    const char* back_name;
    const char* background_name;
    const QuadMesh* mesh;
    // The turns in order, each by rates[i] * part_ticks.
    std::array<Axis, 3> axes;
    std::array<uint16_t, 3> rates;
    uint16_t turn_count;
    const framework::EventRecord* script;
};

// The codes of the scripts' events.
namespace solid_event {
constexpr uint16_t fade_in = 100;  // black to child_palette
constexpr uint16_t hold = 101;
constexpr uint16_t fade_out = 103;  // to black
}  // namespace solid_event

// Each part has its own copy of the same script.
inline constexpr framework::EventRecord cube_script[] = {
    {framework::event_start, 0, 0}, {solid_event::fade_in, 0, 64}, {solid_event::hold, 0, 352},
    {solid_event::fade_out, 0, 64}, {framework::event_end, 0, 0},
};
inline constexpr framework::EventRecord tube_script[] = {
    {framework::event_start, 0, 0}, {solid_event::fade_in, 0, 64}, {solid_event::hold, 0, 352},
    {solid_event::fade_out, 0, 64}, {framework::event_end, 0, 0},
};
inline constexpr framework::EventRecord block_script[] = {
    {framework::event_start, 0, 0}, {solid_event::fade_in, 0, 64}, {solid_event::hold, 0, 352},
    {solid_event::fade_out, 0, 64}, {framework::event_end, 0, 0},
};
extern const SolidPart cube_part;
extern const SolidPart tube_part;
extern const SolidPart block_part;

void cube_run();
void tube_run();
void block_run();
void solid_load(const SolidPart& part);
void solid_frame();
void solid_free();

}  // namespace parts
