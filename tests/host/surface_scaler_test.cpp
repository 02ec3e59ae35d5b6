// The window surface without a graphics card: every pixel as nearest-neighbour scaling of the
// RGB picture would put it, black around the 4:3 rectangle, and a repeated draw paints only the
// rows that changed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "host/surface_scaler.h"
#include "platform/screen_picture.h"

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;

// The same seed gives the same picture on each run, so a failure can be repeated. The bytes come
// from bits 16 to 23 because the low bits of such a generator repeat after a short period.
std::unique_ptr<platform::StoredFrame> noisy_frame(uint32_t seed, uint8_t max_scan_line) {
    auto frame = std::make_unique<platform::StoredFrame>();
    frame->mode = 0x13;
    frame->max_scan_line = max_scan_line;
    for (uint8_t& pixel : frame->pixels) {
        seed = seed * 1103515245u + 12345u;
        pixel = static_cast<uint8_t>(seed >> 16);
    }
    for (uint8_t& entry : frame->dac) {
        seed = seed * 1103515245u + 12345u;
        entry =
            static_cast<uint8_t>(seed >> 16);  // the DAC keeps 6 bits; the top two must not show
    }
    return frame;
}

// Owns the SDL surface and frees it, so copying is forbidden: two owners would free it twice. The
// fill pattern makes a pixel that the scaler leaves out show up as wrong, even where black is
// expected.
struct Surface {
    Surface(int w, int h, Uint32 format)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)) {
        SDL_FillRect(surface, nullptr, 0xA5A5A5A5);  // what a new window surface may hold
    }
    ~Surface() { SDL_FreeSurface(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    uint32_t at(int x, int y) const {
        // Rows are pitch bytes apart, which may be more than 4 * w, so the row is found in bytes
        // before it is read as 32-bit pixels.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    SDL_Surface* surface;
};

// Where the first pixel differs from the picture scaled pixel by pixel into `target`.
::testing::AssertionResult shows(const Surface& shown, const platform::StoredFrame& frame,
                                 const SDL_Rect& target) {
    platform::RgbPicture picture;
    platform::render_picture(frame.view(), picture);
    const SDL_PixelFormat& format = *shown.surface->format;
    for (int y = 0; y < shown.surface->h; ++y) {
        for (int x = 0; x < shown.surface->w; ++x) {
            // Outside the target the whole pixel must be 0, including the alpha bits of formats
            // that have them. Inside it, SDL_MapRGB sets those bits to opaque.
            uint32_t expected = 0;
            if (x >= target.x && x < target.x + target.w && y >= target.y &&
                y < target.y + target.h) {
                // The division rounds down, so each window pixel takes the source pixel its left
                // and top edges fall in. In a target 960 wide showing 320 columns, window columns
                // 0 to 2 give 0 and column 3 gives 1.
                const int sx = (x - target.x) * width / target.w;
                const int sy = (y - target.y) * height / target.h;
                const uint8_t* rgb = picture.data() + (sy * width + sx) * 3;
                expected = SDL_MapRGB(&format, rgb[0], rgb[1], rgb[2]);
            }
            if (shown.at(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << shown.at(x, y)
                       << ", not " << expected;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    int w, h;
    SDL_Rect target;
    uint8_t max_scan_line;
    Uint32 format;
};

// The targets are centred: a picture 800 wide in a window of 1000 starts at (1000 - 800) / 2 =
// 100, and one 960 high in 1024 starts at 32. The pixel formats differ in byte order, so a scaler
// that assumed a fixed one would show swapped colours.
TEST(SurfaceScaler, PaintsThePictureAndTheBlackAroundIt) {
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}, 1, SDL_PIXELFORMAT_RGB888},
        {960, 720, {0, 0, 960, 720}, 1, SDL_PIXELFORMAT_ARGB8888},
        {1280, 1024, {0, 32, 1280, 960}, 1, SDL_PIXELFORMAT_ABGR8888},  // bars above and below
        {1000, 600, {100, 0, 800, 600}, 3, SDL_PIXELFORMAT_RGB888},     // bars left and right
        {707, 431, {66, 2, 574, 427}, 7, SDL_PIXELFORMAT_BGRA8888},     // uneven steps
        {320, 240, {0, 0, 320, 240}, 0, SDL_PIXELFORMAT_RGB888},        // lower half black
        {300, 150, {0, 0, 300, 150}, 1, SDL_PIXELFORMAT_RGB888},        // fewer rows than video
    };
    for (const Case& c : cases) {
        // The unary plus turns the uint8_t into an int, so that it is printed as a number and not
        // as a character.
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " scan line " << +c.max_scan_line
                                          << " " << SDL_GetPixelFormatName(c.format));
        const auto frame = noisy_frame(static_cast<uint32_t>(c.w), c.max_scan_line);
        Surface shown(c.w, c.h, c.format);
        host::SurfaceScaler scaler;
        const SDL_Rect painted = scaler.draw(frame->view(), shown.surface, c.target);
        // The clip rectangle of a new surface is the whole surface, so the first draw must report
        // the bars as painted too, not just the target.
        EXPECT_TRUE(SDL_RectEquals(&painted, &shown.surface->clip_rect));
        EXPECT_TRUE(shows(shown, *frame, c.target));
    }
}

TEST(SurfaceScaler, TextModeIsBlack) {
    auto frame = noisy_frame(5, 1);
    frame->mode = 0x03;
    Surface shown(640, 480, SDL_PIXELFORMAT_RGB888);
    host::SurfaceScaler scaler;
    scaler.draw(frame->view(), shown.surface, {0, 0, 640, 480});
    EXPECT_TRUE(shows(shown, *frame, {0, 0, 640, 480}));
    // shows takes its expected colours from render_picture. This line checks black at the centre
    // without relying on it, although the frame still holds noise in its pixels and palette.
    EXPECT_EQ(shown.at(320, 240), 0u);
}

// Each test starts after a first complete draw, so the scaler already remembers the frame, the
// surface and the target. The height returned by redraw then tells what happened: 0 means nothing
// was painted, 720 the whole window.
class SurfaceScalerRedraw : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(scaler.draw(frame->view(), shown.surface, target).h, 720); }
    SDL_Rect redraw() { return scaler.draw(frame->view(), shown.surface, target); }

    const SDL_Rect target{0, 0, 960, 720};
    std::unique_ptr<platform::StoredFrame> frame = noisy_frame(9, 1);
    Surface shown{960, 720, SDL_PIXELFORMAT_RGB888};
    host::SurfaceScaler scaler;
};

