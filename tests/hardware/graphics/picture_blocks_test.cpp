// Picture blocks: put, transparent put, compose, grab, rectangle copies, wipes and fades.
#include "hardware/graphics/picture_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hardware/graphics/mode13h.h"
#include "tests/support/picture_blocks.h"
#include "tests/support/spine_kit.h"

namespace {

using Buffer = std::vector<uint8_t>;

Buffer blank() {
    return Buffer(graphics::buffer_size, 0);
}

// A block whose pixels count up from `first`, never 0.
std::vector<uint8_t> make_block(uint16_t height, uint16_t width, uint8_t first = 1) {
    // The layout is a 4 byte header, height then width, each with its low byte first, followed by
    // the pixels row by row without padding.
    std::vector<uint8_t> bytes(4 + size_t{height} * width);
    bytes[0] = static_cast<uint8_t>(height);
    bytes[1] = static_cast<uint8_t>(height >> 8);
    bytes[2] = static_cast<uint8_t>(width);
    bytes[3] = static_cast<uint8_t>(width >> 8);
    // The pixels run through 1 to 255 and skip 0, which would read as transparent or unpainted.
    // With `first` at 1 the first pixel is 2 and the fourth is 5.
    for (size_t i = 4; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((first + i - 4) % 255 + 1);
    return bytes;
}

const graphics::PictureBlock* as_block(const std::vector<uint8_t>& bytes) {
    // The block is a view of the vector's own bytes, so it is valid only while that vector lives
    // and is not resized.
    return reinterpret_cast<const graphics::PictureBlock*>(bytes.data());
}

std::vector<int> painted(const Buffer& buffer) {
    std::vector<int> where;
    for (int i = 0; i < graphics::buffer_size; ++i) {
        if (buffer[static_cast<size_t>(i)] != 0) where.push_back(i);
    }
    return where;
}

// Counting from 1 so that every source pixel is non-zero.
Buffer numbered() {
    Buffer buffer(graphics::buffer_size);
    // The period of 251 does not divide the row length: one row down the value has moved on by 320
    // - 251 = 69 places, so copying from the wrong row is noticed as well as copying from the
    // wrong column.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i % 251 + 1);
    return buffer;
}

TEST(PictureBlocks, PutCopiesExactlyTheBlock) {
    struct Case {
        uint16_t height, width;
        int16_t x, y;
    };
    // Widths 1 to 5 at even and odd columns cover the short runs. The last two cases end exactly
    // at the right edge and at the last pixel of the buffer.
    const Case cases[] = {{1, 1, 5, 5},  {3, 1, 0, 0},  {3, 2, 9, 1},   {3, 3, 10, 1},
                          {3, 4, 11, 1}, {3, 5, 12, 1}, {2, 3, 317, 0}, {1, 320, 0, 199}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = make_block(c.height, c.width);
        Buffer buffer = blank();
        graphics::put_block(buffer.data(), c.x, c.y, as_block(bytes));
        std::vector<int> expected;
        for (int v = 0; v < c.height; ++v) {
            for (int u = 0; u < c.width; ++u) {
                const int at = (c.y + v) * 320 + c.x + u;
                // Rows outside, columns inside: the same ascending order in which painted() lists
                // its offsets.
                expected.push_back(at);
                EXPECT_EQ(buffer[static_cast<size_t>(at)],
                          bytes[static_cast<size_t>(4 + v * c.width + u)]);
            }
        }
        EXPECT_EQ(painted(buffer), expected) << c.height << "x" << c.width;
    }
}

TEST(PictureBlocks, TransparentPutSkipsColourZero) {
    std::vector<uint8_t> bytes = make_block(2, 3);
    Buffer buffer = blank();
    buffer[320 + 11] = 0x77;
    // Past the header and one row of 3, plus one column: row 1, column 1 of the block.
    bytes[4 + 3 + 1] = 0;  // the pixel over (11, 1)
    graphics::put_block_transparent(buffer.data(), 10, 0, as_block(bytes));
    EXPECT_EQ(buffer[320 + 11], 0x77);
    EXPECT_EQ(buffer[320 + 10], bytes[7]);
    EXPECT_EQ(buffer[12], bytes[6]);
    // Five pixels come from the block, and the sixth is the 0x77 that showed through the hole.
    EXPECT_EQ(painted(buffer).size(), 6u);

    std::vector<uint8_t> zeros = make_block(4, 4);
    std::fill(zeros.begin() + 4, zeros.end(), 0);
    Buffer picture = numbered();
    const Buffer before = picture;
    graphics::put_block_transparent(picture.data(), 50, 60, as_block(zeros));
    // A block with no opaque pixel must change nothing, even over a fully painted picture.
    EXPECT_EQ(picture, before);
}

// Mixed runs: zeros next to 0x80, 0x01, 0x7F and 0xFF.
uint8_t mixed_pixel(int u, int v) {
    const uint8_t pattern[] = {0, 0x80, 0x01, 0, 0x7F, 0xFF, 0, 0, 0x40, 0, 0x08};
    // The pattern moves one column to the left with each row, so the holes do not line up from row
    // to row.
    return pattern[(u + v) % 11];
}

// A block of 19 mixed pixels a row, and one of 53 whose first sixteen are all transparent,
// the next sixteen all opaque and the rest mixed.
TEST(PictureBlocks, TransparentPutOfAWideBlockKeepsExactlyTheZeroPixels) {
    const struct {
        uint16_t width;
        int16_t x;
        uint8_t (*pixel)(int u, int v);
    } cases[] = {
        {19, 301, mixed_pixel},
        {53, 200,
         [](int u, int v) {
             // Columns 0 to 15 are clear, and 16 to 31 hold 0x80 to 0x8F, with no zero among them.
             // Whole groups of equal kind are thus tested beside the mixed tail.
             if (u < 16) return uint8_t{0};
             return u < 32 ? static_cast<uint8_t>(0x70 + u) : mixed_pixel(u, v);
         }},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = support::make_block(3, c.width, c.pixel);
        Buffer picture = numbered();
        const Buffer before = picture;
        graphics::put_block_transparent(picture.data(), c.x, 7, as_block(bytes));
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const auto at = static_cast<size_t>(y * 320 + x);
                // The block is 3 rows high and put at y 7, so it covers rows 7 to 9. Outside it
                // `over` is 0, and the old pixel is expected.
                const bool inside = x >= c.x && x < c.x + c.width && y >= 7 && y < 10;
                const uint8_t over =
                    inside ? bytes[4 + static_cast<size_t>((y - 7) * c.width + x - c.x)] : 0;
                ASSERT_EQ(picture[at], over != 0 ? over : before[at])
                    << c.width << ": " << x << "," << y;
            }
        }
    }
}

