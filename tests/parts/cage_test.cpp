// The cage: the creature's turns and pictures, the walls and bars around it, and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "parts/cage.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using parts_test::as_block;
using parts_test::make_block;
using parts_test::pixel;

// With the creature's 11 to 14 and the cleared 0, each colour has one source, so counting a
// colour's pixels tells what was drawn.
constexpr uint8_t walls_colour = 50;
constexpr uint8_t bars_colour = 60;

// The cage's pictures, solid colours (the bars with a hole in every other column), and screen
// tables in host memory, around draw_cage.
class CageTest : public ::testing::Test {
  protected:
    CageTest()
        : walls_(make_block(150, 160, [](int, int) { return walls_colour; })),
          bars_(make_block(150, 160,
                           [](int u, int) { return u % 2 == 0 ? bars_colour : uint8_t{0}; })),
          xs_(parts::cage_vertex_count),
          ys_(parts::cage_vertex_count) {
        for (uint8_t k = 0; k < 4; ++k) {
            frames_[k] = make_block(70, 71, [k](int, int) { return static_cast<uint8_t>(11 + k); });
            parts::creature_frames[k] = block(frames_[k]);
        }
        parts::walls_texture = block(walls_);
        parts::bars_texture = block(bars_);
        // Has to be set before turn(), which writes the projected vertices through it.
        parts::cage_screen = {xs_.data(), ys_.data()};
        parts::face_count = parts::cage_face_count;
        parts::creature_size = 75;
        parts::creature_x = 160;
        parts::creature_y = 100;
        parts::creature_angle = 0;
        parts::creature_frame = 0;
        turn(0);
    }
    // The globals point into this fixture's vectors, so they are cleared before those are freed.
    ~CageTest() override {
        parts::creature_frames = {};
        parts::walls_texture = nullptr;
        parts::bars_texture = nullptr;
        parts::cage_screen = {};
    }

    static graphics::PictureBlock* block(std::vector<uint8_t>& bytes) {
        return reinterpret_cast<graphics::PictureBlock*>(bytes.data());
    }
    // Puts the cage's vertices on the screen, turned by 2t about x and by t about z, into the
    // tables that draw_cage gets through cage_screen.
    void turn(uint16_t t) {
        const std::array<parts::Turn, 2> turns = {
            parts::make_turn(parts::Axis::x, static_cast<uint16_t>(2 * t)),
            parts::make_turn(parts::Axis::z, t)};
        parts::transform_mesh(parts::cage_vertices.data(), parts::cage_vertex_count, 1.0f,
                              turns.data(), 2, parts::cage_screen);
    }
    long count(uint8_t colour) const { return std::count(screen.begin(), screen.end(), colour); }

    support::AngleTables tables_;
    std::vector<uint8_t> walls_, bars_;
    std::array<std::vector<uint8_t>, 4> frames_;
    std::vector<int16_t> xs_, ys_;
    std::vector<uint8_t> screen = std::vector<uint8_t>(64000, 0);
};

// The angle grows by 2 a call and wraps as a byte: 130 calls give 260 - 256 = 4. The picture is
// (frame + 1) / 2 modulo 4, so frame 0 shows picture 0, frames 1 and 2 show picture 1, and frame 7
// is back at 0.
TEST_F(CageTest, CreatureTurnsAndChangesPictureOncePerDrawnFrame) {
    // Without faces neither walls nor bars can cover the pixel read below, which is the creature's
    // centre and so lies inside the square at any angle.
    parts::face_count = 0;
    const std::array<int, 11> pictures = {0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1};
    for (int frame = 0; frame < 130; ++frame) {
        std::fill(screen.begin(), screen.end(), 0);
        parts::draw_cage(screen.data());
        EXPECT_EQ(parts::creature_angle, static_cast<uint8_t>(2 * (frame + 1)));
        if (frame < static_cast<int>(pictures.size())) {
            EXPECT_EQ(pixel(screen.data(), 160, 100), 11 + pictures[static_cast<size_t>(frame)])
                << "frame " << frame;
        }
    }
    EXPECT_EQ(parts::creature_angle, 4);  // 2, 4, ..., 254, 0, 2, 4
}

TEST_F(CageTest, WithNoFacesLeftOnlyTheCreatureIsDrawn) {
    // Drawn with all faces first, so that the zero counts below are due to face_count and not to
    // textures that never appear.
    parts::draw_cage(screen.data());
    EXPECT_GT(count(walls_colour), 0);
    EXPECT_GT(count(bars_colour), 0);

    parts::face_count = 0;
    std::fill(screen.begin(), screen.end(), 0);
    parts::draw_cage(screen.data());
    EXPECT_EQ(count(walls_colour), 0);
    EXPECT_EQ(count(bars_colour), 0);
    const long creature = count(11) + count(12) + count(13) + count(14);
    EXPECT_EQ(creature + count(0), 64000);
    // A square of side 75 turned by a small angle covers about 75 * 75 pixels.
    EXPECT_GT(creature, 75 * 75 - 300);
    EXPECT_LT(creature, 75 * 75 + 300);
}

// The holes are the zero pixels in the odd columns of the bars' picture; drawing them would paint
// the background colour over the creature.
TEST_F(CageTest, WallsAreOpaqueBehindTheCreatureAndBarsKeyedInFront) {
    parts::draw_cage(screen.data());
    // In the middle the creature covers the walls; the bars' holes let it show.
    EXPECT_GT(count(11) + count(12), 0);
    const uint8_t centre = pixel(screen.data(), 160, 100);
    EXPECT_TRUE(centre == bars_colour || centre == 12) << int{centre};
}

TEST_F(CageTest, GrownCreatureOffTheScreenStaysInsideTheBuffer) {
    // About the end of the part: the square is 495 wide and centred far above the screen.
    constexpr size_t guard = 4096;
    // About twelve screen rows on either side hold EEh, a value none of the pictures contains, so
    // a pixel drawn there shows up as a changed byte.
    std::vector<uint8_t> guarded(guard + 64000 + guard, 0xEE);
    std::fill_n(guarded.begin() + guard, 64000, 0);
    parts::face_count = 0;
    // At 150 the square is 225 wide around y = -50 and crosses the top edge; at 250 it is 325 wide
    // and passes the left and right edges too; at 420 its centre is at y = -320.
    for (const int d : {150, 250, 420}) {
        parts::creature_size = static_cast<int16_t>(75 + d);
        parts::creature_y = static_cast<int16_t>(100 - d);
        parts::draw_cage(guarded.data() + guard);
    }
    EXPECT_TRUE(
        std::all_of(guarded.begin(), guarded.begin() + guard, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(
        std::all_of(guarded.end() - guard, guarded.end(), [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
