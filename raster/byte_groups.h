// The fills' per-pixel rules applied to 16 neighbouring pixels at once: with SSE2 one compare and
// one blend for the group (pixels the rule leaves alone are written back unchanged), without it
// the same rule byte by byte. Either way every pixel ends as the one-pixel rule leaves it.
#pragma once

#include <cstdint>

#include "hardware/graphics/mode13h.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

constexpr int32_t group_pixels = 16;
constexpr uint32_t all_free = 0xFFFF;  // every pixel of a group free

// The column where a window of `width` columns over a run of at most `width` pixels from column
// `first` starts: at first, moved left to stay in the row.
constexpr int32_t window_start(int32_t first, int32_t width) {
    return first < graphics::screen_width - width ? first : graphics::screen_width - width;
}

#if defined(__SSE2__)

inline __m128i load_group(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store_group(uint8_t* p, __m128i value) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
}

// All ones in the bytes whose low four bits are 0.
inline __m128i free_lanes(__m128i pixels) {
    return _mm_cmpeq_epi8(_mm_and_si128(pixels, _mm_set1_epi8(0x0F)), _mm_setzero_si128());
}

// where ? value : pixels, byte by byte.
inline __m128i select(__m128i where, __m128i value, __m128i pixels) {
    return _mm_or_si128(_mm_and_si128(where, value), _mm_andnot_si128(where, pixels));
}

// Bit k set where pixel k of the 16 from p is free (low four bits 0).
inline uint32_t free_pixels(const uint8_t* p) {
    return static_cast<uint32_t>(_mm_movemask_epi8(free_lanes(load_group(p))));
}

// The free pixels of the 16 take their values; claimed ones keep theirs.
inline void store_into_free(uint8_t* p, const uint8_t* values) {
    const __m128i pixels = load_group(p);
    store_group(p, select(free_lanes(pixels), load_group(values), pixels));
}

// The free pixels of the 16 take colour; claimed ones keep theirs.
inline void store_colour_into_free(uint8_t* p, uint8_t colour) {
    const __m128i pixels = load_group(p);
    store_group(p, select(free_lanes(pixels), _mm_set1_epi8(static_cast<char>(colour)), pixels));
}

// Each of count >= 16 pixels takes colour where colour is below it (unsigned), 16 at a time.
// Taking the minimum twice changes nothing, so the last 16 may overlap the group before them;
// their pixels are read before the groups are stored, as a read of pixels just stored in part
// would wait for the stores.
inline void store_min_run(uint8_t* p, int32_t count, uint8_t colour) {
    const __m128i colours = _mm_set1_epi8(static_cast<char>(colour));
    uint8_t* last = p + count - group_pixels;
    const __m128i last_pixels = load_group(last);
    for (; p < last; p += group_pixels) store_group(p, _mm_min_epu8(load_group(p), colours));
    store_group(last, _mm_min_epu8(last_pixels, colours));
}

// Sixteen bytes of all ones, then sixteen of zeros.
struct OnesThenZeros {
    alignas(16) uint8_t bytes[2 * group_pixels];
};
inline constexpr OnesThenZeros ones_then_zeros = [] {
    OnesThenZeros run{};
    for (int32_t k = 0; k < group_pixels; ++k) run.bytes[k] = 0xFF;
    return run;
}();

// All ones in the lanes below `lanes` (0 to 16) of 16: a window into the run of ones and zeros.
inline __m128i lanes_below(int32_t lanes) {
    return load_group(ones_then_zeros.bytes + group_pixels - lanes);
}

// All ones in lanes first to last of 16 (0 <= first, last <= 15).
inline __m128i lanes_between(int32_t first, int32_t last) {
    return _mm_andnot_si128(lanes_below(first), lanes_below(last + 1));
}

// Each pixel of lanes first to last takes colour where colour is below it (unsigned).
inline void store_min_between(uint8_t* p, int32_t first, int32_t last, uint8_t colour) {
    const __m128i outside = _mm_andnot_si128(lanes_between(first, last), _mm_set1_epi8(-1));
    const __m128i values = _mm_or_si128(_mm_set1_epi8(static_cast<char>(colour)), outside);
    store_group(p, _mm_min_epu8(load_group(p), values));
}

#else

inline uint32_t free_pixels(const uint8_t* p) {
    uint32_t mask = 0;
    for (int32_t k = 0; k < group_pixels; ++k) {
        if ((p[k] & 0x0F) == 0) mask |= 1u << k;
    }
    return mask;
}

inline void store_into_free(uint8_t* p, const uint8_t* values) {
    for (int32_t k = 0; k < group_pixels; ++k) {
        if ((p[k] & 0x0F) == 0) p[k] = values[k];
    }
}

inline void store_colour_into_free(uint8_t* p, uint8_t colour) {
    for (int32_t k = 0; k < group_pixels; ++k) {
        if ((p[k] & 0x0F) == 0) p[k] = colour;
    }
}

inline void store_min_run(uint8_t* p, int32_t count, uint8_t colour) {
    for (int32_t k = 0; k < count; ++k) {
        if (colour < p[k]) p[k] = colour;
    }
}

inline void store_min_between(uint8_t* p, int32_t first, int32_t last, uint8_t colour) {
    for (int32_t k = first; k <= last; ++k) {
        if (colour < p[k]) p[k] = colour;
    }
}

#endif

}  // namespace raster