// Composing gives what copying the rows and then putting the block transparently gives, on
// those rows only: blocks at both edges, across or beyond the row range, with tails and holes.
TEST(PictureBlocks, ComposeIsACopyOfTheRowsWithTheBlockPutOverThem) {
    // The row ranges cut the blocks differently: the fourth case covers rows 40 to 79 but only 50
    // to 60 count, while the seventh-size block in the sixth case, rows 7 to 9, lies wholly
    // outside 150 to 199 and must leave only the copied rows.
    const struct {
        uint16_t height, width;
        int16_t x, y;
        int16_t y1, y2;
    } cases[] = {
        {3, 53, 200, 7, 0, 199},     {3, 19, 301, 7, 0, 199},   {200, 160, 0, 0, 0, 179},
        {122, 166, 154, 78, 0, 179}, {40, 33, 100, 40, 50, 60}, {3, 40, 10, 7, 150, 199},
        {5, 320, 0, 195, 190, 199},  {3, 40, 10, 7, 0, 10},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = support::make_block(c.height, c.width, mixed_pixel);
        Buffer under = numbered();
        // Reversed, so that the picture underneath differs from the destination's old contents at
        // all but one offset in every 251, and a row that was not copied stands out.
        std::reverse(under.begin(), under.end());
        const Buffer before = numbered();
        Buffer expected = before;
        graphics::copy_rect(under.data(), 0, c.y1, 319, c.y2, expected.data(), 0, c.y1);
        graphics::put_block_transparent(expected.data(), c.x, c.y, as_block(bytes));
        // The transparent put above paints the block's full height, so the rows above y1, and
        // below it those after y2, are set back to what the destination held before.
        std::copy(before.begin(), before.begin() + c.y1 * 320, expected.begin());
        std::copy(before.begin() + (c.y2 + 1) * 320, before.end(),
                  expected.begin() + (c.y2 + 1) * 320);
        Buffer composed = before;
        graphics::compose_block(under.data(), composed.data(), c.y1, c.y2, c.x, c.y,
                                as_block(bytes));
        EXPECT_EQ(composed, expected) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(PictureBlocks, GrabThenPutReproducesTheRectangle) {
    const Buffer source = numbered();
    // Corners are inclusive: columns 10 to 19 and rows 20 to 24 make 10 by 5 pixels after the 4
    // byte header. The 0xCC filling is there to be overwritten.
    std::vector<uint8_t> bytes(4 + 10 * 5, 0xCC);
    auto* block = reinterpret_cast<graphics::PictureBlock*>(bytes.data());
    graphics::grab_block(source.data(), 10, 20, 19, 24, block);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 5);  // height first
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 10);
    Buffer copy = blank();
    graphics::put_block(copy.data(), 10, 20, block);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 24;
            const auto at = static_cast<size_t>(y * 320 + x);
            // Putting the block back where it was grabbed makes source and copy offsets equal, so
            // each inside pixel is compared with its own origin.
            ASSERT_EQ(copy[at], inside ? source[at] : 0) << x << "," << y;
        }
    }
}

