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

// Lowers each pixel of the span to colour. Taking the minimum twice changes nothing, so a span
// is covered by groups of 16 (or two of 8) of which the last may overlap the one before it.
void min_span(uint8_t* row, ClampedSpan span, uint8_t colour) {
    const int32_t width = span.right - span.left + 1;
    const int32_t end = span.right + 1;
    if (width >= group_pixels) {
        for (int32_t x = span.left; x < end - group_pixels; x += group_pixels) {
            store_min(row + x, colour);
        }
        store_min(row + end - group_pixels, colour);
    } else if (width >= 8) {
        store_min8(row + span.left, colour);
        store_min8(row + end - 8, colour);
    } else {
        for (int32_t x = span.left; x < end; ++x) row[x] = colour < row[x] ? colour : row[x];
    }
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
    if (!end.walked || end.ymax <= 0 || end.ymax >= 200) return;
    if (end.left.x <= 0 || end.right.x >= 320 * 65536) return;
    const int32_t xl = end.left.x >> 16;
    const int32_t xr = end.right.x >> 16;
    if (xr < xl) return;
    graphics::draw_hline(dst, static_cast<int16_t>(xl), end.ymax, static_cast<int16_t>(xr), colour);
}

}  // namespace

void fill_triangle_min(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    const Corners c{xs, ys, nullptr, nullptr, 3};
    walk_polygon(c, screen_rows, [dst, colour](int16_t y, const EdgeSide& l, const EdgeSide& r) {
        min_span(dst + y * 320, clamped_span(l, r), colour);
    });
}

void fill_triangle_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    fill_flat(dst, {xs, ys, nullptr, nullptr, 3}, colour);
}

void fill_quad_flat(uint8_t* dst, const int16_t* xs, const int16_t* ys, uint8_t colour) {
    fill_flat(dst, {xs, ys, nullptr, nullptr, 4}, colour);
}

}  // namespace raster
