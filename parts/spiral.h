// The spiral: the band of half-height 10, textured inside and out, turns about three axes in
// front of a full-screen picture; halfway through, its height starts to swing like a spring.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "parts/object_transform.h"

namespace parts {

extern TexturedObject spiral_object;
extern float spring_height;  // the factor applied to the band's y; 4.0 at load
extern float spring_speed;
extern uint16_t spring_on;

extern const framework::EventRecord spiral_script[];

void spiral_run();
void spiral_load();
void spiral_frame();
void spiral_free();
// One step of the undamped spring about 3.0; once per drawn frame.
void update_spring();

}  // namespace parts
