// The voice and clipping loops of the GF1's mix: the plain loops, and the SSE2, SSSE3 and AVX2
// ones that give the same sums.
#include "platform/gf1_mix_loops.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

// The voice loop one frame at a time.
void add_frames_plain(const uint8_t* dram, uint32_t position, uint32_t step, size_t count,
                      float* left, float* right, float gain_l, float gain_r) {
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* at = dram + (position >> 9);
        const int32_t s0 = static_cast<int8_t>(at[0]);
        const int32_t s1 = static_cast<int8_t>(at[1]);
        const auto fraction = static_cast<int32_t>(position & 0x1FF);
        const auto value = static_cast<float>(s0 * 512 + (s1 - s0) * fraction);
        left[k] += value * gain_l;
        right[k] += value * gain_r;
        position += step;
    }
}

// The mix clipped to 16 bits, without branches (it is never NaN).
float clip(float x) {
    return std::min(std::max(x, -32768.0f), 32767.0f);
}

void clip_mix_plain(const float* left, const float* right, size_t block, float* out) {
    for (size_t f = 0; f < block; ++f) {
        out[2 * f] = clip(left[f]);
        out[2 * f + 1] = clip(right[f]);
    }
}

#if defined(__SSE2__)
// A step of at most two bytes a frame: the pairs of eight frames all lie in the sixteen bytes
// from the first frame's byte (its fraction plus 7 steps stays below 15 bytes).
constexpr uint32_t max_shuffled_step = 1024;

// The offsets 0, step, ..., 7 * step of a group's eight frames from its first, as 16-bit lanes.
__m128i eight_offsets(uint32_t step) {
    const auto lane = [step](uint32_t k) { return static_cast<int16_t>(k * step); };
    return _mm_setr_epi16(0, lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7));
}

// Four frames of a group from the group's sixteen `bytes`: `control` picks each frame's two
// bytes into the high halves of a 16-bit pair, which the arithmetic shift widens to (s0, s1)
// with their signs; then the same multiply-add by the weights (512 - fraction, fraction) and
// the same gains as the SSE2 loop.
__attribute__((target("ssse3"), always_inline)) inline void add_four_shuffled(
    __m128i bytes, __m128i control, __m128i weights, float* left, float* right, __m128 gain_l,
    __m128 gain_r) {
    const __m128i pairs = _mm_srai_epi16(_mm_shuffle_epi8(bytes, control), 8);
    const __m128 values = _mm_cvtepi32_ps(_mm_madd_epi16(pairs, weights));
    _mm_storeu_ps(left, _mm_add_ps(_mm_loadu_ps(left), _mm_mul_ps(values, gain_l)));
    _mm_storeu_ps(right, _mm_add_ps(_mm_loadu_ps(right), _mm_mul_ps(values, gain_r)));
}

// The voice loop eight frames at a time, for a step up to max_shuffled_step: one load of
// sixteen bytes instead of a load per frame. The eight frames' positions from the group's
// first byte are below 15 * 512, so they are worked on as 16-bit lanes. Returns the frames
// done, a multiple of 8; the load reads up to 15 bytes past the first frame's byte, inside the
// memory's padding.
__attribute__((target("ssse3"))) size_t add_frames_shuffled(const uint8_t* dram, uint32_t position,
                                                            uint32_t step, size_t count,
                                                            float* left, float* right, float gain_l,
                                                            float gain_r) {
    const __m128i steps = eight_offsets(step);
    const __m128 gains_l = _mm_set1_ps(gain_l);
    const __m128 gains_r = _mm_set1_ps(gain_r);
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + (position >> 9)));
        const __m128i offsets =
            _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(position & 0x1FF)), steps);
        // Per frame the control bytes 80h, i, 80h, i + 1 (80h selects a zero).
        const __m128i first =
            _mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(offsets, 9), 8), _mm_set1_epi16(0x80));
        const __m128i second = _mm_add_epi16(first, _mm_set1_epi16(0x100));
        const __m128i fractions = _mm_and_si128(offsets, _mm_set1_epi16(0x1FF));
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(512), fractions);
        add_four_shuffled(bytes, _mm_unpacklo_epi16(first, second),
                          _mm_unpacklo_epi16(rest, fractions), left + k, right + k, gains_l,
                          gains_r);
        add_four_shuffled(bytes, _mm_unpackhi_epi16(first, second),
                          _mm_unpackhi_epi16(rest, fractions), left + k + 4, right + k + 4, gains_l,
                          gains_r);
        position += 8 * step;
    }
    return k;
}

