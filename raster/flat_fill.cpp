#include "raster/flat_fill.h"

#include "hardware/graphics/mode13h.h"
#include "raster/byte_groups.h"
#include "raster/edge_walk.h"

namespace raster {

namespace {

struct ClampedSpan {
    int32_t left;
    int32_t right;
};

// The row's integer columns, clamped to the screen; empty when right < left.
ClampedSpan clamped_span(const EdgeSide& left, const EdgeSide& right) {
    const int32_t xl = left.x >> 16;
    const int32_t xr = right.x >> 16;
    return {xl < 0 ? 0 : xl, xr > 319 ? 319 : xr};
}

// Lowers each pixel of the span to colour. A span of up to 16 pixels is one window of 16
// columns, moved left to stay in the row; a window from the span's first column starts its
// lanes at 0, which takes the lane mask from one load instead of two.
void min_span(uint8_t* row, ClampedSpan span, uint8_t colour) {
    const int32_t width = span.right - span.left + 1;
    if (width <= 0) return;
    if (width > group_pixels) {
        store_min_run(row + span.left, width, colour);
        return;
    }
    const int32_t window = window_start(span.left, group_pixels);
    if (window == span.left) {
        store_min_between(row + window, 0, width - 1, colour);
        return;
    }
    store_min_between(row + window, span.left - window, span.right - window, colour);
}

// Overwrites every row through draw_hline; the bottom row is added only when both of its ends
// lie strictly on screen. A bottom row whose ends cross (a polygon of the other winding) is left
// out as well: draw_hline is not asked for a reversed span.
void fill_flat(uint8_t* dst, const Corners& c, uint8_t colour) {
    const WalkEnd end =
        walk_polygon(c, screen_rows, [&](int16_t y, const EdgeSide& l, const EdgeSide& r) {
            const ClampedSpan span = clamped_span(l, r);
            if (span.right >= span.left) {
                graphics::draw_hline(dst, static_cast<int16_t>(span.left), y,
                                     static_cast<int16_t>(span.right), colour);
            }
        });
    if (!end.walked || end.ymax <= 0 || end.ymax >= graphics::screen_height) return;
    if (end.left_x <= 0 || end.right_x >= graphics::screen_width * 65536) return;
    const int32_t xl = end.left_x >> 16;
    const int32_t xr = end.right_x >> 16;
    if (xr < xl) return;
    graphics::draw_hline(dst, static_cast<int16_t>(xl), end.ymax, static_cast<int16_t>(xr), colour);
}

}  // namespace

void fill_triangle_min(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    const Corners c{xs, ys, nullptr, nullptr, 3};
    walk_polygon(c, screen_rows, [dst, colour](int16_t y, const EdgeSide& l, const EdgeSide& r) {
        min_span(dst + y * graphics::screen_width, clamped_span(l, r), colour);
    });
}

void fill_triangle_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    fill_flat(dst, {xs, ys, nullptr, nullptr, 3}, colour);
}

void fill_quad_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    fill_flat(dst, {xs, ys, nullptr, nullptr, 4}, colour);
}

}  // namespace raster
