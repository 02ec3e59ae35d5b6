/*
 * Scales the machine's 8-bit picture onto a 32-bit SDL surface and repaints only what has changed
 * since the last draw. draw compares the frame with the copy kept from the previous call; a new
 * place, mode, palette or scan line setting forces a whole picture, for which prepare rebuilds the
 * colour, column and row tables. paint then fills the target from those tables, and widen produces
 * one row, with SSE2 where the width allows it. The rectangle returned tells the caller which part
 * of the surface was painted.
 */
#include "host/surface_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/screen_picture.h"

namespace host {

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;
// Lies below every video row number, so a change that starts at black_row takes in the black rows
// and a partial one leaves them out.
constexpr int black_row = -1;

// The pitch is in bytes and may exceed four times the width, so the step is made on a byte
// pointer.
uint32_t* row_of(SDL_Surface* surface, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
}

// The video row that picture row `row` shows, or black_row below the last one.
int video_row_of(int row, uint8_t max_scan_line) {
    // A repeat of 2 shows the rows one to one. With 4, picture row 100 shows video row 50; with 1,
    // the rows pass twice as fast and the lower half of the picture is black.
    const int video_row = 2 * row / platform::row_repeat(max_scan_line);
    return video_row < height ? video_row : black_row;
}

const uint8_t* video_row(const platform::VideoFrame& frame, int row) {
    return frame.pixels + row * width;
}

#if defined(__SSE2__)
// Widths that are whole multiples of the screen's (640, 960, 1280 pixels) repeat each pixel
// `repeat` times: four source pixels go out as `repeat` stores of four pixels each.
template <int repeat>
void widen_evenly(const uint8_t* source, int count, const uint32_t* colours, uint32_t* out) {
    for (int x = 0; x < count; x += 4, out += 4 * repeat) {
        const auto colour = [&](int i) { return static_cast<int>(colours[source[x + i]]); };
        // _mm_set_epi32 takes the highest lane first, so colour(0) ends up first in memory.
        const __m128i four = _mm_set_epi32(colour(3), colour(2), colour(1), colour(0));
        const auto put = [&](int i, __m128i pixels) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), pixels);
        };
        if constexpr (repeat == 1) {
            put(0, four);
        } else if constexpr (repeat == 2) {
            put(0, _mm_unpacklo_epi32(four, four));
            put(1, _mm_unpackhi_epi32(four, four));
        } else if constexpr (repeat == 3) {
            // Source pixels A B C D go out as AAAB, BBCC and CDDD.
            put(0, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 0, 0)));
            put(1, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 2, 1, 1)));
            put(2, _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 3, 3, 2)));
        } else {
            static_assert(repeat == 4);
            put(0, _mm_shuffle_epi32(four, _MM_SHUFFLE(0, 0, 0, 0)));
            put(1, _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 1, 1, 1)));
            put(2, _mm_shuffle_epi32(four, _MM_SHUFFLE(2, 2, 2, 2)));
            put(3, _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 3, 3, 3)));
        }
    }
}
#endif

// The first and the last byte in which two rows differ, in groups of eight.
int first_difference(const uint8_t* a, const uint8_t* b) {
    int x = 0;
    while (x < width && std::memcmp(a + x, b + x, 8) == 0) x += 8;
    while (x < width && a[x] == b[x]) ++x;
    // For a first difference at 100 the groups skip to 96 and single bytes go on to 100. Equal
    // rows give width.
    return x;
}

// Walks back from the right edge: for a last difference at 203 the groups stop at 207 and single
// bytes go on to 203. Equal rows give -1.
int last_difference(const uint8_t* a, const uint8_t* b) {
    int x = width - 1;
    while (x >= 0 && std::memcmp(a + x - 7, b + x - 7, 8) == 0) x -= 8;
    while (x >= 0 && a[x] == b[x]) --x;
    return x;
}

}  // namespace

// To be asked before draw, which writes 32-bit pixels without checking the format itself.
bool can_scale_to(const SDL_Surface* surface) {
    return surface != nullptr && surface->format->BytesPerPixel == 4;
}

