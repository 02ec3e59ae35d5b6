/*
 * Builds the cube and band meshes at start-up and supplies the steps that draw them each frame.
 * make_turn looks up one rotation, transform_mesh takes each vertex through scale, turns and
 * projection into two screen tables, and draw_quad_mesh reads those tables to sort the faces by
 * direction and paint them. The tables are the only link between the last two steps, so they must
 * be filled from the same mesh before it is drawn. The corner order of the face tables carries the
 * whole visibility test.
 */
#include "parts/object_transform.h"

#include "framework/shared_tables.h"
#include "platform/pc.h"
#include "raster/textured_fill.h"

namespace parts {

// Corners run clockwise as seen from outside the cube, which is what is_front_face tests.
// Unturned, face 1 lies at z = -20: corners 4, 7 and 6 project to (115, 144), (115, 55) and (204,
// 55), and the cross product is 0 * -89 - 89 * -89 = 7921, so it faces the viewer.
const std::array<QuadFace, cube_face_count> cube_faces = {{
    {{4, 0, 3, 7}},
    {{4, 7, 6, 5}},
    {{7, 3, 2, 6}},
    {{3, 0, 1, 2}},
    {{0, 4, 5, 1}},
    {{6, 2, 1, 5}},
}};

namespace {

const std::array<Vertex, cube_vertex_count> cube_vertices = {{
    {-20, -20, 20},
    {20, -20, 20},
    {20, 20, 20},
    {-20, 20, 20},
    {-20, -20, -20},
    {20, -20, -20},
    {20, 20, -20},
    {-20, 20, -20},
}};

// Each face takes a tile of 64 x 64 texels. Every u row reads the same forwards and backwards, and
// draw_quad_mesh depends on that when it reverses the corners of a back face.
const std::array<QuadTexCoords, cube_face_count> cube_u_rows = {{
    {{64, 127, 127, 64}},
    {{0, 63, 63, 0}},
    {{64, 127, 127, 64}},
    {{128, 191, 191, 128}},
    {{192, 255, 255, 192}},
    {{64, 127, 127, 64}},
}};

const std::array<QuadTexCoords, cube_face_count> cube_v_rows = {{
    {{0, 0, 63, 63}},
    {{64, 64, 127, 127}},
    {{64, 64, 127, 127}},
    {{64, 64, 127, 127}},
    {{64, 64, 127, 127}},
    {{128, 128, 191, 191}},
}};

}  // namespace

const QuadMesh cube_mesh = {cube_vertices.data(),
                            cube_vertex_count,
                            cube_faces.data(),
                            cube_face_count,
                            cube_u_rows.data(),
                            cube_v_rows.data(),
                            false};

namespace {

// Ring position (x, z) of band vertex k and 16 + k: 10 * (cos, sin) of (k + 1) * 22.5 degrees,
// magnitudes truncated to three decimals.
const std::array<Vertex, 16> band_ring = {{
    {9.238f, 0, 3.826f},
    {7.071f, 0, 7.071f},
    {3.826f, 0, 9.238f},
    {0, 0, 10},
    {-3.826f, 0, 9.238f},
    {-7.071f, 0, 7.071f},
    {-9.238f, 0, 3.826f},
    {-10, 0, 0},
    {-9.238f, 0, -3.826f},
    {-7.071f, 0, -7.071f},
    {-3.826f, 0, -9.238f},
    {0, 0, -10},
    {3.826f, 0, -9.238f},
    {7.071f, 0, -7.071f},
    {9.238f, 0, -3.826f},
    {10, 0, 0},
}};

constexpr std::array<QuadFace, band_face_count> make_band_faces() {
    std::array<QuadFace, band_face_count> faces{};
    for (uint16_t k = 0; k < band_face_count; ++k) {
        // The modulo closes the ring: face 15 gets the corners 15, 0, 16 and 31.
        const auto next = static_cast<uint16_t>((k + 1) % 16);
        faces[k] = {{k, next, static_cast<uint16_t>(16 + next), static_cast<uint16_t>(16 + k)}};
    }
    return faces;
}

constexpr std::array<QuadTexCoords, band_face_count> make_band_u_rows() {
    std::array<QuadTexCoords, band_face_count> rows{};
    for (int16_t k = 0; k < band_face_count; ++k) {
        // Sixteen strips of ten texels span u 0 to 159; face 15 covers 150 to 159.
        const auto left = static_cast<int16_t>(10 * k);
        const auto right = static_cast<int16_t>(left + 9);
        rows[static_cast<size_t>(k)] = {{left, right, right, left}};
    }
    return rows;
}

// Rounds a product sum of single-precision values, formed in double, to single precision.
float to_single(double value) {
    return static_cast<float>(value);
}

// Drops the fraction toward zero, so 115.56 becomes 115 and -0.5 becomes 0. The value must fit in
// 32 bits, because a floating-point conversion out of range is undefined.
int16_t truncate16(double value) {
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

const std::array<QuadTexCoords, band_face_count> band_u_rows = make_band_u_rows();
const QuadTexCoords band_v_row = {{0, 0, 159, 159}};

}  // namespace

const std::array<QuadFace, band_face_count> band_faces = make_band_faces();

std::array<Vertex, band_vertex_count> band_vertices(float half_height) {
    std::array<Vertex, band_vertex_count> vertices{};
    for (size_t k = 0; k < 16; ++k) {
        vertices[k] = {band_ring[k].x, half_height, band_ring[k].z};
        vertices[16 + k] = {band_ring[k].x, -half_height, band_ring[k].z};
    }
    return vertices;
}

const std::array<Vertex, band_vertex_count> band_vertices_10 = band_vertices(10.0f);
const std::array<Vertex, band_vertex_count> band_vertices_40 = band_vertices(40.0f);

const QuadMesh band_mesh_10 = {band_vertices_10.data(),
                               band_vertex_count,
                               band_faces.data(),
                               band_face_count,
                               band_u_rows.data(),
                               &band_v_row,
                               true};
const QuadMesh band_mesh_40 = {band_vertices_40.data(),
                               band_vertex_count,
                               band_faces.data(),
                               band_face_count,
                               band_u_rows.data(),
                               &band_v_row,
                               true};

Turn make_turn(Axis axis, uint16_t angle) {
    // Callers pass products of a rate and a tick count that may have wrapped at 65536. That is a
    // multiple of 512, so the masked index runs on without a jump.
    const uint16_t index = angle & angle_mask;
    return {axis, framework::cos_table[index], framework::sin_table[index]};
}

Vertex rotate_about_y(Vertex p, float co, float si) {
    // Both results need the old x and z, so these are copied first. With co = 0 and si = 1 a point
    // on +z moves to +x, and one on +x moves to -z.
    const double x = p.x, z = p.z, c = co, s = si;
    return {to_single(x * c + z * s), p.y, to_single(-x * s + z * c)};
}

Vertex rotate_about_x(Vertex p, float co, float si) {
    const double y = p.y, z = p.z, c = co, s = si;
    return {p.x, to_single(y * c + z * s), to_single(-y * s + z * c)};
}

Vertex rotate_about_z(Vertex p, float co, float si) {
    const double x = p.x, y = p.y, c = co, s = si;
    return {to_single(x * c + y * s), to_single(-x * s + y * c), p.z};
}

Vertex apply_turn(Vertex p, const Turn& turn) {
    switch (turn.axis) {
        case Axis::x:
            return rotate_about_x(p, turn.co, turn.si);
        case Axis::y:
            return rotate_about_y(p, turn.co, turn.si);
        case Axis::z:
            return rotate_about_z(p, turn.co, turn.si);
    }
    // Reached only if the axis holds none of the three named values; the vertex then stays
    // unturned.
    return p;
}

ProjectedPoint project_vertex(Vertex p) {
    // The distance must stay positive, so z has to be above -200. The cube reaches about 35 units
    // from the origin and the tube's band about 41, whatever the turn. Screen y grows downwards,
    // hence the subtraction below. The centre is added before truncation, so coordinates on the
    // screen all round the same way.
    const float d = p.z + viewer_distance;
    const double x = double{p.x} * double{projection_scale} / double{d} + double{screen_centre_x};
    const double y = double{screen_centre_y} - double{p.y} * double{projection_scale} / double{d};
    return {truncate16(x), truncate16(y)};
}

ScreenTables allocate_screen_tables(uint16_t vertex_count) {
    const auto bytes = static_cast<uint32_t>(vertex_count * sizeof(int16_t));
    return {static_cast<int16_t*>(platform::dos_alloc(bytes)),
            static_cast<int16_t*>(platform::dos_alloc(bytes))};
}

void free_screen_tables(ScreenTables& tables) {
    platform::dos_free(tables.screen_x);
    platform::dos_free(tables.screen_y);
    // Clears the caller's pointers too, so the structure no longer refers to released memory.
    tables = {};
}

void transform_mesh(const Vertex* vertices, uint16_t vertex_count, float y_scale, const Turn* turns,
                    uint16_t turn_count, ScreenTables& tables) {
    for (uint16_t i = 0; i < vertex_count; ++i) {
        Vertex p = vertices[i];
        // The scale comes before the turns, so a mesh stretches along its own axis and not along
        // the screen's vertical. The source vertices are left as they are.
        p.y = p.y * y_scale;
        for (uint16_t t = 0; t < turn_count; ++t) p = apply_turn(p, turns[t]);
        const ProjectedPoint s = project_vertex(p);
        tables.screen_x[i] = s.x;
        tables.screen_y[i] = s.y;
    }
}

bool is_front_face(const int16_t* sx, const int16_t* sy, uint16_t i0, uint16_t i1, uint16_t i2) {
    const int32_t dx1 = sx[i1] - sx[i0];
    const int32_t dy1 = sy[i1] - sy[i0];
    const int32_t dx2 = sx[i2] - sx[i0];
    const int32_t dy2 = sy[i2] - sy[i0];
    // A face seen exactly edge-on gives zero and counts as a back face.
    return dx1 * dy2 - dx2 * dy1 > 0;
}

void draw_quad_mesh(uint8_t* buffer, const QuadMesh& mesh, const ScreenTables& tables,
                    const graphics::PictureBlock* front_texture,
                    const graphics::PictureBlock* back_texture) {
    // Holds one flag per face, so mesh.face_count must not exceed max_quad_faces.
    std::array<bool, max_quad_faces> front{};
    for (uint16_t f = 0; f < mesh.face_count; ++f) {
        const auto& c = mesh.faces[f].corners;
        front[f] = is_front_face(tables.screen_x, tables.screen_y, c[0], c[1], c[2]);
    }
    // Pass 0 paints the faces that look away and pass 1 paints the others over them. This order
    // does the work of a depth sort for the cube and the band.
    for (int pass = 0; pass < 2; ++pass) {
        const bool front_pass = pass == 1;
        for (uint16_t f = 0; f < mesh.face_count; ++f) {
            if (front[f] != front_pass) continue;
            const auto& c = mesh.faces[f].corners;
            const auto& u = mesh.u_rows[f].corner;
            const auto& v = mesh.v_rows[mesh.shared_v_row ? 0 : f].corner;
            std::array<int16_t, 4> xs{}, ys{}, vs{};
            for (size_t k = 0; k < 4; ++k) {
                // The back pass walks the corners backwards, so it is clockwise on the screen.
                const size_t from = front_pass ? k : 3 - k;
                xs[k] = tables.screen_x[c[from]];
                ys[k] = tables.screen_y[c[from]];
                // Only v follows the reversed corners: the band's row 0, 0, 159, 159 becomes 159,
                // 159, 0, 0. The u row goes to the fill as it stands, so a mesh with an asymmetric
                // u row would be mirrored on its back faces.
                vs[k] = v[from];
            }
            raster::fill_quad_tex_keyed(buffer, xs.data(), ys.data(), u.data(), vs.data(),
                                        front_pass ? front_texture : back_texture);
        }
    }
}

}  // namespace parts