// The shuffle, widening and multiply-add of the SSSE3 loop on both lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i values_avx2(__m256i bytes,
                                                                          __m256i control,
                                                                          __m256i weights) {
    const __m256i pairs = _mm256_srai_epi16(_mm256_shuffle_epi8(bytes, control), 8);
    return _mm256_madd_epi16(pairs, weights);
}

__attribute__((target("avx2"), always_inline)) inline void add_eight(float* out, __m256 values,
                                                                     __m256 gains) {
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), _mm256_mul_ps(values, gains)));
}

// The sixteen frames of a group from `position` on AVX2: each 128-bit lane does what the SSSE3
// loop does for eight frames, the low lane from the first frame's byte, the high lane from the
// ninth's. `low_words` holds the low 16 bits of the first and the ninth frame's positions,
// each in all the words of its lane: their fractions are those of the positions. The 16-bit
// unpacks work within lanes, so the values come as frames 0-3 with 8-11 and 4-7 with 12-15 and
// are put back in order.
__attribute__((target("avx2"), always_inline)) inline void sixteen_values(
    const uint8_t* dram, uint32_t position, uint32_t step, __m256i steps, __m256i low_words,
    __m256& frames_0_7, __m256& frames_8_15) {
    const uint32_t ninth = position + 8 * step;
    const __m256i bytes =
        _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + (position >> 9))),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(dram + (ninth >> 9))));
    const __m256i offsets =
        _mm256_add_epi16(_mm256_and_si256(low_words, _mm256_set1_epi16(0x1FF)), steps);
    // The control bytes 80h, i, 80h, i + 1 of the SSSE3 loop; any low byte with bit 7 set
    // selects a zero, so the bits shifted down into it need no clearing.
    const __m256i first = _mm256_or_si256(_mm256_srli_epi16(offsets, 1), _mm256_set1_epi16(0x80));
    const __m256i second = _mm256_add_epi16(first, _mm256_set1_epi16(0x100));
    const __m256i fractions = _mm256_and_si256(offsets, _mm256_set1_epi16(0x1FF));
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(512), fractions);
    const __m256i low = values_avx2(bytes, _mm256_unpacklo_epi16(first, second),
                                    _mm256_unpacklo_epi16(rest, fractions));
    const __m256i high = values_avx2(bytes, _mm256_unpackhi_epi16(first, second),
                                     _mm256_unpackhi_epi16(rest, fractions));
    frames_0_7 = _mm256_cvtepi32_ps(_mm256_permute2x128_si256(low, high, 0x20));
    frames_8_15 = _mm256_cvtepi32_ps(_mm256_permute2x128_si256(low, high, 0x31));
}

// add_eight for the lanes of `mask`; the others are stored back as they were.
__attribute__((target("avx2"), always_inline)) inline void add_eight_masked(float* out,
                                                                            __m256 values,
                                                                            __m256 gains,
                                                                            __m256i mask) {
    const __m256 old = _mm256_loadu_ps(out);
    const __m256 sum = _mm256_add_ps(old, _mm256_mul_ps(values, gains));
    _mm256_storeu_ps(out, _mm256_blendv_ps(old, sum, _mm256_castsi256_ps(mask)));
}

