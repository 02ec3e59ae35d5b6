/*
 * Moves rectangles of one-byte pixels between screen buffers, whose rows lie 320 bytes apart, and
 * picture blocks, whose rows are packed at the block's own width. Block and rectangle operations
 * find their first pixel through the row table and then step row pointers, with copy_span for
 * opaque runs and masked loops where colour 0 is a hole. The wipes send single rows or columns
 * through the same copies, paced by wait_retrace. The fades leave pixels alone and rewrite the DAC
 * once per retrace.
 */
#include "hardware/graphics/picture_blocks.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/spans.h"

namespace graphics {

namespace {

constexpr uint16_t row_bytes = screen_width;
constexpr uint16_t interleave = 16;
// With sixteen passes this makes an interleaved wipe last 48 retraces, whatever the rectangle's
// size.
constexpr uint16_t interleave_retraces = 3;

// y indexes the 200-entry table unchecked, so it has to be 0..199; (5, 2) gives buffer + 640 + 5.
uint8_t* pixel_at(uint8_t* buffer, int16_t x, int16_t y) {
    return buffer + row_offsets[static_cast<uint16_t>(y)] + x;
}
const uint8_t* pixel_at(const uint8_t* buffer, int16_t x, int16_t y) {
    return buffer + row_offsets[static_cast<uint16_t>(y)] + x;
}

int16_t offset(int16_t base, int k) {
    return static_cast<int16_t>(base + k);
}

// Copies one column (or row, in `rows` mode) at offset k of the wipe's rectangle.
struct WipeLine {
    const uint8_t* source;
    int16_t x1, y1, x2, y2;
    uint8_t* destination;
    int16_t dx, dy;
    bool rows;

    void copy(int k) const {
        if (rows) {
            copy_row_span(source, x1, offset(y1, k), x2, destination, dx, offset(dy, k));
        } else {
            copy_column(source, offset(x1, k), y1, y2, destination, offset(dx, k), dy);
        }
    }
};

// Even offsets move in from the first edge and odd offsets from the far edge, two per retrace.
void wipe_from_both_edges(const WipeLine& line, int count) {
    // The largest odd offset below count, where the far edge starts: 5 for six lines, 3 for five,
    // and -1 for a single line, which the test in the loop skips.
    const int last_odd = (count - 1) % 2 == 1 ? count - 1 : count - 2;
    // Six lines go in the pairs 0 and 5, 2 and 3, 4 and 1, so each is copied once, in three
    // retraces. An odd count leaves the last even line without a partner.
    for (int k = 0; k < (count + 1) / 2; ++k) {
        line.copy(2 * k);
        if (last_odd - 2 * k >= 1) line.copy(last_odd - 2 * k);
        wait_retrace();
    }
}

// Sixteen passes; pass p copies every line whose offset has its low four bits equal to p.
void wipe_interleaved(const WipeLine& line, int count) {
    for (int pass = 0; pass < interleave; ++pass) {
        // Forty lines give 0, 16 and 32 in pass 0. With fewer than sixteen lines the later passes
        // copy nothing but still wait.
        for (int k = pass; k < count; k += interleave) line.copy(k);
        for (uint16_t i = 0; i < interleave_retraces; ++i) wait_retrace();
    }
}

}  // namespace

void put_block(uint8_t* buffer, int16_t x, int16_t y, const PictureBlock* block) {
    const uint8_t* source = block_pixels(block);
    uint8_t* row = pixel_at(buffer, x, y);
    // Rows as wide as the screen follow each other in both: one copy (a whole-screen picture).
    if (block->width == row_bytes) {
        // The length is a 16-bit number: 200 rows give 64000, which fits.
        copy_span(source, row, static_cast<uint16_t>(block->height * row_bytes));
        return;
    }
    for (uint16_t v = 0; v < block->height; ++v, row += row_bytes, source += block->width) {
        copy_span(source, row, block->width);
    }
}

void put_row_transparent(const uint8_t* source, uint8_t* row, uint16_t width) {
    uint16_t u = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time; runs wholly of colour 0 (a picture's open background) are
    // skipped without touching the buffer.
    for (; u + 16 <= width; u += 16) {
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + u));
        // holes is 0xFF in each byte where the source is 0. The buffer keeps its byte there and
        // takes the source elsewhere, so source 0, 7 over 9, 9 leaves 9, 7.
        const __m128i holes = _mm_cmpeq_epi8(over, _mm_setzero_si128());
        if (_mm_movemask_epi8(holes) == 0xFFFF) continue;
        auto* at = reinterpret_cast<__m128i*>(row + u);
        const __m128i under = _mm_and_si128(holes, _mm_loadu_si128(at));
        _mm_storeu_si128(at, _mm_or_si128(under, _mm_andnot_si128(holes, over)));
    }
#endif
    for (; u < width; ++u) {
        if (source[u] != 0) row[u] = source[u];
    }
}

