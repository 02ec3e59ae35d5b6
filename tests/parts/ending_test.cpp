// The ending: its text's glyphs and colours, the scrolling layer and the rising credit rolls.
#include "parts/ending.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/parts/parts_fixture.h"

namespace {

using parts_test::make_block;
using parts_test::pixel;

constexpr uint8_t glyph_height = 4;

// The one test block as the picture of both rolls.
std::array<graphics::PictureBlock*, 2> both_rolls(std::vector<uint8_t>& picture) {
    auto* block = reinterpret_cast<graphics::PictureBlock*>(picture.data());
    return {block, block};
}

// A font of codes 32..126: 'A' 3 wide and solid over 24 columns, 'B' 5 wide with only its
// column 0 set, 'W' 30 wide and solid, every other code 2 wide and blank.
std::vector<uint8_t> make_font() {
    std::vector<uint8_t> font{glyph_height};
    for (int code = 32; code <= 126; ++code) {
        const uint8_t width = code == 'A' ? 3 : code == 'B' ? 5 : code == 'W' ? 30 : 2;
        font.push_back(width);
        for (int r = 0; r < glyph_height; ++r) {
            const bool solid = code == 'A' || code == 'W';
            font.push_back(solid ? 0xFF : code == 'B' ? 0x80 : 0);
            font.push_back(solid ? 0xFF : 0);
            font.push_back(solid ? 0xFF : 0);
        }
    }
    return font;
}

class EndingText : public ::testing::Test {
  protected:
    EndingText() : font_(make_font()), screen(64000, 0) { parts::ending_font = font_.data(); }
    ~EndingText() override { parts::ending_font = nullptr; }

    // The columns of `row` that hold `colour`.
    std::vector<int> columns(int row, uint8_t colour) const {
        std::vector<int> found;
        for (int x = 0; x < 320; ++x) {
            if (pixel(screen.data(), x, row) == colour) found.push_back(x);
        }
        return found;
    }