TEST_F(SurfaceScalerRedraw, AHeldPictureIsNotPaintedAgain) {
    EXPECT_EQ(redraw().h, 0);
}

// The two changed pixels are opposite corners of the area, or the same pixel for the smallest
// change. The expected rectangle is in window pixels.
struct Change {
    int w, h;            // surface and target
    int x1, y1, x2, y2;  // the pixels that change
    SDL_Rect painted;
};

TEST(SurfaceScaler, OnlyTheRectangleAroundTheChangedPixelsIsPainted) {
    const Change changes[] = {
        // Columns 4 to 303 (groups of four pixels) times 3; window rows 180 (50 * 3.6) to 435
        // (the last that shows video row 120).
        {960, 720, 7, 50, 300, 120, {12, 180, 900, 256}},
        {960, 720, 0, 0, 0, 0, {0, 0, 12, 4}},
        {960, 720, 319, 199, 319, 199, {948, 717, 12, 3}},
        {640, 480, 100, 10, 101, 10, {200, 24, 8, 3}},
        // Uneven steps: window columns 219 to 227 show columns 100 to 103, rows 263 to 265 row 100.
        {700, 525, 102, 100, 102, 100, {219, 263, 9, 3}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " (" << c.x1 << ", " << c.y1
                                          << ") (" << c.x2 << ", " << c.y2 << ")");
        const auto frame = noisy_frame(3, 1);
        Surface shown(c.w, c.h, SDL_PIXELFORMAT_RGB888);
        const SDL_Rect target{0, 0, c.w, c.h};
        host::SurfaceScaler scaler;
        // Draws everything once, so that the second draw has something to compare with.
        scaler.draw(frame->view(), shown.surface, target);
        frame->pixels[static_cast<size_t>(c.y1 * width + c.x1)] ^= 1;
        frame->pixels[static_cast<size_t>(c.y2 * width + c.x2)] ^= 2;  // changed also when the same
        const SDL_Rect painted = scaler.draw(frame->view(), shown.surface, target);
        EXPECT_EQ(painted.x, c.painted.x);
        EXPECT_EQ(painted.y, c.painted.y);
        EXPECT_EQ(painted.w, c.painted.w);
        EXPECT_EQ(painted.h, c.painted.h);
        // Checks the whole surface, not just the painted part: the pixels outside the rectangle
        // must still be right from the first draw.
        EXPECT_TRUE(shows(shown, *frame, target));
    }
}

TEST_F(SurfaceScalerRedraw, APaletteChangeOrInvalidatePaintsEverything) {
    // A single changed palette byte is enough, with the pixels left as they were. The flipped bit
    // is the lowest of the six the DAC keeps, so the change is a real one.
    frame->dac[300] ^= 1;
    EXPECT_EQ(redraw().h, 720);
    EXPECT_TRUE(shows(shown, *frame, target));
    SDL_FillRect(shown.surface, nullptr, 0xA5A5A5A5);  // the window lost its pixels
    // The frame is unchanged and the scaler is not told that the surface was overwritten, so
    // without this call the redraw would paint nothing and leave the fill pattern in view.
    scaler.invalidate();
    EXPECT_EQ(redraw().h, 720);
    EXPECT_TRUE(shows(shown, *frame, target));
}

TEST_F(SurfaceScalerRedraw, AScanLineChangePaintsEverything) {
    // Pixels and palette stay the same, but max_scan_line decides how many lines each video row
    // fills, so rows move all over the picture.
    frame->max_scan_line = 3;
    EXPECT_EQ(redraw().h, 720);
    EXPECT_TRUE(shows(shown, *frame, target));
}

TEST_F(SurfaceScalerRedraw, ANewSurfaceOrTargetIsPaintedWhole) {
    Surface resized(800, 700, SDL_PIXELFORMAT_RGB888);
    const SDL_Rect smaller{0, 50, 800, 600};
    EXPECT_EQ(scaler.draw(frame->view(), resized.surface, smaller).h, 700);
    EXPECT_TRUE(shows(resized, *frame, smaller));
    // Same surface, but a target that lies inside the old one. The old picture's edges now belong
    // to the bars and must turn black, so the full 700 rows are painted and not just the 585 of
    // the target.
    const SDL_Rect moved{10, 55, 780, 585};
    EXPECT_EQ(scaler.draw(frame->view(), resized.surface, moved).h, 700);
    EXPECT_TRUE(shows(resized, *frame, moved));
}

}  // namespace
