// The fills' per-pixel rules applied to 16 neighbouring pixels at once: with SSE2 one compare and
// one blend for the group (pixels the rule leaves alone are written back unchanged), without it
// the same rule byte by byte. Either way every pixel ends as the one-pixel rule leaves it.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

constexpr int32_t group_pixels = 16;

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

constexpr uint32_t all_free = 0xFFFF;

// Bit k set where pixel k of the 16 from p is free (low four bits 0).
inline uint32_t free_pixels(const uint8_t* p) {
    return static_cast<uint32_t>(_mm_movemask_epi8(free_lanes(load_group(p))));
}

// The free pixels of the 16 take their values; claimed ones keep theirs.
inline void store_into_free(uint8_t* p, const uint8_t* values) {
    const __m128i pixels = load_group(p);
    store_group(p, select(free_lanes(pixels), load_group(values), pixels));
}

// The 16 pixels take their texels, except under texel 0.
inline void store_nonzero(uint8_t* p, const uint8_t* texels) {
    const __m128i value = load_group(texels);
    const __m128i keep = _mm_cmpeq_epi8(value, _mm_setzero_si128());
    store_group(p, select(keep, load_group(p), value));
}

// Each of the 16 pixels takes colour where colour is below it (unsigned).
inline void store_min(uint8_t* p, uint8_t colour) {
    store_group(p, _mm_min_epu8(load_group(p), _mm_set1_epi8(static_cast<char>(colour))));
}

// The same for 8 pixels.
inline void store_min8(uint8_t* p, uint8_t colour) {
    const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     _mm_min_epu8(pixels, _mm_set1_epi8(static_cast<char>(colour))));
}

#else

constexpr uint32_t all_free = 0xFFFF;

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

inline void store_nonzero(uint8_t* p, const uint8_t* texels) {
    for (int32_t k = 0; k < group_pixels; ++k) {
        if (texels[k] != 0) p[k] = texels[k];
    }
}

inline void store_min(uint8_t* p, uint8_t colour) {
    for (int32_t k = 0; k < group_pixels; ++k) {
        if (colour < p[k]) p[k] = colour;
    }
}

inline void store_min8(uint8_t* p, uint8_t colour) {
    for (int32_t k = 0; k < 8; ++k) {
        if (colour < p[k]) p[k] = colour;
    }
}

#endif

}  // namespace raster