    std::vector<uint8_t> font_;
    std::vector<uint8_t> screen;
};

TEST_F(EndingText, GlyphDrawsWidthPlusOneColumnsAndAdvancesByItsWidth) {
    struct Case {
        uint8_t character;
        uint16_t advance;
        std::vector<int> drawn;  // columns of row 21 from x = 10
    };
    const std::vector<Case> cases = {
        {'A', 3, {10, 11, 12, 13}},
        {'B', 5, {10}},
        {'W', 30, {}},  // filled below: columns 0 to 23 only
        {' ', 2, {}},
    };
    for (Case c : cases) {
        if (c.character == 'W') {
            for (int x = 10; x < 34; ++x) c.drawn.push_back(x);
        }
        std::fill(screen.begin(), screen.end(), 0);
        EXPECT_EQ(parts::draw_glyph(screen.data(), 10, 20, c.character, 9), c.advance);
        EXPECT_EQ(columns(21, 9), c.drawn) << c.character;
        EXPECT_EQ(columns(19, 9), std::vector<int>{});
        EXPECT_EQ(columns(24, 9), std::vector<int>{});
    }
}

TEST_F(EndingText, GlyphLeavesTheBackgroundBetweenItsStrokes) {
    std::fill(screen.begin(), screen.end(), 3);
    parts::draw_glyph(screen.data(), 10, 20, 'B', 9);
    EXPECT_EQ(pixel(screen.data(), 10, 20), 9);
    EXPECT_EQ(pixel(screen.data(), 11, 20), 3);
}

TEST_F(EndingText, BracketsSwitchToTheBrightColourAndTakeNoRoom) {
    parts::draw_credit_text(screen.data(), 100, 50, "A[A]A");
    // Each glyph's column W is overdrawn by the next glyph's column 0.
    std::vector<int> normal = {100, 101, 102, 106, 107, 108, 109};
    EXPECT_EQ(columns(50, parts::text_colour), normal);
    EXPECT_EQ(columns(50, parts::bright_colour), (std::vector<int>{103, 104, 105}));
    EXPECT_EQ(parts::credit_text_width("A[A]A"), 9);
    EXPECT_EQ(parts::credit_text_width("[AB]"), 8);
    EXPECT_EQ(parts::credit_text_width(""), 0);
}

TEST_F(EndingText, LineWiderThanTheScreenIsCutAtTheRowsEdges) {
    parts::draw_credit_text(screen.data(), 310, 10, "WW");
    parts::draw_credit_text(screen.data(), -40, 100, "WW");
    EXPECT_EQ(pixel(screen.data(), 319, 10), parts::text_colour);
    EXPECT_EQ(pixel(screen.data(), 0, 100), parts::text_colour);
    // Nothing wraps onto the next row's start or the previous row's end.
    for (int row = 9; row <= 14; ++row) EXPECT_EQ(pixel(screen.data(), 0, row), 0) << row;
    for (int row = 99; row <= 104; ++row) EXPECT_EQ(pixel(screen.data(), 319, row), 0) << row;
    // Rows past the bottom of the buffer are not written.
    std::vector<uint8_t> guarded(64000 + 320 * glyph_height, 0);
    parts::draw_credit_text(guarded.data(), 0, 198, "A");
    EXPECT_EQ(guarded[199 * 320], parts::text_colour);
    EXPECT_EQ(guarded[200 * 320], 0);
}

TEST_F(EndingText, FirstRollTextReachesTheTopAfter180StepsAnd180PixelsToTheLeft) {
    std::vector<uint8_t> compose(64000, 0);
    framework::frame_buffer = screen.data();
    parts::compose_buffer = compose.data();
    parts::draw_credit_text(screen.data(), 247, parts::roll_text_row, "[AA]");
    for (int step = 0; step < 180; ++step) parts::scroll_text_layer(parts::Roll::first);
    EXPECT_EQ(columns(0, parts::bright_colour), (std::vector<int>{67, 68, 69, 70, 71, 72, 73}));
    EXPECT_EQ(columns(3, parts::bright_colour).size(), 7u);
    EXPECT_EQ(columns(4, parts::bright_colour).size(), 0u);
    parts::scroll_text_layer(parts::Roll::first);
    EXPECT_EQ(columns(0, parts::bright_colour), (std::vector<int>{66, 67, 68, 69, 70, 71, 72}));
    framework::frame_buffer = nullptr;
    parts::compose_buffer = nullptr;
}

// One step of either roll, pixel by pixel: the layer moves up (and in the first roll left), and
// what the move does not reach takes the compose buffer's pixels; the picture is then composed
// over the moved layer.
TEST(EndingScroll, LayerMovesAndItsUncoveredEdgesTakeTheComposeBuffers) {
    auto picture = make_block(30, 40, [](int u, int v) { return uint8_t((u + v) % 3 * 90); });
    for (const parts::Roll roll : {parts::Roll::first, parts::Roll::second}) {
        const int x0 = roll == parts::Roll::first ? 1 : 0;
        std::vector<uint8_t> text(64000), compose(64000);
        for (size_t i = 0; i < text.size(); ++i) {
            text[i] = static_cast<uint8_t>(i % 251);
            compose[i] = static_cast<uint8_t>(i % 13 + 1);
        }
        const std::vector<uint8_t> old_text = text, old_compose = compose;
        framework::frame_buffer = text.data();
        parts::compose_buffer = compose.data();
        parts::ending_pictures = both_rolls(picture);
        parts::scroll_text_layer(roll);
        parts::put_roll_picture(roll);
        const int px = roll == parts::Roll::first ? 0 : 154;
        const int py = roll == parts::Roll::first ? 0 : 78;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool moved = y < 199 && x < 320 - x0;
                const uint8_t want =
                    moved ? pixel(old_text.data(), x + x0, y + 1) : pixel(old_compose.data(), x, y);
                ASSERT_EQ(pixel(text.data(), x, y), want) << x0 << ": " << x << "," << y;
                const bool inside = x >= px && x < px + 40 && y >= py && y < py + 30;
                const uint8_t over = inside ? picture[size_t(4 + (y - py) * 40 + x - px)] : 0;
                ASSERT_EQ(pixel(compose.data(), x, y), over != 0 ? over : want) << x << "," << y;
            }
        }
        framework::frame_buffer = nullptr;
        parts::compose_buffer = nullptr;
        parts::ending_pictures = {};
    }
}