// The voice loop sixteen frames at a time on AVX2, for a step up to max_shuffled_step, with
// the same float arithmetic as the other loops (no fused multiply-adds). The last group, when
// short, is worked whole and added only to its frames: the mix buffers have room for it, and
// its frames past the end read inside the memory's padding. Without `both`, only the first
// channel (`left`, `gain_l`) is added to.
template <bool both>
__attribute__((target("avx2"))) void add_frames_avx2(const uint8_t* dram, uint32_t position,
                                                     uint32_t step, size_t count, float* left,
                                                     float* right, float gain_l, float gain_r) {
    const __m256i steps = _mm256_broadcastsi128_si256(eight_offsets(step));
    const __m256 gains_l = _mm256_set1_ps(gain_l);
    const __m256 gains_r = _mm256_set1_ps(gain_r);
    // The positions' low words advance with the group, wrapping as the positions' fractions do.
    const auto low_word = [](uint32_t at) { return static_cast<int16_t>(at & 0xFFFF); };
    __m256i low_words = _mm256_setr_m128i(_mm_set1_epi16(low_word(position)),
                                          _mm_set1_epi16(low_word(position + 8 * step)));
    const __m256i group_step = _mm256_set1_epi16(low_word(16 * step));
    __m256 frames_0_7;
    __m256 frames_8_15;
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        sixteen_values(dram, position, step, steps, low_words, frames_0_7, frames_8_15);
        add_eight(left + k, frames_0_7, gains_l);
        add_eight(left + k + 8, frames_8_15, gains_l);
        if constexpr (both) {
            add_eight(right + k, frames_0_7, gains_r);
            add_eight(right + k + 8, frames_8_15, gains_r);
        }
        position += 16 * step;
        low_words = _mm256_add_epi16(low_words, group_step);
    }
    if (k == count) return;
    sixteen_values(dram, position, step, steps, low_words, frames_0_7, frames_8_15);
    const __m256i left_over = _mm256_set1_epi32(static_cast<int32_t>(count - k));
    const __m256i mask_0_7 =
        _mm256_cmpgt_epi32(left_over, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i mask_8_15 =
        _mm256_cmpgt_epi32(left_over, _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15));
    add_eight_masked(left + k, frames_0_7, gains_l, mask_0_7);
    add_eight_masked(left + k + 8, frames_8_15, gains_l, mask_8_15);
    if constexpr (both) {
        add_eight_masked(right + k, frames_0_7, gains_r, mask_0_7);
        add_eight_masked(right + k + 8, frames_8_15, gains_r, mask_8_15);
    }
}

// The AVX2 voice loop, left out of a channel whose gain is zero: that channel keeps the same
// sum, up to the sign of a zero, which the rounding to 16 bits drops. Pan 0 gives the right
// channel exactly nothing (the show's voices are hard-panned), volume 0 both; the left gain is
// never zero alone (the cosine of a quarter turn in floats is above 0).
void add_frames_wide(const uint8_t* dram, uint32_t position, uint32_t step, size_t count,
                     float* left, float* right, float gain_l, float gain_r) {
    if (gain_r != 0.0f) {
        add_frames_avx2<true>(dram, position, step, count, left, right, gain_l, gain_r);
    } else if (gain_l != 0.0f) {
        add_frames_avx2<false>(dram, position, step, count, left, nullptr, gain_l, 0.0f);
    }
}

