// The tunnel's squares: their flight, drawing order, the bio square and the shading palette.
#include "parts/tunnel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "framework/shared_tables.h"
#include "raster/tunnel_fill.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/angle_tables.h"

namespace {

using raster_test::make_block;
using raster_test::same_pixels;
using raster_test::Screen;

// Texels 1..15 in a band around the edge of the texture, holes (0) inside it, so nested squares
// show through each other.
uint8_t band_texel(int u, int v) {
    const bool band = u < 16 || u >= 112 || v < 16 || v >= 112;
    return band ? static_cast<uint8_t>(1 + (u + v) % 15) : uint8_t{0};
}

// The part's state as the load leaves it, over local tables, textures and buffer.
class TunnelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        framework::frame_buffer = screen.data();
        parts::tunnel_texture = block(texture);
        for (size_t b = 0; b < 4; ++b) {
            bios[b] = make_block(70, 71, [b](int, int) { return static_cast<uint8_t>(b + 1); });
            parts::bio_textures[b] = block(bios[b]);
        }
        parts::tunnel_squares = squares.data();
        for (int16_t i = 0; i < 16; ++i) squares[size_t(i)] = {200, 0, 0, int16_t(i * 180), 0};
        parts::newest_square = 0;
        parts::bio_slot = -1;
        parts::bio_frame = 0;
        parts::bio_size = 80;
        parts::bio_angle = 0;
        parts::bio_z = 0;
        parts::bio_moving = 0;
        parts::spin_on = 0;
    }
    void TearDown() override {
        framework::frame_buffer = nullptr;
        parts::tunnel_texture = nullptr;
        for (auto& b : parts::bio_textures) b = nullptr;
        parts::tunnel_squares = nullptr;
    }
    static graphics::PictureBlock* block(std::vector<uint8_t>& bytes) {
        return reinterpret_cast<graphics::PictureBlock*>(bytes.data());
    }

    support::AngleTables tables;
    Screen screen;
    std::vector<uint8_t> texture = make_block(128, 128, band_texel);
    std::array<std::vector<uint8_t>, 4> bios;
    std::array<parts::TunnelSquare, 16> squares{};
};

// A square at 20 after the move stays; at 19 or below it goes back to 2700 in the same move,
// and the highest index sent back becomes the newest.
TEST_F(TunnelTest, MoveSendsTooNearSquaresBack) {
    const struct {
        int16_t z_before, z_after;
    } cases[] = {{70, 20}, {69, 2700}, {0, 2700}, {2700, 2650}, {100, 50}};
    for (size_t i = 0; i < 5; ++i) squares[i].z = cases[i].z_before;
    for (size_t i = 5; i < 16; ++i) squares[i].z = 1000;
    parts::newest_square = 9;
    parts::move_tunnel_squares();
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(int{squares[i].z}, cases[i].z_after) << i;
    EXPECT_EQ(parts::newest_square, 2);
}

// From the initial distances, square 0 goes back at the first move and each square in turn
// after it every 3.6 moves on average; newest_square follows them round.
TEST_F(TunnelTest, FlightSendsSquaresBackInTurn) {
    parts::move_tunnel_squares();
    EXPECT_EQ(parts::newest_square, 0);
    EXPECT_EQ(int{squares[0].z}, 2700);
    EXPECT_EQ(int{squares[1].z}, 130);
    for (int move = 0; move < 3; ++move) parts::move_tunnel_squares();
    EXPECT_EQ(parts::newest_square, 1);  // 130 - 150 < 20
    EXPECT_EQ(int{squares[1].z}, 2700);
}