TEST(PictureBlocks, CopyRectMovesThePictureUpAndLeft) {
    const Buffer source = numbered();
    Buffer destination = blank();
    graphics::copy_rect(source.data(), 1, 1, 319, 199, destination.data(), 0, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const auto at = static_cast<size_t>(y * 320 + x);
            // The picture moves by one row and one column, 320 + 1 = 321 bytes. Only 319 by 199
            // pixels are copied, so the last column and the last row stay 0.
            const uint8_t expected = x < 319 && y < 199 ? source[at + 321] : 0;
            ASSERT_EQ(destination[at], expected) << x << "," << y;
        }
    }
}

// Whole rows within one buffer are copied one after another from the top: moving up shifts
// the picture, moving down repeats the first row copied.
TEST(PictureBlocks, CopyRectOfWholeRowsWithinABufferGoesRowByRowFromTheTop) {
    const struct {
        int16_t y1, y2, dy;
    } cases[] = {{1, 199, 0}, {0, 198, 1}, {10, 20, 15}, {50, 50, 0}, {0, 199, 0}, {100, 120, 90}};
    for (const auto& c : cases) {
        Buffer buffer = numbered();
        Buffer expected = buffer;
        for (int y = c.y1; y <= c.y2; ++y) {
            const auto from = expected.begin() + y * 320;
            // The expected picture is built in place, one row at a time, because a later copy must
            // see what the earlier ones wrote. Copying from an untouched original would give a
            // different result for the downward moves.
            std::copy(from, from + 320, expected.begin() + (c.dy + y - c.y1) * 320);
        }
        graphics::copy_rect(buffer.data(), 0, c.y1, 319, c.y2, buffer.data(), 0, c.dy);
        EXPECT_EQ(buffer, expected) << c.y1 << ".." << c.y2 << " to " << c.dy;
    }
}

TEST(PictureBlocks, RowSpanAndColumnCopies) {
    const Buffer source = numbered();
    Buffer destination = blank();
    // Columns 4 to 8 of row 7 go to x 100, y 2, which is offset 2 * 320 + 100 = 740, and both end
    // columns are included.
    graphics::copy_row_span(source.data(), 4, 7, 8, destination.data(), 100, 2);
    graphics::copy_column(source.data(), 3, 10, 12, destination.data(), 0, 150);
    EXPECT_EQ(painted(destination),
              (std::vector<int>{740, 741, 742, 743, 744, 150 * 320, 151 * 320, 152 * 320}));
    EXPECT_EQ(destination[740], source[7 * 320 + 4]);
    EXPECT_EQ(destination[744], source[7 * 320 + 8]);
    EXPECT_EQ(destination[152 * 320], source[12 * 320 + 3]);
}

// Sets up mode 13h and waits for a retrace, then runs `what` and waits for one more retrace,
// which shows what the last step wrote. The frames after sync_time are those of `what`.
platform::Clock sync_time = 0;
// Holds the routine for the lambda in run_synced, which captures nothing and so cannot carry its
// argument.
void (*current_what)() = nullptr;

void after_sync(void (*what)()) {
    graphics::set_graphics_mode();
    graphics::wait_retrace();
    sync_time = platform::now();
    what();
    graphics::wait_retrace();
}

support::RunRecord run_synced(void (*what)()) {
    support::RunOptions options;
    // Must stay above the 129 frames that the fade test indexes.
    options.keep_frames = 200;
    current_what = what;
    return spine_test::run_with_hooks([] { after_sync(current_what); }, options);
}

// Offsets (columns of row 0, or rows of column 0) written so far, frame by frame.
std::vector<std::vector<int>> lines_by_frame(const support::RunRecord& run, bool rows) {
    std::vector<std::vector<int>> frames;
    for (const platform::StoredFrame* frame : spine_test::frames_after(run, sync_time)) {
        std::vector<int> lines;
        // Only the first ten offsets are looked at, so a line copied further out does not appear
        // in the lists.
        for (int k = 0; k < 10; ++k) {
            const uint8_t pixel = frame->pixels[static_cast<size_t>(rows ? k * 320 : k)];
            // The wipe tests draw from numbered(), which has no zero pixel, so a non-zero pixel
            // means that its line has been copied.
            if (pixel != 0) lines.push_back(k);
        }
        frames.push_back(lines);
    }
    return frames;
}

