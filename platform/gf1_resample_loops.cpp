// The resampler's interpolation loops: the plain loop, and the SSE2 and AVX2 ones that give
// the same samples.
#include "platform/gf1_resample_loops.h"

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// Both channels of the frame at `frame` and the next, `fraction` of the way between.
void interpolate(const float* frame, float fraction, int16_t* out) {
    out[0] = round_to_int16(frame[0] + (frame[2] - frame[0]) * fraction);
    out[1] = round_to_int16(frame[1] + (frame[3] - frame[1]) * fraction);
}

// The interpolation one output frame at a time.
void interpolate_plain(const float* frames, int64_t position, int64_t step, uint64_t count,
                       int16_t* out) {
    for (uint64_t n = 0; n < count; ++n) {
        interpolate(frames + 2 * ((position >> 32) - 1), fraction_of(position), out);
        position += step;
        out += 2;
    }
}

#if defined(__SSE2__)
// The fraction of a 32.32 resampling position, its low 32 bits, as a 32-bit lane.
int32_t fraction_lane(int64_t position) {
    return static_cast<int32_t>(position & 0xFFFFFFFF);
}

// Rounds as round_to_int16 does: halves away from zero, by adding 0.5 with the value's sign.
__attribute__((target("avx2"), always_inline)) inline __m256i round_avx2(__m256 x) {
    const __m256 half = _mm256_or_ps(_mm256_and_ps(x, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_add_ps(x, half));
}

// Four output frames of the resampler: `low` holds the card frame pairs (frame and next, both
// channels) of output frames 0 and 2, `high` those of 1 and 3, so that the in-lane shuffles
// give the first frames and the next frames of 0, 1 | 2, 3 in order; `fractions` are each
// output frame's fraction twice.
__attribute__((target("avx2"), always_inline)) inline __m256i lerp_avx2(__m256 low, __m256 high,
                                                                        __m256 fractions) {
    const __m256 a = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 b = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2));
    return round_avx2(_mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fractions)));
}

// Two card frame pairs, one per lane.
__attribute__((target("avx2"), always_inline)) inline __m256 pairs_avx2(const float* high,
                                                                        const float* low) {
    return _mm256_set_m128(_mm_loadu_ps(high), _mm_loadu_ps(low));
}

// Fractions `first` to `first + 3` of `f`, each twice (for both channels).
__attribute__((target("avx2"), always_inline)) inline __m256 twice(__m256 f, int first) {
    return _mm256_permutevar8x32_ps(
        f, _mm256_setr_epi32(first, first, first + 1, first + 1, first + 2, first + 2, first + 3,
                             first + 3));
}

// The fractions of eight 32.32 positions as floats: the two 16-bit halves convert exactly, so
// their sum rounds once, as the conversion of all 32 bits would.
__attribute__((target("avx2"), always_inline)) inline __m256 fractions_avx2(__m256i fractions) {
    const __m256 high_half = _mm256_cvtepi32_ps(_mm256_srli_epi32(fractions, 16));
    const __m256 low_half =
        _mm256_cvtepi32_ps(_mm256_and_si256(fractions, _mm256_set1_epi32(0xFFFF)));
    return _mm256_add_ps(_mm256_mul_ps(high_half, _mm256_set1_ps(0x1p-16f)),
                         _mm256_mul_ps(low_half, _mm256_set1_ps(0x1p-32f)));
}

// The fraction lanes of eight output frames from `position` on.
__attribute__((target("avx2"), always_inline)) inline __m256i eight_fractions(int64_t position,
                                                                              int64_t step) {
    return _mm256_setr_epi32(fraction_lane(position), fraction_lane(position + step),
                             fraction_lane(position + 2 * step), fraction_lane(position + 3 * step),
                             fraction_lane(position + 4 * step), fraction_lane(position + 5 * step),
                             fraction_lane(position + 6 * step),
                             fraction_lane(position + 7 * step));
}

