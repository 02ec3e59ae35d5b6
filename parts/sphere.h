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
extern int16_t* heights_b;
extern int16_t* ripple_velocity;
extern uint16_t tilt_angle;
extern uint16_t spin_angle;

extern const framework::EventRecord sphere_script[];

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