TEST(PictureBlocks, WipeStylesCopyInTheirOrder) {
    struct Case {
        uint16_t style;
        int16_t x2, y2;  // the rectangle from (0, 0)
        bool rows;
        // Lines shown at each retrace that the wipe waits for, then at one more.
        std::vector<std::vector<int>> frames;
    };
    // The lists are cumulative. In the first case offsets 0 and 3 come first, then 1 and 2, then
    // 4, and the final extra retrace repeats the full set. Style 0 shows everything in its only
    // frame, so it waits for no retrace, and styles 1 and 6 copy nothing.
    const Case cases[] = {
        {2, 4, 0, false, {{0, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}},
        {2, 3, 0, false, {{0, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}}},
        {4, 0, 4, true, {{0, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}},
        {0, 4, 0, false, {{0, 1, 2, 3, 4}}},
        {1, 9, 9, false, {{}}},
        {6, 9, 9, false, {{}}},
    };
    for (const Case& c : cases) {
        // The lambda captures nothing, so the case reaches it through a static pointer, which is
        // set again on each pass of the loop.
        static const Case* current = nullptr;
        current = &c;
        const auto run = run_synced([] {
            static Buffer source;
            source = numbered();
            graphics::wipe_rect(source.data(), 0, 0, current->x2, current->y2,
                                graphics::video_memory(), 0, 0, current->style);
        });
        EXPECT_EQ(lines_by_frame(run, c.rows), c.frames) << "style " << c.style;
    }
}

TEST(PictureBlocks, InterleavedWipeTakes48Retraces) {
    const auto run = run_synced([] {
        static Buffer source;
        source = numbered();
        graphics::wipe_rect(source.data(), 0, 0, 19, 0, graphics::video_memory(), 0, 0, 3);
    });
    const auto frames = lines_by_frame(run, false);
    // 48 retraces inside the wipe and one more from after_sync.
    ASSERT_EQ(frames.size(), 49u);
    EXPECT_EQ(frames[0], (std::vector<int>{0}));  // pass 0 copies offsets 0 and 16
    EXPECT_EQ(frames[2], (std::vector<int>{0}));
    // A new offset appears every third frame: frames 0 to 2 show pass 0, and frame 3 is the first
    // with pass 1. Offset 16 is beyond the ten that are listed.
    EXPECT_EQ(frames[3], (std::vector<int>{0, 1}));
    EXPECT_EQ(frames[47].size(), 10u);
}

TEST(PictureBlocks, FadeInAndOutSteps) {
    // Three unlike targets, 63, 1 and 32, make the rounding visible: the 1 stays at 0 until the
    // very last step of the fade in.
    static std::array<uint8_t, 768> target{};
    target[0] = 63;
    target[1] = 1;
    target[2] = 32;
    const auto run = run_synced([] {
        // Without a colour of its own here, frame 0 could not be told from the black that step 1
        // writes.
        graphics::set_dac_entry(0, 5, 5, 5);  // the fade in does not start from the DAC
        graphics::fade_in(target.data());
        graphics::fade_out();
    });
    // Frame k shows the palette that fade step k wrote; frame 0 the DAC before.
    const auto frames = spine_test::frames_after(run, sync_time);
    // One frame from before the fades, 64 steps in and 64 steps out.
    ASSERT_EQ(frames.size(), 129u);
    const auto entry0 = [&](size_t step) {
        const auto& dac = frames[step]->dac;
        return std::array<uint8_t, 3>{dac[0], dac[1], dac[2]};
    };
    using Rgb = std::array<uint8_t, 3>;
    EXPECT_EQ(entry0(0), (Rgb{5, 5, 5}));
    EXPECT_EQ(entry0(1), (Rgb{0, 0, 0}));
    // Frame 32 comes from step 32 of 64: 63 gives 31.5 and so 31, 1 gives 0.5 and so 0, and 32
    // gives 16.
    EXPECT_EQ(entry0(32), (Rgb{31, 0, 16}));
    EXPECT_EQ(entry0(63), (Rgb{62, 0, 31}));
    EXPECT_EQ(entry0(64), (Rgb{63, 1, 32}));
    EXPECT_EQ(entry0(65), (Rgb{62, 0, 31}));  // fade out, step 1
    // Frame 96 is step 32 of the fade out, as 96 - 64 = 32, and halfway down it shows the same
    // values as halfway up.
    EXPECT_EQ(entry0(96), (Rgb{31, 0, 16}));
    EXPECT_EQ(entry0(128), (Rgb{0, 0, 0}));
}

}  // namespace
