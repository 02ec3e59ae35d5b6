// The sphere: its mesh, the ripple over it, the projection and the faces it draws.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "parts/sphere.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using Heights = std::array<int16_t, 112>;

// Points the part at a height field, velocities and points of its own.
struct Sphere : ::testing::Test {
    Heights velocity{};
    std::array<parts::ScreenPoint, 114> points{};
    support::AngleTables tables;
    Sphere() {
        parts::ripple_velocity = velocity.data();
        parts::sphere_points = points.data();
    }
    ~Sphere() override {
        parts::ripple_velocity = nullptr;
        parts::sphere_points = nullptr;
    }
    void project(const Heights& h, uint16_t tilt, uint16_t spin) {
        parts::tilt_angle = tilt;
        parts::spin_angle = spin;
        parts::project_sphere(h.data());
    }
};

TEST(SphereMesh, VerticesAndFacesFollowRingsAndMeridians) {
    const auto near = [](const parts::SphereVertex& v, int32_t x, int32_t y, int32_t z) {
        return std::abs(v.x - x) <= 1 && std::abs(v.y - y) <= 1 && std::abs(v.z - z) <= 1;
    };
    EXPECT_TRUE(near(parts::sphere_vertices[0], 0, 0, 1638400));
    EXPECT_TRUE(near(parts::sphere_vertices[1], 626988, 0, 1513684));
    EXPECT_TRUE(near(parts::sphere_vertices[19], 819200, 819200, 1158523));
    EXPECT_TRUE(near(parts::sphere_vertices[113], 0, 0, -1638400));
    const struct {
        size_t face;
        uint16_t a, b, c;
    } faces[] = {
        {0, 0, 1, 2},      {15, 0, 16, 1},       {16, 1, 17, 18},
        {17, 1, 18, 2},    {46, 16, 32, 17},     {47, 16, 17, 1},
        {207, 96, 97, 81}, {208, 113, 112, 111}, {223, 113, 97, 112},
    };
    for (const auto& f : faces) {
        const parts::SphereFace& got = parts::sphere_faces[f.face];
        EXPECT_EQ(got.a, f.a) << "face " << f.face;
        EXPECT_EQ(got.b, f.b) << "face " << f.face;
        EXPECT_EQ(got.c, f.c) << "face " << f.face;
    }
}

TEST_F(Sphere, RippleStepMovesTheStruckBump) {
    Heights src{}, dst{};
    src[27] = 1023;
    for (int k : {11, 26, 28, 43}) src[size_t(k)] = 511;
    parts::ripple_step(src.data(), dst.data());
    EXPECT_EQ(dst[27], 1015);  // (511 - 1023) / 64 = -8
    EXPECT_EQ(velocity[27], -8);
    EXPECT_EQ(dst[26], 507);  // mean (1023 + 0 + 0 + 0) / 4 = 255, (255 - 511) / 64 = -4
    EXPECT_EQ(dst[12], 5);    // row 0, three neighbours: (511 + 0 + 511) / 3 = 340
    EXPECT_EQ(dst[0], 0);
}

// Rows 1 to 5 close into rings: column 0 and column 15 are neighbours. Negative differences
// truncate toward zero.
TEST_F(Sphere, RippleRingsWrapAndDivisionsTruncate) {
    const struct {
        size_t set;
        int16_t value;
        size_t watched;
        int16_t want;
    } cases[] = {
        {31, 640, 16, 2},        // column 15 feeds column 0 of its row: 160 / 64
        {16, 640, 31, 2},        // and back
        {16, 640, 17, 2},        // column 1's left neighbour
        {27, 1023, 27, 1008},    // (0 - 1023) / 64 truncates to -15, not -16
        {27, -1023, 27, -1008},  // (0 + 1023) / 64 truncates to 15
        {27, 63, 27, 63},        // (0 - 63) / 64 truncates to 0
    };
    for (const auto& c : cases) {
        Heights src{}, dst{};
        velocity.fill(0);
        src[c.set] = c.value;
        parts::ripple_step(src.data(), dst.data());
        EXPECT_EQ(dst[c.watched], c.want) << "cell " << c.set << " = " << c.value;
    }
}