namespace {

// One row of a composed put: the block's non-zero bytes, else the bytes under them.
void compose_row(const uint8_t* source, const uint8_t* under, uint8_t* row, uint16_t width) {
    uint16_t u = 0;
#if defined(__SSE2__)
    for (; u + 16 <= width; u += 16) {
        const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + u));
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + u));
        const __m128i holes = _mm_cmpeq_epi8(over, _mm_setzero_si128());
        // Holes are written too, with the byte from under, because row may still hold an older
        // picture; empty runs therefore cannot be skipped as in put_row_transparent.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + u),
                         _mm_or_si128(_mm_and_si128(holes, below), _mm_andnot_si128(holes, over)));
    }
#endif
    for (; u < width; ++u) row[u] = source[u] != 0 ? source[u] : under[u];
}

}  // namespace

void put_block_transparent(uint8_t* buffer, int16_t x, int16_t y, const PictureBlock* block) {
    const uint8_t* source = block_pixels(block);
    uint8_t* row = pixel_at(buffer, x, y);
    for (uint16_t v = 0; v < block->height; ++v, row += row_bytes, source += block->width) {
        put_row_transparent(source, row, block->width);
    }
}

void compose_block(const uint8_t* under, uint8_t* destination, int16_t y1, int16_t y2, int16_t x,
                   int16_t y, const PictureBlock* block) {
    // The rows above and below the block in one copy each, the rows across it in three parts.
    const int first = std::clamp<int>(y, y1, y2 + 1);
    // Cuts the block to y1..y2. With rows 0..99, a 20-row block at y = 90 gives first 90 and end
    // 100, and one at y = -5 gives 0 and 15. A block wholly outside makes first equal end, and the
    // plain row copies cover the range.
    const int end = std::clamp<int>(y + block->height, first, y2 + 1);
    const auto copy_rows = [&](int from, int to) {
        const uint16_t at = row_offsets[static_cast<uint16_t>(from)];
        copy_span(under + at, destination + at, static_cast<uint16_t>((to - from) * row_bytes));
    };
    if (first > y1) copy_rows(y1, first);
    // Only rows are clipped: x must be at least 0 and x + width at most 320.
    const uint16_t right = static_cast<uint16_t>(x + block->width);
    // Skips the block rows cut off above y1, five of them for y = -5 and y1 = 0.
    const uint8_t* source = block_pixels(block) + (first - y) * block->width;
    for (int v = first; v < end; ++v, source += block->width) {
        const uint16_t at = row_offsets[static_cast<uint16_t>(v)];
        if (x > 0) copy_span(under + at, destination + at, static_cast<uint16_t>(x));
        compose_row(source, under + at + x, destination + at + x, block->width);
        if (right < row_bytes) {
            copy_span(under + at + right, destination + at + right,
                      static_cast<uint16_t>(row_bytes - right));
        }
    }
    // The test also keeps the row table from being read at entry 200 when the block reaches the
    // bottom of the screen.
    if (end <= y2) copy_rows(end, y2 + 1);
}

void grab_block(const uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                PictureBlock* block) {
    // The header is filled first, as the loop below takes its row count and step from it.
    block->height = span_length(y1, y2);
    block->width = span_length(x1, x2);
    uint8_t* target = block_pixels(block);
    const uint8_t* row = pixel_at(buffer, x1, y1);
    for (uint16_t v = 0; v < block->height; ++v, row += row_bytes, target += block->width) {
        copy_span(row, target, block->width);
    }
}