// Eight output frames from their fractions and card frame pairs, the pair of frame k at
// `pair_at(k)`: the interpolation, the rounding and the saturating pack.
template <typename PairAt>
__attribute__((target("avx2"), always_inline)) inline void eight_outputs(PairAt pair_at, __m256 f,
                                                                         int16_t* out) {
    const __m256i first = lerp_avx2(pairs_avx2(pair_at(2), pair_at(0)),
                                    pairs_avx2(pair_at(3), pair_at(1)), twice(f, 0));
    const __m256i second = lerp_avx2(pairs_avx2(pair_at(6), pair_at(4)),
                                     pairs_avx2(pair_at(7), pair_at(5)), twice(f, 4));
    // The pack works within lanes: frames 0, 1, 4, 5 | 2, 3, 6, 7, put back in order.
    const __m256i packed = _mm256_packs_epi32(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
}

// The resampler's run when eight steps make whole card frames (the show's 16 voices at
// 44100 Hz: 7 card frames to 8 output frames): every group of eight has the same fractions and
// the same frame offsets from its first frame, so both are worked out once.
__attribute__((target("avx2"))) uint64_t interpolate_periodic_avx2(const float* frames,
                                                                   int64_t position, int64_t step,
                                                                   uint64_t count, int16_t* out) {
    const __m256 f = fractions_avx2(eight_fractions(position, step));
    const float* first = frames + 2 * ((position >> 32) - 1);
    std::array<int64_t, 8> offsets{};
    for (int64_t k = 0; k < 8; ++k) {
        offsets[static_cast<size_t>(k)] = 2 * (((position + k * step) >> 32) - (position >> 32));
    }
    const int64_t advance = 2 * ((8 * step) >> 32);
    uint64_t n = 0;
    for (; n + 8 <= count; n += 8) {
        eight_outputs([&](size_t k) { return first + offsets[k]; }, f, out);
        first += advance;
        out += 16;
    }
    return n;
}

// The resampler's run eight output frames at a time on AVX2, with the same float arithmetic as
// the SSE2 one: the fractions converted in two exact 16-bit halves, the interpolation, the
// rounding and the saturating pack. Returns the output frames done, a multiple of 8.
__attribute__((target("avx2"))) uint64_t interpolate_avx2(const float* frames, int64_t position,
                                                          int64_t step, uint64_t count,
                                                          int16_t* out) {
    if (fraction_lane(8 * step) == 0) {
        return interpolate_periodic_avx2(frames, position, step, count, out);
    }
    __m256i fractions = eight_fractions(position, step);
    const __m256i step8 = _mm256_set1_epi32(fraction_lane(8 * step));
    const auto pair_at = [&](size_t k) {
        return frames + 2 * (((position + static_cast<int64_t>(k) * step) >> 32) - 1);
    };
    uint64_t n = 0;
    for (; n + 8 <= count; n += 8) {
        eight_outputs(pair_at, fractions_avx2(fractions), out);
        fractions = _mm256_add_epi32(fractions, step8);
        position += 8 * step;
        out += 16;
    }
    return n;
}

// Four output frames from four 32.32 positions: the card frame pairs at each, their
// fractions, and the results rounded as round_to_int16 does. The values are within 16 bits,
// so the saturating pack only narrows them.
void interpolate4(const float* frames, int64_t position, int64_t step, __m128 fractions,
                  int16_t* out) {
    const auto pair_at = [frames](int64_t at) {
        return _mm_loadu_ps(frames + 2 * ((at >> 32) - 1));
    };
    const auto lerp = [](__m128 both0, __m128 both1, __m128 f) {
        const __m128 a = _mm_movelh_ps(both0, both1);
        const __m128 b = _mm_movehl_ps(both1, both0);
        const __m128 x = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
        const __m128 half = _mm_or_ps(_mm_and_ps(x, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));
        return _mm_cvttps_epi32(_mm_add_ps(x, half));
    };
    const __m128i first =
        lerp(pair_at(position), pair_at(position + step), _mm_unpacklo_ps(fractions, fractions));
    const __m128i second = lerp(pair_at(position + 2 * step), pair_at(position + 3 * step),
                                _mm_unpackhi_ps(fractions, fractions));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(first, second));
}

// The interpolation four output frames at a time. The four fractions as floats: the two
// 16-bit halves convert exactly, so their sum rounds once, as the conversion of all 32 bits
// would. Returns the output frames done, a multiple of 4.
uint64_t interpolate_sse2(const float* frames, int64_t position, int64_t step, uint64_t count,
                          int16_t* out) {
    __m128i fractions =
        _mm_set_epi32(fraction_lane(position + 3 * step), fraction_lane(position + 2 * step),
                      fraction_lane(position + step), fraction_lane(position));
    const __m128i step4 = _mm_set1_epi32(fraction_lane(4 * step));
    const __m128i low_half = _mm_set1_epi32(0xFFFF);
    uint64_t n = 0;
    for (; n + 4 <= count; n += 4) {
        const __m128 high = _mm_cvtepi32_ps(_mm_srli_epi32(fractions, 16));
        const __m128 rest = _mm_cvtepi32_ps(_mm_and_si128(fractions, low_half));
        const __m128 f = _mm_add_ps(_mm_mul_ps(high, _mm_set1_ps(0x1p-16f)),
                                    _mm_mul_ps(rest, _mm_set1_ps(0x1p-32f)));
        interpolate4(frames, position, step, f, out);
        fractions = _mm_add_epi32(fractions, step4);
        position += 4 * step;
        out += 8;
    }
    return n;
}
#endif

}  // namespace

void interpolate_frames([[maybe_unused]] Gf1Loop loop, const float* frames, int64_t position,
                        int64_t step, uint64_t count, int16_t* out) {
    uint64_t n = 0;
#if defined(__SSE2__)
    if (loop == Gf1Loop::avx2) {
        n = interpolate_avx2(frames, position, step, count, out);
        position += static_cast<int64_t>(n) * step;
        out += 2 * n;
    }
    const uint64_t done = interpolate_sse2(frames, position, step, count - n, out);
    position += static_cast<int64_t>(done) * step;
    out += 2 * done;
    n += done;
#endif
    interpolate_plain(frames, position, step, count - n, out);
}

}  // namespace platform
