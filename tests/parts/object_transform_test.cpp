// The turning solids' transform: projection, rotations, face tests, drawing order and textures.
#include "parts/object_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;
using parts_test::pixel;

// The screen position expected for one vertex, named by its index in the mesh.
struct Projected {
    uint16_t vertex;
    int16_t x, y;
};

// Screen tables in host memory for a mesh of `count` vertices.
struct HostTables {
    // The tables point into the two vectors, so the object must outlive each use of them. A copy
    // would still point at the first object's storage; the tests therefore pass it by reference.
    explicit HostTables(uint16_t count) : xs(count), ys(count) {
        tables.screen_x = xs.data();
        tables.screen_y = ys.data();
    }
    std::vector<int16_t> xs, ys;
    parts::ScreenTables tables;
};

// Projects the mesh with its height unscaled (factor 1), turned about y and then about x by the
// same angle. At angle 0 both turns leave the vertices as they are, so a test sees the bare
// projection.
void transform_at(const parts::QuadMesh& mesh, uint16_t angle, HostTables& host) {
    const std::array<parts::Turn, 2> turns = {parts::make_turn(parts::Axis::y, angle),
                                              parts::make_turn(parts::Axis::x, angle)};
    parts::transform_mesh(mesh.vertices, mesh.vertex_count, 1.0f, turns.data(), 2, host.tables);
}

TEST(ObjectTransform, ProjectsTheTablesVerticesAtAngleZero) {
    support::AngleTables tables;
    HostTables cube(parts::cube_vertex_count);
    // The expected numbers fit corners at plus and minus 20, and they tell truncation from
    // rounding: x -20 at z 20 gives 160 - 8000 / 220 = 123.6, kept as 123. Vertices 4 to 7 have z
    // -20 and divide by 180, which makes the near square the larger one, 115 to 204 against 123 to
    // 196.
    transform_at(parts::cube_mesh, 0, cube);
    // x * 400 / (z + 200) + 160 and 100 - y * 400 / (z + 200), truncated.
    const Projected cube_expected[] = {
        {0, 123, 136}, {1, 196, 136}, {2, 196, 63}, {3, 123, 63},
        {4, 115, 144}, {5, 204, 144}, {6, 204, 55}, {7, 115, 55},
    };
    for (const Projected& p : cube_expected) {
        EXPECT_EQ(cube.xs[p.vertex], p.x) << "cube vertex " << p.vertex;
        EXPECT_EQ(cube.ys[p.vertex], p.y) << "cube vertex " << p.vertex;
    }
    HostTables band(parts::band_vertex_count);
    transform_at(parts::band_mesh_10, 0, band);
    // Vertices 3 and 11 lie at the far and near ends of the ring, and only the depth separates
    // their rows: 100 - 4000 / 210 = 80.95 gives 80, while 100 - 4000 / 190 = 78.95 gives 78.
    const Projected band_expected[] = {
        {0, 178, 80}, {16, 178, 119}, {3, 160, 80}, {11, 160, 78}, {7, 140, 80}, {23, 140, 120},
    };
    for (const Projected& p : band_expected) {
        EXPECT_EQ(band.xs[p.vertex], p.x) << "band vertex " << p.vertex;
        EXPECT_EQ(band.ys[p.vertex], p.y) << "band vertex " << p.vertex;
    }
}

// A full circle is 512 steps, so 128 is a quarter turn. Each axis is tried with both unit vectors
// of the plane it turns; a reversed sign would send them to the opposite ends of their axes. The
// small tolerance allows for a cosine that is not exactly 0.
TEST(ObjectTransform, RotationsTurnTheWayTheirFormulasSay) {
    support::AngleTables tables;
    const parts::Turn quarter_y = parts::make_turn(parts::Axis::y, 128);
    const parts::Turn quarter_x = parts::make_turn(parts::Axis::x, 128);
    const parts::Turn quarter_z = parts::make_turn(parts::Axis::z, 128);
    struct Case {
        parts::Turn turn;
        parts::Vertex from, to;
    };
    const Case cases[] = {
        {quarter_y, {1, 0, 0}, {0, 0, -1}}, {quarter_y, {0, 0, 1}, {1, 0, 0}},
        {quarter_x, {0, 1, 0}, {0, 0, -1}}, {quarter_x, {0, 0, 1}, {0, 1, 0}},
        {quarter_z, {1, 0, 0}, {0, -1, 0}}, {quarter_z, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const parts::Vertex r = parts::apply_turn(c.from, c.turn);
        EXPECT_NEAR(r.x, c.to.x, 1e-6);
        EXPECT_NEAR(r.y, c.to.y, 1e-6);
        EXPECT_NEAR(r.z, c.to.z, 1e-6);
    }
    // Angles are reduced modulo 512.
    const parts::Turn wrapped = parts::make_turn(parts::Axis::y, 512 + 128);
    // 640 and 128 must give identical values, not merely close ones. The spiral band test relies
    // on this reduction when it passes angles up to 2044.
    EXPECT_EQ(wrapped.co, quarter_y.co);
    EXPECT_EQ(wrapped.si, quarter_y.si);
}

// The four side faces also count as turned away at angle 0: the near square covers the far one on
// the screen, so they would be seen only from inside the cube.
TEST(ObjectTransform, OnlyTheNearCubeFaceLooksTowardTheViewerAtAngleZero) {
    support::AngleTables tables;
    HostTables cube(parts::cube_vertex_count);
    transform_at(parts::cube_mesh, 0, cube);
    for (uint16_t f = 0; f < parts::cube_face_count; ++f) {
        const auto& c = parts::cube_faces[f].corners;
        EXPECT_EQ(parts::is_front_face(cube.xs.data(), cube.ys.data(), c[0], c[1], c[2]), f == 1)
            << "face " << f;
    }
}

// With y growing downward, (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0) is 100 for the first
// triangle, -100 for the second and 0 for the last two. Zero has to count as not in front, which
// is what sends edge-on faces to the back pass.
TEST(ObjectTransform, FrontFaceTestIsStrictlyClockwise) {
    struct Case {
        std::array<int16_t, 3> xs, ys;
        bool front;
    };
    const Case cases[] = {
        {{10, 20, 20}, {10, 10, 20}, true},   // clockwise on the screen
        {{10, 20, 20}, {10, 20, 10}, false},  // counter-clockwise
        {{10, 20, 30}, {10, 20, 30}, false},  // edge-on: the corners on one line
        {{10, 10, 10}, {10, 10, 10}, false},  // a point
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parts::is_front_face(c.xs.data(), c.ys.data(), 0, 1, 2), c.front);
    }
}