struct RollCase {
    parts::Roll roll;
    int lines;      // the text line followed by lines - 1 blank ones
    int left, top;  // where the text's box is found in the text layer afterwards
};

// Rolls "[AA]" (7 columns, 4 rows) and the blank lines after it in the machine and returns the
// frame buffer, the ticks the rolling took and whether rows 180..199 of the screen were kept.
struct RollResult {
    std::vector<uint8_t> text_layer;
    std::vector<uint8_t> screen;
    uint64_t ticks = 0;
    bool bottom_kept = false;
};

RollResult roll(const RollCase& c) {
    RollResult result;
    std::vector<uint8_t> font = make_font();
    std::vector<uint8_t> compose(64000, 0);
    auto picture = make_block(1, 1, [](int, int) { return uint8_t{0}; });
    parts_test::run_with_frame_clock([&] {
        parts::ending_font = font.data();
        parts::compose_buffer = compose.data();
        parts::ending_pictures = both_rolls(picture);
        uint8_t* video = graphics::video_memory();
        std::fill(video + 180 * 320, video + 64000, uint8_t{77});
        framework::wait_frame_tick();
        framework::wait_frame_tick();
        const uint64_t start = platform::timer_ticks();
        parts::roll_line(c.roll, "[AA]");
        for (int i = 1; i < c.lines; ++i) parts::roll_line(c.roll, "");
        result.ticks = platform::timer_ticks() - start;
        result.text_layer.assign(framework::frame_buffer, framework::frame_buffer + 64000);
        result.screen.assign(video, video + 64000);
        result.bottom_kept =
            std::all_of(video + 180 * 320, video + 64000, [](uint8_t b) { return b == 77; });
        parts::ending_font = nullptr;
        parts::compose_buffer = nullptr;
        parts::ending_pictures = {};
    });
    return result;
}

// The box of the bright pixels: left, top, right, bottom.
std::array<int, 4> bright_box(const std::vector<uint8_t>& buffer) {
    std::array<int, 4> box = {320, 200, -1, -1};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (pixel(buffer.data(), x, y) != parts::bright_colour) continue;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                   std::max(box[3], y)};
        }
    }
    return box;
}

TEST(EndingRolls, LinesRiseFromBelowTheWindowCentredOnTheirRollsColumn) {
    // "[AA]" is 6 wide: it starts at column centre - 3 on row 180, 7 columns and 4 rows.
    const RollCase cases[] = {
        {parts::Roll::first, 1, 247 - 22, 180 - 22},    // 22 steps up and to the left
        {parts::Roll::second, 1, 122, 180 - 22},        // straight up
        {parts::Roll::first, 8, 247 - 176, 180 - 176},  // eight lines on: near the top
        {parts::Roll::second, 8, 122, 180 - 176},
    };
    for (const RollCase& c : cases) {
        const RollResult r = roll(c);
        const std::array<int, 4> expected = {c.left, c.top, c.left + 6, c.top + 3};
        EXPECT_EQ(bright_box(r.text_layer), expected) << c.lines;
        EXPECT_EQ(bright_box(r.screen), expected) << c.lines;
        EXPECT_EQ(r.ticks, 44u * static_cast<uint64_t>(c.lines));  // two ticks a step
        EXPECT_TRUE(r.bottom_kept);
    }
}

TEST(EndingRolls, BlankLineStillTakesItsTwentyTwoSteps) {
    const RollResult r = roll({parts::Roll::second, 2, 122, 180 - 44});
    EXPECT_EQ(r.ticks, 88u);
    EXPECT_EQ(bright_box(r.text_layer), (std::array<int, 4>{122, 136, 128, 139}));
}

}  // namespace