// The squares are drawn nearest first: those after the newest, then 0 to the newest, with
// shade = draw position / 2, each into the pixels the nearer ones left free. Row 50 stays 0.
TEST_F(TunnelTest, DrawOrderRunsFromTheNewestRound) {
    for (const int16_t newest : {int16_t{0}, int16_t{6}, int16_t{15}}) {
        for (size_t i = 0; i < 16; ++i) {
            const auto position = (i + 15 - size_t(newest)) % 16;  // draw position of square i
            squares[i].z = static_cast<int16_t>(50 + 150 * position);
            squares[i].angle = static_cast<uint8_t>(i * 9);
        }
        parts::newest_square = newest;
        Screen expected;
        for (int k = 0; k < 16; ++k) {
            const auto& sq = squares[size_t((newest + 1 + k) % 16)];
            parts::draw_tunnel_square(expected.data(), sq.size, sq.x, sq.y, sq.z, sq.angle,
                                      static_cast<uint8_t>(k >> 1));
        }
        screen = Screen();
        framework::frame_buffer = screen.data();
        parts::draw_tunnel_squares();
        EXPECT_TRUE(same_pixels(screen, expected)) << "newest " << newest;
        for (int x = 0; x < 320; ++x) ASSERT_EQ(screen.at(x, 50), 0) << x;
    }
}

// The first frame's order: squares 1 to 15, then square 0 at distance 0, last, in shade 7.
// Opaque squares make the first one drawn own every pixel it covers.
TEST_F(TunnelTest, FirstFrameDrawsSquareZeroLast) {
    texture = make_block(128, 128, [](int, int) { return uint8_t{5}; });
    parts::tunnel_texture = block(texture);
    parts::draw_tunnel_squares();
    // Square 0, the only one reaching past the shown window, covers the whole window too: drawn
    // after square 1 it stays hidden there, and nothing is drawn beyond the window.
    EXPECT_EQ(screen.at(160, 100), 5);  // square 1, shade 0
    EXPECT_EQ(screen.at(80, 100), 5);
    EXPECT_EQ(screen.at(40, 100), 0);
}

// The bio square follows the square at bio_slot in its shade, shows BIO2 first and turns by 2.
TEST_F(TunnelTest, BioSquareFollowsItsSlot) {
    parts::draw_tunnel_squares();
    const Screen without_bio = screen;
    EXPECT_EQ(parts::bio_frame, 0);  // hidden: nothing advances

    parts::bio_slot = 4;
    parts::bio_z = 400;
    screen = Screen();
    framework::frame_buffer = screen.data();
    parts::draw_tunnel_squares();
    EXPECT_EQ(parts::bio_frame, 1);
    EXPECT_EQ(parts::bio_angle, 2);
    EXPECT_FALSE(same_pixels(screen, without_bio));
    EXPECT_EQ(screen.at(160, 100), 2 | 2 << 4);  // BIO2's texel 2, shade of position 4
}

TEST_F(TunnelTest, BioPicturesCycleFromTheSecond) {
    parts::bio_slot = 0;
    const uint16_t frames[] = {1, 2, 3, 0, 1};
    for (uint16_t frame : frames) {
        parts::draw_bio_square(0);
        EXPECT_EQ(parts::bio_frame, frame);
        EXPECT_EQ(screen.at(160, 100), frame + 1);
    }
    EXPECT_EQ(parts::bio_angle, 10);
}

// Block k of 0..7 is block 0 dimmed to (8 - k) / 8, block 8 + k block 8 likewise, truncated.
TEST(TunnelPalette, ShadingDimsBlocksZeroAndEight) {
    std::array<uint8_t, 768> palette{};
    for (size_t j = 0; j < 48; ++j) {
        palette[j] = static_cast<uint8_t>(j % 2 ? 63 : 1);
        palette[384 + j] = static_cast<uint8_t>(j % 2 ? 40 : 8);
    }
    parts::shade_tunnel_palette(palette.data());
    const struct {
        size_t byte;
        uint8_t value;
    } cases[] = {
        {1, 63},           {48 + 1, 55},          {4 * 48 + 1, 31},   {7 * 48 + 1, 7},
        {48, 0},           {384 + 1, 40},         {384 + 48 + 1, 35}, {384 + 7 * 48 + 1, 5},
        {384 + 7 * 48, 1}, {384 + 4 * 48 + 2, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(palette[c.byte], c.value) << c.byte;
}

}  // namespace