SDL_Rect SurfaceScaler::draw(const platform::VideoFrame& frame, SDL_Surface* surface,
                             const SDL_Rect& target) {
    // A palette change alters colours under unchanged pixel values, and the tables of prepare
    // depend on the place, the mode and the scan line setting, so each of these calls for a whole
    // picture.
    const bool whole = !valid_ || !same_place(surface, target) || frame.mode != mode_ ||
                       frame.max_scan_line != max_scan_line_ || frame.dac != dac_;
    // A whole picture also paints the black rows below the last video row.
    const Change change = whole ? Change{black_row, height - 1, 0, width - 1} : changed(frame);
    if (change.first_row > change.last_row) return {0, 0, 0, 0};
    // A failed lock leaves before remember, so the next draw still finds the same difference.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {0, 0, 0, 0};
    if (whole) prepare(frame, surface, target);
    // Has to come after changed, which compares with the old pixels, and before paint, which reads
    // target_.
    remember(frame, surface, target);
    SDL_Rect painted = paint(frame, surface, change);
    if (whole) {
        paint_borders(surface);
        painted = {0, 0, surface->w, surface->h};
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return painted;
}

bool SurfaceScaler::same_place(const SDL_Surface* surface, const SDL_Rect& target) const {
    return surface == surface_ && surface->w == surface_w_ && surface->h == surface_h_ &&
           surface->pitch == pitch_ && target.x == target_.x && target.y == target_.y &&
           target.w == target_.w && target.h == target_.h;
}

SurfaceScaler::Change SurfaceScaler::changed(const platform::VideoFrame& frame) const {
    const auto old_row = [&](int row) { return pixels_.data() + row * width; };
    // Starts as an empty range; if no row differs it stays so, and draw returns an empty
    // rectangle.
    Change change{height, -1, width, -1};
    for (int row = 0; row < height; ++row) {
        if (std::memcmp(video_row(frame, row), old_row(row), width) != 0) {
            change.first_row = std::min(change.first_row, row);
            change.last_row = row;
        }
    }
    for (int row = change.first_row; row <= change.last_row; ++row) {
        const int first = first_difference(video_row(frame, row), old_row(row));
        if (first == width) continue;
        change.first_column = std::min(change.first_column, first);
        change.last_column =
            std::max(change.last_column, last_difference(video_row(frame, row), old_row(row)));
    }
    // Whole groups of four pixels, as the widening takes them.
    change.first_column &= ~3;
    // With both roundings, columns 101 to 206 become 100 to 207.
    change.last_column |= 3;
    return change;
}

void SurfaceScaler::remember(const platform::VideoFrame& frame, const SDL_Surface* surface,
                             const SDL_Rect& target) {
    valid_ = true;
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    pitch_ = surface->pitch;
    target_ = target;
    mode_ = frame.mode;
    max_scan_line_ = frame.max_scan_line;
    dac_ = frame.dac;
    std::copy_n(frame.pixels, pixels_.size(), pixels_.begin());
}

// The tables of a whole picture: the colours in the surface's format, which source column each
// target column shows and which video row each target row shows.
void SurfaceScaler::prepare(const platform::VideoFrame& frame, const SDL_Surface* surface,
                            const SDL_Rect& target) {
    const SDL_PixelFormat& format = *surface->format;
    for (size_t i = 0; i < colours_.size(); ++i) {
        const uint8_t* rgb = frame.dac.data() + 3 * i;
        // Amask sets the alpha bits, if the format has them, so that the colours are opaque.
        colours_[i] = platform::dac_level(rgb[0]) << format.Rshift |
                      platform::dac_level(rgb[1]) << format.Gshift |
                      platform::dac_level(rgb[2]) << format.Bshift | format.Amask;
    }
    columns_.resize(static_cast<size_t>(target.w));
    for (int x = 0; x < target.w; ++x) {
        // For a target 800 wide, column 5 shows source column 2 and column 799 shows 319. The
        // entries never decrease from left to right, which paint relies on.
        columns_[static_cast<size_t>(x)] = static_cast<uint16_t>(x * width / target.w);
    }
    video_rows_.resize(static_cast<size_t>(target.h));
    for (int y = 0; y < target.h; ++y) {
        const int row = frame.mode == 0x13
                            ? video_row_of(y * height / target.h, frame.max_scan_line)
                            : black_row;
        video_rows_[static_cast<size_t>(y)] = static_cast<int16_t>(row);
    }
}

// Paints the part of the target that shows `change`; a row that shows the same video row as the
// one above is a copy of it.
SDL_Rect SurfaceScaler::paint(const platform::VideoFrame& frame, SDL_Surface* surface,
                              const Change& change) const {
    const auto shows = [&](int column) { return columns_[static_cast<size_t>(column)]; };
    // In a target 1280 wide, a change of columns 100 to 103 covers target columns 400 up to but
    // not including 416.
    int left = 0;
    while (left < target_.w && shows(left) < change.first_column) ++left;
    int right = target_.w;
    while (right > left && shows(right - 1) > change.last_column) --right;
    // A target narrower than the screen can skip the changed columns altogether.
    if (left == right) return {0, 0, 0, 0};
    const auto span = static_cast<size_t>(right - left) * 4;
    const uint32_t* above = nullptr;
    int above_row = 0;
    int top = 0;
    int bottom = -1;
    for (int y = 0; y < target_.h; ++y) {
        const int row = video_rows_[static_cast<size_t>(y)];
        if (row < change.first_row || row > change.last_row) continue;
        uint32_t* out = row_of(surface, target_.y + y) + target_.x + left;
        if (above != nullptr && row == above_row) {
            std::memcpy(out, above, span);
        } else if (row == black_row) {
            std::memset(out, 0, span);
        } else {
            widen(video_row(frame, row), left, right, out);
        }
        above = out;
        above_row = row;
        // bottom stays -1 until a row is painted, so only the first painted row sets top.
        if (bottom < 0) top = y;
        bottom = y;
    }
    // Happens when the changed rows are not on show, as in a mode other than 13h.
    if (bottom < 0) return {0, 0, 0, 0};
    return {target_.x + left, target_.y + top, right - left, bottom - top + 1};
}

// Target columns [left, right) of one video row; on SSE2 `left` and `right` of whole-multiple
// widths fall on groups of four source pixels.
void SurfaceScaler::widen(const uint8_t* source, int left, int right, uint32_t* out) const {
#if defined(__SSE2__)
    // For a target 960 wide, left 300 and right 312 give 4 source pixels from column 100.
    const int count = (right - left) * width / target_.w;
    const uint8_t* from = source + left * width / target_.w;
    switch (target_.w) {
        case width:
            return widen_evenly<1>(from, count, colours_.data(), out);
        case 2 * width:
            return widen_evenly<2>(from, count, colours_.data(), out);
        case 3 * width:
            return widen_evenly<3>(from, count, colours_.data(), out);
        case 4 * width:
            return widen_evenly<4>(from, count, colours_.data(), out);
        default:
            break;
    }
#endif
    // Other widths, and builds without SSE2, look up each column in the table.
    for (int x = left; x < right; ++x) *out++ = colours_[source[columns_[static_cast<size_t>(x)]]];
}

// The target has to lie within the surface, since the widths left and right of it become unsigned
// byte counts.
void SurfaceScaler::paint_borders(SDL_Surface* surface) const {
    const int right = target_.x + target_.w;
    for (int y = 0; y < surface->h; ++y) {
        uint32_t* row = row_of(surface, y);
        if (y < target_.y || y >= target_.y + target_.h) {
            std::memset(row, 0, static_cast<size_t>(surface->w) * 4);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(target_.x) * 4);
        std::memset(row + right, 0, static_cast<size_t>(surface->w - right) * 4);
    }
}

}  // namespace host