void copy_rect(const uint8_t* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t* destination, int16_t dx, int16_t dy) {
    const uint16_t width = span_length(x1, x2);
    const uint8_t* from = pixel_at(source, x1, y1);
    uint8_t* to = pixel_at(destination, dx, dy);
    // Whole rows follow each other in both buffers: one copy does what the row copies would, as
    // the rows' 32-bit words come in the same order (320 is a multiple of 4).
    if (width == row_bytes && y2 >= y1) {
        // The y2 >= y1 test matters because span_length is unsigned: y2 = y1 - 2 would give 65535
        // rows, where the loop below copies none.
        copy_span(from, to, static_cast<uint16_t>(span_length(y1, y2) * row_bytes));
        return;
    }
    // Rows go from top to bottom, so within one buffer a move straight down by one row repeats the
    // first row through the whole rectangle.
    for (int16_t y = y1; y <= y2; ++y, from += row_bytes, to += row_bytes) {
        copy_span(from, to, width);
    }
}

void copy_row_span(const uint8_t* source, int16_t x1, int16_t y, int16_t x2, uint8_t* destination,
                   int16_t dx, int16_t dy) {
    copy_span(pixel_at(source, x1, y), pixel_at(destination, dx, dy), span_length(x1, x2));
}

void copy_column(const uint8_t* source, int16_t x, int16_t y1, int16_t y2, uint8_t* destination,
                 int16_t dx, int16_t dy) {
    const uint8_t* from = pixel_at(source, x, y1);
    uint8_t* to = pixel_at(destination, dx, dy);
    for (int16_t y = y1; y <= y2; ++y, from += row_bytes, to += row_bytes) *to = *from;
}

void wipe_rect(const uint8_t* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t* destination, int16_t dx, int16_t dy, uint16_t style) {
    const int columns = x2 - x1 + 1;
    const int rows = y2 - y1 + 1;
    const WipeLine by_column{source, x1, y1, x2, y2, destination, dx, dy, false};
    const WipeLine by_row{source, x1, y1, x2, y2, destination, dx, dy, true};
    // On the full screen style 2 takes 160 retraces and style 4 takes 100; style 0 waits for none.
    switch (style) {
        case 0:
            copy_rect(source, x1, y1, x2, y2, destination, dx, dy);
            break;
        case 2:
            wipe_from_both_edges(by_column, columns);
            break;
        case 3:
            wipe_interleaved(by_column, columns);
            break;
        case 4:
            wipe_from_both_edges(by_row, rows);
            break;
        case 5:
            wipe_interleaved(by_row, rows);
            break;
        default:
            break;  // style 1 and anything above 5 copy nothing
    }
}

void fade_in(const uint8_t* palette) {
    uint16_t level[palette_size] = {};
    uint8_t shown[palette_size];
    for (uint16_t step = 0; step < fade_steps; ++step) {
        wait_retrace();
        for (uint16_t i = 0; i < palette_size; ++i) {
            // After 64 steps level is 64 times the palette, so the shift by 6 lands exactly on it
            // and has to match fade_steps. A component of 63 shows 0, then 1, and at last 4032 >>
            // 6 = 63.
            level[i] = static_cast<uint16_t>(level[i] + palette[i]);
            shown[i] = static_cast<uint8_t>(level[i] >> 6);
        }
        set_palette(shown);
    }
}

void fade_out() {
    uint8_t start[palette_size];
    uint16_t level[palette_size];
    uint8_t shown[palette_size];
    get_palette(start);
    // Starting at 64 times the DAC value and taking that value off once a step ends at exactly 0.
    // A component of 63 drops from 4032 to 3969 and shows 62 first.
    for (uint16_t i = 0; i < palette_size; ++i)
        level[i] = static_cast<uint16_t>(start[i] * fade_steps);
    for (uint16_t step = 0; step < fade_steps; ++step) {
        wait_retrace();
        for (uint16_t i = 0; i < palette_size; ++i) {
            level[i] = static_cast<uint16_t>(level[i] - start[i]);
            shown[i] = static_cast<uint8_t>(level[i] >> 6);
        }
        set_palette(shown);
    }
}

}  // namespace graphics
