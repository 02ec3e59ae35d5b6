// The object pipeline of the turning solids: vertices in single precision turned by a fixed
// sequence of rotations, projected in perspective onto the screen, and drawn face by face with
// the keyed textured fill, faces that look away first and faces that look toward the viewer
// after them. Also the two quad meshes: the cube and the open 16-sided band.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/graphics/picture_blocks.h"

namespace parts {

// Object space: x to the right, y up, z away from the viewer.
struct Vertex {
    float x, y, z;
};
// Four vertex indices, corners 0 to 3 in order around the face.
struct QuadFace {
    std::array<uint16_t, 4> corners;
};
// One texel coordinate for each corner of a face.
struct QuadTexCoords {
    std::array<int16_t, 4> corner;
};

// Projection constants, the same for every mesh of the show.
constexpr float viewer_distance = 200.0f;
constexpr float projection_scale = 400.0f;
constexpr float screen_centre_x = 160.0f;
constexpr float screen_centre_y = 100.0f;

constexpr uint16_t angle_mask = 0x1FF;  // angles are indices 0..511 into the float tables

// A quad mesh: one u row per face, and either one v row per face or one shared by all.
struct QuadMesh {
    const Vertex* vertices;
    uint16_t vertex_count;
    const QuadFace* faces;
    uint16_t face_count;
    const QuadTexCoords* u_rows;
    const QuadTexCoords* v_rows;
    bool shared_v_row;
};

constexpr uint16_t cube_vertex_count = 8;
constexpr uint16_t cube_face_count = 6;
extern const std::array<QuadFace, cube_face_count> cube_faces;
extern const QuadMesh cube_mesh;  // textured from a 256 x 192 unfolded cube

constexpr uint16_t band_vertex_count = 32;
constexpr uint16_t band_face_count = 16;
extern const std::array<QuadFace, band_face_count> band_faces;
// The band with its top ring at y = +h and its bottom ring at y = -h.
std::array<Vertex, band_vertex_count> band_vertices(float half_height);
extern const std::array<Vertex, band_vertex_count> band_vertices_10;  // the spiral's
extern const std::array<Vertex, band_vertex_count> band_vertices_40;  // the tube's
extern const QuadMesh band_mesh_10;
extern const QuadMesh band_mesh_40;
constexpr uint16_t max_quad_faces = band_face_count;  // the largest quad mesh

// One turn of a rotation sequence, its cosine and sine looked up once per frame.
enum class Axis : uint8_t { x, y, z };
struct Turn {
    Axis axis;
    float co;
    float si;
};
// The turn by angle index `angle` (reduced modulo 512 here) from the shared float tables.
Turn make_turn(Axis axis, uint16_t angle);

// Each result coordinate is rounded to single precision.
Vertex rotate_about_y(Vertex p, float co, float si);
Vertex rotate_about_x(Vertex p, float co, float si);
Vertex rotate_about_z(Vertex p, float co, float si);
Vertex apply_turn(Vertex p, const Turn& turn);

struct ProjectedPoint {
    int16_t x;
    int16_t y;
};
ProjectedPoint project_vertex(Vertex p);

// The two per-mesh tables filled by the transform every frame.
struct ScreenTables {
    int16_t* screen_x = nullptr;
    int16_t* screen_y = nullptr;
};
// 2 * vertex_count bytes each, from the DOS heap.
ScreenTables allocate_screen_tables(uint16_t vertex_count);
void free_screen_tables(ScreenTables& tables);

// Scales y by y_scale, applies the turns in order and projects every vertex in table order.
void transform_mesh(const Vertex* vertices, uint16_t vertex_count, float y_scale, const Turn* turns,
                    uint16_t turn_count, ScreenTables& tables);

// Clockwise on the screen (positive cross product of the first three corners) faces the viewer.
bool is_front_face(const int16_t* sx, const int16_t* sy, uint16_t i0, uint16_t i1, uint16_t i2);

// Back faces (reversed corners, back texture), then front faces (front texture), both keyed.
void draw_quad_mesh(uint8_t* buffer, const QuadMesh& mesh, const ScreenTables& tables,
                    const graphics::PictureBlock* front_texture,
                    const graphics::PictureBlock* back_texture);

// The pictures and screen tables of one turning textured solid.
struct TexturedObject {
    graphics::PictureBlock* front_texture = nullptr;
    graphics::PictureBlock* back_texture = nullptr;
    graphics::PictureBlock* background = nullptr;
    ScreenTables screen;
};

}  // namespace parts
