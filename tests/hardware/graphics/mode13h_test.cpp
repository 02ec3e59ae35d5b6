// Mode 13h drawing: rows, spans, boxes, tiles, glyphs, text, the palette and the retrace wait.
#include "hardware/graphics/mode13h.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/spine_kit.h"

namespace {

using Buffer = std::vector<uint8_t>;

Buffer blank(uint8_t colour = 0) {
    return Buffer(graphics::buffer_size, colour);
}

// Every pixel of the buffer that is not `background`, as y * 320 + x.
std::vector<int> painted(const Buffer& buffer, uint8_t background = 0) {
    std::vector<int> where;
    for (int i = 0; i < graphics::buffer_size; ++i) {
        // Offsets are collected in ascending order, so expected lists must be written row by row
        // from the top, left to right.
        if (buffer[static_cast<size_t>(i)] != background) where.push_back(i);
    }
    return where;
}

std::vector<int> span(int x1, int x2, int y) {
    std::vector<int> where;
    // When x2 is less than x1 the loop does not run and the span is empty, which is what a line of
    // no pixels should match.
    for (int x = x1; x <= x2; ++x) where.push_back(y * 320 + x);
    return where;
}

TEST(Mode13h, RowOffsets) {
    EXPECT_EQ(graphics::row_offsets[0], 0);
    EXPECT_EQ(graphics::row_offsets[1], 320);
    EXPECT_EQ(graphics::row_offsets[199], 63680);
}

TEST(Mode13h, HorizontalSpansCoverExactlyTheirPixels) {
    struct Case {
        int16_t x1, y, x2;
    };
    // The case from 7 to 6 must draw nothing. The others take lengths 1 to 5 from an even column,
    // an odd start, a full row, and the last three pixels of the buffer, where one pixel too many
    // would run past its end.
    const Case cases[] = {{7, 3, 7},   {7, 3, 6},   {0, 5, 319}, {10, 0, 10}, {10, 0, 11},
                          {10, 0, 12}, {10, 0, 13}, {10, 0, 14}, {11, 9, 15}, {317, 199, 319}};
    for (const Case& c : cases) {
        Buffer buffer = blank();
        graphics::draw_hline(buffer.data(), c.x1, c.y, c.x2, 0x5C);
        EXPECT_EQ(painted(buffer), span(c.x1, c.x2, c.y)) << c.x1 << ".." << c.x2;
        for (const int at : painted(buffer)) EXPECT_EQ(buffer[static_cast<size_t>(at)], 0x5C);
    }
}

TEST(Mode13h, ClearAndCopyWholeBuffers) {
    Buffer source = blank(1);
    graphics::clear_buffer(source.data(), 0xAB);
    // With the fill colour as background, an empty list means that no pixel was missed.
    EXPECT_TRUE(painted(source, 0xAB).empty());
    // One odd pixel in an otherwise even buffer shows that the copy carries the contents and not
    // just a colour, and the checks after it show that the source is unchanged.
    source[12345] = 7;
    Buffer destination = blank();
    graphics::copy_buffer(source.data(), destination.data());
    EXPECT_EQ(destination, source);
    EXPECT_EQ(source[12345], 7);
    EXPECT_EQ(source[0], 0xAB);
}

TEST(Mode13h, BoxesLinesAndPixels) {
    Buffer buffer = blank();
    // Both corners belong to the box: columns 3 to 7 and rows 2 to 4 make 15 pixels.
    graphics::fill_box(buffer.data(), 3, 2, 7, 4, 9);
    std::vector<int> box;
    for (int y = 2; y <= 4; ++y) {
        for (int x = 3; x <= 7; ++x) box.push_back(y * 320 + x);
    }
    EXPECT_EQ(painted(buffer), box);

    buffer = blank();
    graphics::draw_rect(buffer.data(), 10, 20, 13, 22, 4);
    // Only the outline is drawn: the middle row, 21, has columns 10 and 13 and nothing between
    // them.
    EXPECT_EQ(painted(buffer),
              (std::vector<int>{20 * 320 + 10, 20 * 320 + 11, 20 * 320 + 12, 20 * 320 + 13,
                                21 * 320 + 10, 21 * 320 + 13, 22 * 320 + 10, 22 * 320 + 11,
                                22 * 320 + 12, 22 * 320 + 13}));

    buffer = blank();
    graphics::draw_vline(buffer.data(), 319, 197, 199, 2);
    graphics::put_pixel(buffer.data(), 0, 0, 3);
    // 63999 is 199 * 320 + 319, the last pixel of the buffer, so the vertical line includes its
    // lower end.
    EXPECT_EQ(painted(buffer), (std::vector<int>{0, 197 * 320 + 319, 198 * 320 + 319, 63999}));
    EXPECT_EQ(graphics::get_pixel(buffer.data(), 319, 198), 2);
    EXPECT_EQ(graphics::get_pixel(buffer.data(), 0, 0), 3);
}

TEST(Mode13h, TilesPutGetAndPaintOverNonZeroOnly) {
    for (const uint16_t size : {uint16_t{8}, uint16_t{16}}) {
        std::vector<uint8_t> tile(size * size);
        // The values run from 1 to 255 and start again at 1, so no tile pixel is 0 and counting
        // the non-zero pixels counts the whole tile.
        for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>(i % 255 + 1);
        Buffer buffer = blank();
        // The 8 and 16 pixel routines share their signatures, so one loop body tests both sizes.
        auto put = size == 8 ? graphics::put_tile8 : graphics::put_tile16;
        auto get = size == 8 ? graphics::get_tile8 : graphics::get_tile16;
        auto over = size == 8 ? graphics::put_tile8_over : graphics::put_tile16_over;
        put(buffer.data(), 100, 50, tile.data());
        EXPECT_EQ(painted(buffer).size(), tile.size());
        EXPECT_EQ(buffer[50 * 320 + 100], 1);
        EXPECT_EQ(buffer[static_cast<size_t>((50 + size - 1) * 320 + 100 + size - 1)], tile.back());
        std::vector<uint8_t> back(tile.size());
        get(buffer.data(), 100, 50, back.data());
        EXPECT_EQ(back, tile);

        buffer = blank();
        buffer[50 * 320 + 101] = 0xEE;  // the only non-zero destination pixel
        // It is the destination that decides here, not the tile: only the pixel already non-zero
        // is replaced. It lies one column into the tile and so takes tile[1], which is 2.
        over(buffer.data(), 100, 50, tile.data());
        EXPECT_EQ(painted(buffer), (std::vector<int>{50 * 320 + 101})) << size;
        EXPECT_EQ(buffer[50 * 320 + 101], 2);
    }
}

TEST(Mode13h, GlyphBitsMostSignificantFirst) {
    std::array<uint8_t, 8 * 128> font8{};
    // A glyph is 8 bytes, one per row, found at 8 times its character code. Row 2 drawn at y 10
    // lands on row 12, and 0x81 sets its first and last columns, 40 and 47.
    font8[8 * 'A' + 2] = 0x81;
    Buffer buffer = blank();
    graphics::draw_char8(buffer.data(), 40, 10, 'A', 6, font8.data());
    EXPECT_EQ(painted(buffer), (std::vector<int>{12 * 320 + 40, 12 * 320 + 47}));

    std::array<uint8_t, 32 * 128> font16{};
    // A 16 pixel glyph takes 32 bytes, two per row with the low byte first, so these two bytes are
    // both row 3.
    font16[32 * 'B' + 2 * 3] = 0x01;      // low byte: bit 0 is the rightmost pixel
    font16[32 * 'B' + 2 * 3 + 1] = 0x80;  // high byte: bit 15 is the leftmost
    buffer = blank();
    graphics::draw_char16(buffer.data(), 0, 0, 'B', 6, font16.data());
    EXPECT_EQ(painted(buffer), (std::vector<int>{3 * 320 + 0, 3 * 320 + 15}));
}

TEST(Mode13h, TextAdvancesByTheGlyphWidth) {
    std::array<uint8_t, 8 * 128> font8{};
    // Each digit has only its top left pixel, so every painted offset marks where a character
    // begins.
    for (int c = '0'; c <= '9'; ++c) font8[static_cast<size_t>(8 * c)] = 0x80;
    Buffer buffer = blank();
    // The four characters start at x 16, 24, 32 and 40. The one at 24 is the hyphen and leaves no
    // mark.
    graphics::print_text8(buffer.data(), 16, 1, 0x11, font8.data(), "%d-%d", 4, 27);
    // "4-27": the hyphen has no pixels in this font.
    EXPECT_EQ(painted(buffer), (std::vector<int>{320 + 16, 320 + 32, 320 + 40}));

    std::array<uint8_t, 32 * 128> font16{};
    font16[32 * 'x' + 1] = 0x80;
    buffer = blank();
    // The second glyph starts 16 pixels after the first, and its one pixel is its leftmost.
    graphics::draw_text16(buffer.data(), 0, 0, "xx", 1, font16.data());
    EXPECT_EQ(painted(buffer), (std::vector<int>{0, 16}));
}

TEST(Mode13h, PaletteRoundTripAndSingleEntry) {
    // Static so that the lambda, which captures nothing, can use them.
    static std::array<uint8_t, 768> written{};
    static std::array<uint8_t, 768> read{};
    // Values stay below 64 because the DAC keeps 6 bits a channel. Larger ones would not read back
    // as written.
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>((i * 7) % 64);
    support::RunOptions options;
    options.keep_frames = 10;
    const auto run = spine_test::run_with_hooks(
        [] {
            graphics::set_graphics_mode();
            graphics::set_palette(written.data());
            graphics::set_dac_entry(200, 1, 2, 3);
            graphics::get_palette(read.data());
            // A frame is stored at a retrace, so this wait puts the finished palette into the last
            // frame that is checked below.
            graphics::wait_retrace();
        },
        options);
    std::array<uint8_t, 768> expected = written;
    // Entry 200 begins at byte 3 * 200 = 600. The bytes on either side must keep what set_palette
    // wrote.
    expected[600] = 1;
    expected[601] = 2;
    expected[602] = 3;
    EXPECT_EQ(read, expected);
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back().dac, expected);
    EXPECT_EQ(run.frames.back().mode, 0x13);
}

TEST(Mode13h, RetraceWaitDuringARetraceWaitsForTheNextOne) {
    // Both times are taken inside the machine run and compared after it.
    static platform::Clock first = 0;
    static platform::Clock second = 0;
    spine_test::run_with_hooks([] {
        graphics::wait_retrace();
        first = platform::now();
        graphics::wait_retrace();  // called at the very start of a retrace
        second = platform::now();
    });
    const double period = platform::pit_input_hz / platform::retrace_hz;
    // If the second wait took the retrace already under way for its own, the difference would be
    // near 0 and not one full period. The tolerance is two clock units.
    EXPECT_NEAR(static_cast<double>(second - first), period, 2.0);
}

}  // namespace