// Colour 0 in a texture is transparent, and the screen starts filled with 3, so each expected
// value names the layer that shows. Column 118 lies between the left edges of the near face (115)
// and the far face (123), which is why a side face is behind it there.
TEST(ObjectTransform, BackFacesShowThroughTheFrontAndTheBackgroundThroughBoth) {
    support::AngleTables tables;
    HostTables cube(parts::cube_vertex_count);
    transform_at(parts::cube_mesh, 0, cube);
    const auto solid7 = make_block(192, 256, [](int, int) { return uint8_t{7}; });
    const auto solid9 = make_block(192, 256, [](int, int) { return uint8_t{9}; });
    const auto clear = make_block(192, 256, [](int, int) { return uint8_t{0}; });
    struct Case {
        const std::vector<uint8_t>* front;
        const std::vector<uint8_t>* back;
        uint8_t centre;  // face 1 in front, face 3 behind it
        uint8_t side;    // (118, 100): face 1 in front, face 0 behind it
    };
    const Case cases[] = {
        {&solid7, &solid9, 7, 7},
        {&clear, &solid9, 9, 9},
        {&clear, &clear, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> screen(64000, 3);
        parts::draw_quad_mesh(screen.data(), parts::cube_mesh, cube.tables, as_block(*c.front),
                              as_block(*c.back));
        EXPECT_EQ(pixel(screen.data(), 160, 100), c.centre);
        EXPECT_EQ(pixel(screen.data(), 118, 100), c.side);
        // This point is outside the cube's outline and must keep the fill.
        EXPECT_EQ(pixel(screen.data(), 10, 10), 3);
    }
}

// The drawing takes its positions from the screen tables, so the mesh vertices can stay zero.
TEST(ObjectTransform, EdgeOnFaceIsDrawnInTheBackPass) {
    // One quad whose first three corners lie on a line: it takes the back texture, with its
    // corners reversed so that the fill sees it clockwise.
    const std::array<parts::Vertex, 4> unused{};
    const std::array<parts::QuadFace, 1> faces = {{{{0, 1, 2, 3}}}};
    const std::array<parts::QuadTexCoords, 1> us = {{{{0, 9, 9, 0}}}};
    const std::array<parts::QuadTexCoords, 1> vs = {{{{0, 0, 9, 9}}}};
    const parts::QuadMesh mesh = {unused.data(), 4, faces.data(), 1, us.data(), vs.data(), false};
    // The corners run down the line x = 10 and then right to (20, 20), which is counter-clockwise;
    // without the reversal the fill would get them the wrong way round. The area is the triangle
    // below the diagonal y = x, and (12, 19) lies inside it.
    std::array<int16_t, 4> xs = {10, 10, 10, 20};
    std::array<int16_t, 4> ys = {10, 15, 20, 20};
    const parts::ScreenTables screen = {xs.data(), ys.data()};
    const auto front = make_block(10, 10, [](int, int) { return uint8_t{7}; });
    const auto back = make_block(10, 10, [](int, int) { return uint8_t{9}; });
    std::vector<uint8_t> buffer(64000, 0);
    parts::draw_quad_mesh(buffer.data(), mesh, screen, as_block(front), as_block(back));
    EXPECT_EQ(pixel(buffer.data(), 12, 19), 9);
    // No pixel of the front texture may appear, so the face is not drawn in both passes.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 7), 0);
}

// The twelve squares get the colours 1 to 12, none of them transparent, so the centre pixel tells
// which square the face took. The back texture is clear and cannot supply a colour of its own.
TEST(ObjectTransform, NearCubeFaceTakesItsSquareOfTheUnfoldedTexture) {
    support::AngleTables tables;
    HostTables cube(parts::cube_vertex_count);
    transform_at(parts::cube_mesh, 0, cube);
    // Each 64 x 64 square of the 256 x 192 cross has its own colour.
    const auto cross = make_block(
        192, 256, [](int u, int v) { return static_cast<uint8_t>(1 + u / 64 + 4 * (v / 64)); });
    const auto clear = make_block(192, 256, [](int, int) { return uint8_t{0}; });
    std::vector<uint8_t> screen(64000, 0);
    parts::draw_quad_mesh(screen.data(), parts::cube_mesh, cube.tables, as_block(cross),
                          as_block(clear));
    EXPECT_EQ(pixel(screen.data(), 160, 100), 1 + 0 + 4 * 1);  // u 0..63, v 64..127
}

// The 160 texture columns are shared by 16 faces, ten each: face 7 takes u 70 to 79 and shows
// colour 8. Neighbouring pixels of one colour are collapsed into one entry, so the list checks the
// order of the faces without fixing their widths.
TEST(ObjectTransform, BandWrapsItsTextureColumnsLeftToRightAndRowsTopDown) {
    support::AngleTables tables;
    HostTables band(parts::band_vertex_count);
    transform_at(parts::band_mesh_40, 0, band);
    const auto clear = make_block(160, 160, [](int, int) { return uint8_t{0}; });
    // Columns: the colour names the face whose ten columns the texel belongs to, plus 1.
    const auto columns =
        make_block(160, 160, [](int u, int) { return static_cast<uint8_t>(1 + u / 10); });
    std::vector<uint8_t> screen(64000, 0);
    parts::draw_quad_mesh(screen.data(), parts::band_mesh_40, band.tables, as_block(columns),
                          as_block(clear));
    std::vector<int> seen;
    for (int x = 0; x < 320; ++x) {
        const int c = pixel(screen.data(), x, 100);
        if (c != 0 && (seen.empty() || seen.back() != c)) seen.push_back(c);
    }
    // The faces nearest the viewer, 7 to 14, from the left edge of the band to its right.
    EXPECT_EQ(seen, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));

    const auto rows =
        make_block(160, 160, [](int, int v) { return static_cast<uint8_t>(1 + v / 20); });
    // Clears the first drawing, so that none of its column colours can be counted as rows.
    std::fill(screen.begin(), screen.end(), 0);
    parts::draw_quad_mesh(screen.data(), parts::band_mesh_40, band.tables, as_block(rows),
                          as_block(clear));
    std::vector<int> down;
    for (int y = 0; y < 200; ++y) {
        // Vertex 11 projects to column 160, the seam between two faces; column 161 lies just
        // inside one of them.
        const int c = pixel(screen.data(), 161, y);
        if (c != 0 && (down.empty() || down.back() != c)) down.push_back(c);
    }
    EXPECT_EQ(down, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The factor has to stretch the height, 10 to 40, before the turns are applied; stretching
// afterwards would pull the turned band along the wrong axis. The comparison is exact, since both
// bands should reach the projection with the same coordinates.
TEST(ObjectTransform, SpiralBandAtSpringFactorFourIsTheTubeBand) {
    support::AngleTables tables;
    HostTables spiral(parts::band_vertex_count), tube(parts::band_vertex_count);
    for (const int t : {0, 37, 200, 511}) {
        const std::array<parts::Turn, 3> turns = {
            parts::make_turn(parts::Axis::y, static_cast<uint16_t>(4 * t)),
            parts::make_turn(parts::Axis::x, static_cast<uint16_t>(2 * t)),
            parts::make_turn(parts::Axis::z, static_cast<uint16_t>(t))};
        parts::transform_mesh(parts::band_vertices_10.data(), parts::band_vertex_count, 4.0f,
                              turns.data(), 3, spiral.tables);
        parts::transform_mesh(parts::band_vertices_40.data(), parts::band_vertex_count, 1.0f,
                              turns.data(), 3, tube.tables);
        EXPECT_EQ(spiral.xs, tube.xs) << t;
        EXPECT_EQ(spiral.ys, tube.ys) << t;
    }
}

// Vertex 16 + k sits straight below vertex k. Face 15 closes the ring by going back to vertices 0
// and 16 instead of on to 16 and 32.
TEST(ObjectTransform, BandVerticesSitOnTwoRingsAtPlusAndMinusTheHalfHeight) {
    const auto band = parts::band_vertices(40.0f);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(band[k].y, 40.0f);
        EXPECT_EQ(band[16 + k].y, -40.0f);
        EXPECT_EQ(band[16 + k].x, band[k].x);
        EXPECT_EQ(band[16 + k].z, band[k].z);
    }
    EXPECT_EQ(parts::band_faces[15].corners, (std::array<uint16_t, 4>{15, 0, 16, 31}));
}

}  // namespace