// The voice loop four frames at a time: each frame's two bytes inserted as one 16-bit word (x86
// is little-endian), widened to the signed pair (s0, s1), and s0 * (512 - fraction) +
// s1 * fraction as one multiply-add of 16-bit pairs. Returns the frames done, a multiple of 4.
size_t add_frames_sse2(const uint8_t* dram, uint32_t position, uint32_t step, size_t count,
                       float* left, float* right, float gain_l, float gain_r) {
    const auto pair_at = [dram](uint32_t at) {
        uint16_t bytes;
        std::memcpy(&bytes, dram + (at >> 9), 2);
        return static_cast<int>(bytes);
    };
    const auto lane = [](uint32_t value) { return static_cast<int32_t>(value); };
    __m128i positions = _mm_set_epi32(lane(position + 3 * step), lane(position + 2 * step),
                                      lane(position + step), lane(position));
    const __m128i step4 = _mm_set1_epi32(lane(4 * step));
    const __m128i fraction_mask = _mm_set1_epi32(0x1FF);
    const __m128i weight_512 = _mm_set1_epi32(512);
    const __m128 gains_l = _mm_set1_ps(gain_l);
    const __m128 gains_r = _mm_set1_ps(gain_r);
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i pairs = _mm_cvtsi32_si128(pair_at(position));
        pairs = _mm_insert_epi16(pairs, pair_at(position + step), 1);
        pairs = _mm_insert_epi16(pairs, pair_at(position + 2 * step), 2);
        pairs = _mm_insert_epi16(pairs, pair_at(position + 3 * step), 3);
        position += 4 * step;
        // Each byte doubled into a word, then shifted down with its sign.
        const __m128i signed_pairs = _mm_srai_epi16(_mm_unpacklo_epi8(pairs, pairs), 8);
        // (fraction << 16) + 512 - fraction: the weights 512 - fraction, fraction.
        const __m128i fractions = _mm_and_si128(positions, fraction_mask);
        const __m128i weights =
            _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(fractions, 16), fractions), weight_512);
        positions = _mm_add_epi32(positions, step4);
        const __m128 values = _mm_cvtepi32_ps(_mm_madd_epi16(signed_pairs, weights));
        _mm_storeu_ps(left + k, _mm_add_ps(_mm_loadu_ps(left + k), _mm_mul_ps(values, gains_l)));
        _mm_storeu_ps(right + k, _mm_add_ps(_mm_loadu_ps(right + k), _mm_mul_ps(values, gains_r)));
    }
    return k;
}

// clip_mix() four frames at a time, with results equal to clip()'s: the bounds are no zeros
// and the mix is never NaN. Returns the frames done, a multiple of 4.
size_t clip_mix_sse2(const float* left, const float* right, size_t block, float* out) {
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    size_t f = 0;
    for (; f + 4 <= block; f += 4) {
        const __m128 l = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(left + f), low), high);
        const __m128 r = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(right + f), low), high);
        _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(l, r));
    }
    return f;
}
#endif

}  // namespace

Gf1Loop gf1_loop_for([[maybe_unused]] Gf1::Kernel kernel) {
#if defined(__SSE2__)
    const bool widest = kernel == Gf1::Kernel::widest;
    if (widest && __builtin_cpu_supports("avx2")) return Gf1Loop::avx2;
    if ((widest || kernel == Gf1::Kernel::ssse3) && __builtin_cpu_supports("ssse3")) {
        return Gf1Loop::ssse3;
    }
#endif
    return Gf1Loop::sse2;
}

void add_voice_frames([[maybe_unused]] Gf1Loop loop, const uint8_t* dram, uint32_t position,
                      uint32_t step, size_t count, float* left, float* right, float gain_l,
                      float gain_r) {
    size_t k = 0;
#if defined(__SSE2__)
    if (loop != Gf1Loop::sse2 && step <= max_shuffled_step) {
        if (loop == Gf1Loop::avx2) {
            return add_frames_wide(dram, position, step, count, left, right, gain_l, gain_r);
        }
        k = add_frames_shuffled(dram, position, step, count, left, right, gain_l, gain_r);
        position += static_cast<uint32_t>(k) * step;
    }
    const size_t done =
        add_frames_sse2(dram, position, step, count - k, left + k, right + k, gain_l, gain_r);
    position += static_cast<uint32_t>(done) * step;
    k += done;
#endif
    add_frames_plain(dram, position, step, count - k, left + k, right + k, gain_l, gain_r);
}

void clip_mix(const float* left, const float* right, size_t block, float* out) {
    size_t f = 0;
#if defined(__SSE2__)
    f = clip_mix_sse2(left, right, block, out);
#endif
    clip_mix_plain(left + f, right + f, block - f, out + 2 * f);
}

}  // namespace platform
