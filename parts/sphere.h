// The rippling sphere: 224 depth-shaded triangles turning about two axes, their radii driven by
// a spring-mass height field on the sphere's grid; two frames per call of the frame routine.
#pragma once

#include <array>
#include <cstdint>

#include "framework/part_runner.h"

namespace parts {

struct SphereVertex {
    int32_t x, y, z;  // 1/16384 world units
};
struct SphereFace {
    uint16_t a, b, c;
};
struct ScreenPoint {
    int16_t sx;
    int16_t sy;
    uint8_t depth;
};

constexpr uint16_t sphere_vertex_count = 114;
constexpr uint16_t sphere_face_count = 224;
constexpr uint16_t ripple_cells = 112;  // 7 rings of 16 meridians

extern const std::array<SphereVertex, sphere_vertex_count> sphere_vertices;
extern const std::array<SphereFace, sphere_face_count> sphere_faces;

extern ScreenPoint* sphere_points;
extern uint8_t* cyan_ramp_palette;
extern uint8_t* yellow_ramp_palette;
extern int16_t* heights_a;
extern int16_t* ripple_velocity;
extern uint16_t tilt_angle;
extern uint16_t spin_angle;

// The codes of the script's events.
namespace sphere_event {
constexpr uint16_t fade_in = 100;  // white to the cyan ramp
constexpr uint16_t hold = 101;
constexpr uint16_t to_yellow = 102;  // the cyan ramp to the yellow one
constexpr uint16_t strike = 103;     // a bump struck into the surface
constexpr uint16_t fade_out = 104;   // the yellow ramp to violet
}  // namespace sphere_event

inline constexpr framework::EventRecord sphere_script[] = {
    {framework::event_start, 0, 0}, {sphere_event::fade_in, 0, 64},
    {sphere_event::hold, 0, 896},   {sphere_event::to_yellow, 0, 64},
    {sphere_event::strike, 0, 896}, {sphere_event::fade_out, 0, 64},
    {framework::event_end, 0, 0},
};

void sphere_run();
void sphere_load();
void sphere_frame();
void sphere_free();

// One step of the height field; corner cells 0, 15, 96 and 111 are never updated.
void ripple_step(const int16_t* source, int16_t* target);
// Fills sphere_points from the vertices, the heights and the two angles.
void project_sphere(const int16_t* heights);
// Fills the faces that look toward the viewer, nearest colour kept in every pixel.
void draw_sphere(uint8_t* buffer);

}  // namespace parts
