// The spiral: the band of half-height 10, textured inside and out, turns about three axes in
// front of a full-screen picture; halfway through, its height starts to swing like a spring.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "parts/object_transform.h"

namespace parts {

extern float spring_height;  // the factor applied to the band's y; 4.0 at load
extern float spring_speed;
extern uint16_t spring_on;

// The codes of the script's events.
namespace spiral_event {
constexpr uint16_t fade_in = 100;  // white to child_palette
constexpr uint16_t hold = 101;
constexpr uint16_t spring = 102;    // the height starts to swing
constexpr uint16_t fade_out = 103;  // to black
}  // namespace spiral_event

inline constexpr framework::EventRecord spiral_script[] = {
    {framework::event_start, 0, 0}, {spiral_event::fade_in, 0, 64},  {spiral_event::hold, 0, 192},
    {spiral_event::spring, 0, 160}, {spiral_event::fade_out, 0, 64}, {framework::event_end, 0, 0},
};

void spiral_run();
void spiral_load();
void spiral_frame();
void spiral_free();
// One step of the undamped spring about 3.0; once per drawn frame.
void update_spring();

}  // namespace parts