TEST_F(Sphere, CornerCellsStayZeroWhileTheRippleRuns) {
    Heights a{}, b{};
    a[27] = 1023;
    for (int k : {11, 26, 28, 43}) a[size_t(k)] = 511;
    for (int step = 0; step < 300; ++step) {
        parts::ripple_step(a.data(), b.data());
        std::swap(a, b);
        for (size_t k : {0u, 15u, 96u, 111u}) {
            ASSERT_EQ(a[k], 0) << "step " << step;
            ASSERT_EQ(velocity[k], 0) << "step " << step;
        }
    }
}

// Known answers of the turn and projection; a depth past 255 keeps its low 8 bits.
TEST_F(Sphere, ProjectionOfChosenVertices) {
    Heights bump{};
    bump[0] = 700;  // vertex 1's radius factor 356
    Heights ring{};
    for (size_t k = 0; k < 16; ++k) ring[k] = 112;  // north pole's factor 272
    const struct {
        const char* what;
        Heights h;
        uint16_t tilt, spin;
        size_t vertex;
        int16_t sx, sy;
        uint8_t depth;
    } cases[] = {
        {"north pole", {}, 0, 0, 0, 160, 100, 250},
        {"vertex 1", {}, 0, 0, 1, 172, 100, 242},
        {"north pole tilted a quarter", {}, 128, 0, 0, 160, 47, 150},
        {"vertex 1 spun a quarter", {}, 0, 128, 1, 121, 100, 188},
        {"vertex 1 raised", bump, 0, 0, 1, 175, 100, 22},
        {"north pole raised by its ring", ring, 0, 0, 0, 160, 100, 0},
    };
    for (const auto& c : cases) {
        project(c.h, c.tilt, c.spin);
        EXPECT_EQ(points[c.vertex].sx, c.sx) << c.what;
        EXPECT_EQ(points[c.vertex].sy, c.sy) << c.what;
        EXPECT_EQ(points[c.vertex].depth, c.depth) << c.what;
    }
}

// A south ring raised to factor 384 puts the south pole exactly on the eye (D = 0).
TEST_F(Sphere, ProjectionSurvivesAPointOnTheEye) {
    Heights h{};
    for (size_t k = 96; k < 112; ++k) h[k] = 896;
    project(h, 0, 0);
    EXPECT_EQ(points[113].sx, 160);
    EXPECT_EQ(points[113].sy, 100);
    EXPECT_EQ(points[113].depth, 0);
}

// Seen from 150 units the outline of the sphere of radius 100 lies at depth 150 - 100^2 / 150,
// about 83: faces clearly nearer wind clockwise on the screen, faces past the middle the other
// way, at every angle.
TEST_F(Sphere, NearFacesAreClockwiseFarFacesAreNot) {
    for (uint16_t angle = 0; angle < 512; angle += 37) {
        project(Heights{}, angle, static_cast<uint16_t>((angle * 3) & 511));
        for (const parts::SphereFace& f : parts::sphere_faces) {
            const auto& p0 = points[f.a];
            const auto& p1 = points[f.b];
            const auto& p2 = points[f.c];
            const int cross = (p1.sx - p0.sx) * (p2.sy - p0.sy) - (p1.sy - p0.sy) * (p2.sx - p0.sx);
            const int depth = p0.depth + p1.depth + p2.depth;
            if (depth < 3 * 75) {
                EXPECT_GT(cross, 0)
                    << "angle " << angle << " face " << (&f - parts::sphere_faces.data());
            }
            if (depth > 3 * 155) {
                EXPECT_LT(cross, 0)
                    << "angle " << angle << " face " << (&f - parts::sphere_faces.data());
            }
        }
    }
}

// Facing the south cap, the middle of the screen shows the cap's colour (50 + 57 + 57) / 3
// and the corners keep the background.
TEST_F(Sphere, DrawnSphereShowsTheNearestCap) {
    project(Heights{}, 0, 0);
    std::vector<uint8_t> screen(64000, 255);
    parts::draw_sphere(screen.data());
    EXPECT_EQ(screen[105 * 320 + 165], 54);
    EXPECT_EQ(screen[95 * 320 + 150], 54);
    for (int corner : {0, 319, 199 * 320, 63999}) EXPECT_EQ(screen[size_t(corner)], 255);
    int drawn = 0;
    for (uint8_t p : screen) drawn += p != 255 ? 1 : 0;
    // The outline is a polygon inside the true sphere's disc of radius 80 * 100 / sqrt(150^2 -
    // 100^2), about 71.6 pixels.
    EXPECT_GT(drawn, 13000);
    EXPECT_LT(drawn, 16100);
}

}  // namespace
