// The virtual GF1: register file, sample memory and a synthesiser that renders its frames at
// 617400 / V Hz up to the instant of every port access, then resamples them to the host rate.
#include "platform/gf1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace platform {
namespace {

constexpr uint32_t dram_size = gf1_memory_size;
constexpr uint32_t dram_mask = dram_size - 1;
constexpr uint64_t card_clock_numerator = 617400;  // frames per second = 617400 / V

// Register numbers (write form; reads use the number with bit 7 set).
enum Reg : uint8_t {
    voice_control = 0x00,
    frequency = 0x01,
    start_high = 0x02,
    start_low = 0x03,
    end_high = 0x04,
    end_low = 0x05,
    ramp_rate = 0x06,
    ramp_start = 0x07,
    ramp_end = 0x08,
    current_volume = 0x09,
    position_high = 0x0A,
    position_low = 0x0B,
    pan = 0x0C,
    ramp_control = 0x0D,
    active_voices = 0x0E,
    dram_low = 0x43,
    dram_high = 0x44,
    reset = 0x4C,
};

constexpr uint8_t ctl_stopped = 0x01;
constexpr uint8_t ctl_stop = 0x02;
constexpr uint8_t ctl_loop = 0x08;
constexpr uint8_t ctl_backward = 0x40;
constexpr uint8_t reset_run = 0x01;
constexpr uint8_t reset_dac = 0x02;
constexpr uint8_t mix_line_out_off = 0x02;

bool is_16bit(uint8_t reg) {
    const uint8_t r = reg & 0x7F;
    return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || r == dram_low;
}

struct GainTables {
    std::array<float, 4096> volume{};
    std::array<float, 16> left{};
    std::array<float, 16> right{};
    GainTables() {
        // 1.002709201 ^ (v - 4095): 6.02 dB per 256 steps, silent at 0.
        for (int v = 1; v < 4096; ++v)
            volume[static_cast<size_t>(v)] =
                static_cast<float>(std::pow(1.002709201, static_cast<double>(v - 4095)));
        for (int p = 0; p < 16; ++p) {
            const double angle = p / 15.0 * std::numbers::pi / 2.0;
            left[static_cast<size_t>(p)] = static_cast<float>(std::cos(angle));
            right[static_cast<size_t>(p)] = static_cast<float>(std::sin(angle));
        }
    }
};
const GainTables& gains() {
    static const GainTables tables;
    return tables;
}

struct Voice {
    uint8_t control = ctl_stopped;
    uint16_t frequency = 0;
    uint16_t start_hi = 0, start_lo = 0;
    uint16_t end_hi = 0, end_lo = 0;
    uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
    uint8_t ramp_control = ctl_stopped;
    uint16_t volume = 0;  // 12-bit
    uint8_t pan = 7;
    uint32_t ramp_counter = 0;
    uint64_t position = 0;  // 20.9 fixed point

    bool playing() const { return (control & (ctl_stopped | ctl_stop)) == 0; }
    bool ramping() const { return (ramp_control & (ctl_stopped | ctl_stop)) == 0; }
};

// 20.9 position from a register pair; `fraction_mask` keeps the fraction bits the register has.
uint64_t position_of(uint16_t hi, uint16_t lo, uint16_t fraction_mask) {
    const uint64_t address = (static_cast<uint64_t>(hi & 0x1FFF) << 7) | (lo >> 9);
    return (address << 9) | (lo & fraction_mask);
}

uint16_t position_high_word(const Voice& v) {
    return static_cast<uint16_t>((v.position >> 16) & 0x1FFF);
}
uint16_t position_low_word(const Voice& v) {
    return static_cast<uint16_t>(v.position & 0xFFFF);
}

// The mix clipped to 16 bits, without branches (it is never NaN).
float clip(float x) {
    return std::min(std::max(x, -32768.0f), 32767.0f);
}

// Nearest integer, halves away from zero; the input is already clipped to 16 bits. Without a
// branch on the sign, which the sound makes unpredictable (-0 rounds to 0 either way).
int16_t round_to_int16(float x) {
    return static_cast<int16_t>(x + std::copysign(0.5f, x));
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

// The fraction of a 32.32 resampling position, its low 32 bits, as a 32-bit lane.
int32_t fraction_lane(int64_t position) {
    return static_cast<int32_t>(position & 0xFFFFFFFF);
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

// The frames of add_frames eight at a time, for a step up to max_shuffled_step: one load of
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

// The frames of add_frames sixteen at a time on AVX2, for a step up to max_shuffled_step, with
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
#endif

class Card final : public Gf1 {
  public:
    Card(uint16_t base, Threads threads, Kernel kernel)
        : guarded_(threads == Threads::several), loop_(loop_for(kernel)), base_(base) {
        reset_synth();
    }

    uint16_t base() const override { return base_; }

    uint8_t read8(uint16_t port, Clock now) override {
        const auto offset = static_cast<uint16_t>(port - base_);
        return rendered_at(now) ? read_port(offset) : read_after_render(offset, now);
    }

    void write8(uint16_t port, uint8_t value, Clock now) override {
        const auto offset = static_cast<uint16_t>(port - base_);
        if (rendered_at(now)) return write_port(offset, value);
        write_after_render(offset, value, now);
    }

    bool read16(uint16_t port, Clock now, uint16_t& value) override {
        if (static_cast<uint16_t>(port - base_) != 0x104) return false;
        const auto lock = render_to(now);
        value = read_register();
        if (!is_16bit(register_)) value = static_cast<uint16_t>(value << 8);
        return true;
    }

    bool write16(uint16_t port, uint16_t value, Clock now) override {
        if (static_cast<uint16_t>(port - base_) != 0x104) return false;
        if (rendered_at(now)) {
            write_word(value);
        } else {
            const auto lock = render_to(now);
            write_word(value);
        }
        return true;
    }

    void render_until(Clock until, uint32_t output_rate, std::vector<int16_t>& stereo) override {
        const auto lock = guard();
        stereo.clear();
        if (output_rate == 0) return;
        advance(until);
        if (output_rate != output_rate_) {
            // The first rate counts from power-on; a later change starts afresh from here.
            if (output_rate_ != 0) {
                output_base_clock_ = until;
                card_used_ = 0;
                resample_position_ = 0;
            }
            output_rate_ = output_rate;
            output_emitted_ = 0;
        }
        // A request for a time already handed out gets nothing.
        const uint64_t target = until > output_base_clock_
                                    ? (until - output_base_clock_) * output_rate_ / pit_input_hz
                                    : 0;
        if (target <= output_emitted_) return;
        resample(target - output_emitted_, stereo);
        output_emitted_ = target;
    }

  private:
    // Most byte accesses come at the instant already rendered, on a card without a lock: they
    // need neither.
    bool rendered_at(Clock now) const { return !guarded_ && now <= clock_; }

    // The card's lock (when it has one), taken for an access at `now` after rendering up to it.
    [[nodiscard]] std::unique_lock<std::mutex> render_to(Clock now) {
        auto lock = guard();
        advance(now);
        return lock;
    }

    // The other byte accesses, out of line so that the common ones set up no stack frame.
    [[gnu::noinline]] uint8_t read_after_render(uint16_t offset, Clock now) {
        const auto lock = render_to(now);
        return read_port(offset);
    }
    [[gnu::noinline]] void write_after_render(uint16_t offset, uint8_t value, Clock now) {
        const auto lock = render_to(now);
        write_port(offset, value);
    }

    // A whole-word write: an 8-bit register takes the high byte, which lands on the data high
    // port.
    void write_word(uint16_t value) {
        write_register(is_16bit(register_) ? value : static_cast<uint16_t>(value >> 8));
    }

    uint8_t read_port(uint16_t offset) {
        if (offset == 0x104) return static_cast<uint8_t>(read_register() & 0xFF);
        if (offset == 0x105) {
            const uint16_t value = read_register();
            return static_cast<uint8_t>(is_16bit(register_) ? value >> 8 : value);
        }
        if (offset == 0x107) return dram_[dram_address()];
        if (offset == 0x102) return voice_;
        if (offset == 0x103) return register_;
        return 0;  // interrupt status and the rest: nothing pending
    }

    void write_port(uint16_t offset, uint8_t value) {
        switch (offset) {
            case 0x000:
                mix_control_ = value;
                break;
            case 0x102:
                voice_ = value & 0x1F;
                break;
            case 0x103:
                register_ = value;
                break;
            case 0x104:
                data_latch_ = value;
                break;
            case 0x105:
                if (is_16bit(register_))
                    write_register(static_cast<uint16_t>((value << 8) | data_latch_));
                else
                    write_register(value);
                break;
            case 0x107: {
                const uint32_t address = dram_address();
                dram_[address] = value;
                if (address == 0) dram_[dram_size] = value;
                break;
            }
            default:
                break;
        }
    }

    uint32_t voice_count() const { return active_voices_; }
    double frame_rate() const { return static_cast<double>(card_clock_numerator) / active_voices_; }
    uint32_t dram_address() const {
        return ((static_cast<uint32_t>(dram_high_ & 0x0F) << 16) | dram_low_) & dram_mask;
    }

    // Renders the card's frames from the last access up to `now`. Most accesses come at the
    // instant already rendered: for them a comparison, with the rendering out of line.
    void advance(Clock now) {
        if (now > clock_) render_frames_to(now);
    }

    [[gnu::noinline]] void render_frames_to(Clock now) {
        const uint64_t frames = card_frames_at(now) - frames_done_;
        clock_ = now;
        if (frames == 0) return;
        mix(frames);
        frames_done_ += frames;
    }

    uint64_t card_frames_at(Clock t) const {
        return rate_frames_ + (t - rate_clock_) * card_clock_numerator /
                                  (static_cast<uint64_t>(active_voices_) * pit_input_hz);
    }

    void set_active_voices(uint32_t count) {
        count = std::clamp<uint32_t>(count, 14, 32);
        if (count == active_voices_) return;
        rate_frames_ = card_frames_at(clock_);
        rate_clock_ = clock_;
        frames_done_ = rate_frames_;
        active_voices_ = count;
    }

    void reset_synth() {
        for (Voice& v : voices_) {
            v.control = ctl_stopped;
            v.ramp_control = ctl_stopped;
            v.volume = 0;
            v.pan = 7;
        }
        set_active_voices(14);
    }

    uint16_t read_register() {
        Voice& v = voices_[voice_];
        switch (register_ & 0x7F) {
            case voice_control:
                return v.control;
            case frequency:
                return v.frequency;
            case start_high:
                return v.start_hi;
            case start_low:
                return v.start_lo;
            case end_high:
                return v.end_hi;
            case end_low:
                return v.end_lo;
            case ramp_rate:
                return v.ramp_rate;
            case ramp_start:
                return v.ramp_start;
            case ramp_end:
                return v.ramp_end;
            case current_volume:
                return static_cast<uint16_t>(v.volume << 4);
            case position_high:
                return position_high_word(v);
            case position_low:
                return position_low_word(v);
            case pan:
                return v.pan;
            case ramp_control:
                return v.ramp_control;
            case active_voices:
                return static_cast<uint16_t>(0xC0 | (active_voices_ - 1));
            case dram_low:
                return dram_low_;
            case dram_high:
                return dram_high_;
            case reset:
                return reset_;
            default:
                return 0;
        }
    }

    void write_register(uint16_t value) {
        Voice& v = voices_[voice_];
        const auto byte = static_cast<uint8_t>(value);
        switch (register_) {
            case voice_control:
                v.control = byte;
                break;
            case frequency:
                v.frequency = value;
                break;
            case start_high:
                v.start_hi = value;
                break;
            case start_low:
                v.start_lo = value;
                break;
            case end_high:
                v.end_hi = value;
                break;
            case end_low:
                v.end_lo = value;
                break;
            case ramp_rate:
                v.ramp_rate = byte;
                v.ramp_counter = 0;
                break;
            case ramp_start:
                v.ramp_start = byte;
                break;
            case ramp_end:
                v.ramp_end = byte;
                break;
            case current_volume:
                v.volume = static_cast<uint16_t>(value >> 4);
                break;
            case position_high:
                v.position = position_of(value, position_low_word(v), 0x1FF);
                break;
            case position_low:
                v.position = position_of(position_high_word(v), value, 0x1FF);
                break;
            case pan:
                v.pan = byte & 0x0F;
                break;
            case ramp_control:
                v.ramp_control = byte;
                v.ramp_counter = 0;
                break;
            case active_voices:
                set_active_voices((byte & 0x3Fu) + 1u);
                break;
            case dram_low:
                dram_low_ = value;
                break;
            case dram_high:
                dram_high_ = byte;
                break;
            case reset:
                reset_ = byte;
                if ((byte & reset_run) == 0) reset_synth();
                break;
            default:
                break;  // DMA, timer and sampling control: nothing to model
        }
    }

    // One ramp step's worth of frames: N added once every 8^S frames.
    static void step_ramp(Voice& v) {
        const uint32_t period = 1u << (3u * (v.ramp_rate >> 6));
        if (++v.ramp_counter < period) return;
        v.ramp_counter = 0;
        const int step = v.ramp_rate & 0x3F;
        int volume = v.volume;
        if (v.ramp_control & ctl_backward) {
            const int bound = v.ramp_start << 4;
            volume -= step;
            if (volume <= bound) {
                volume = bound;
                v.ramp_control |= ctl_stopped;
            }
        } else {
            const int bound = v.ramp_end << 4;
            volume += step;
            if (volume >= bound) {
                volume = bound;
                v.ramp_control |= ctl_stopped;
            }
        }
        v.volume = static_cast<uint16_t>(volume);
    }

    // Plays `frames` frames of one voice into the mix buffers.
    void mix_voice(Voice& v, size_t frames) {
        size_t f = 0;
        while (f < frames) {
            if (!v.playing()) {
                // Frozen and silent; its volume ramp still runs.
                for (; f < frames && v.ramping(); ++f) step_ramp(v);
                return;
            }
            if (v.ramping()) {
                // The volume moves every frame: one frame at a time until the ramp ends.
                play_frames(v, f, f + 1);
                step_ramp(v);
                ++f;
            } else {
                f = play_frames(v, f, frames);
            }
        }
    }

    // Of `frames` frames from `position` on, those played before the end is reached (at least
    // one: a position at or past the end plays once). The division only when the end falls
    // inside: d > (frames - 1) * step is ceil(d / step) >= frames, and the product stays below
    // 2^25.
    static size_t frames_before_end(uint64_t position, uint64_t end, uint64_t step, size_t frames) {
        if (position >= end) return 1;
        const uint64_t distance = end - position;
        if (distance > (frames - 1) * step) return frames;
        return static_cast<size_t>((distance + step - 1) / step);
    }

    // Frames [first, last) of a playing voice at its present volume; returns where it stopped
    // (earlier than `last` when the voice reached its end without a loop).
    size_t play_frames(Voice& v, size_t first, size_t last) {
        const GainTables& g = gains();
        const float gain = g.volume[v.volume] * (256.0f / 512.0f);
        const float gain_l = gain * g.left[v.pan];
        const float gain_r = gain * g.right[v.pan];
        const uint64_t start = position_of(v.start_hi, v.start_lo, 0x1E0);
        const uint64_t end = position_of(v.end_hi, v.end_lo, 0x1E0);
        const uint64_t step = v.frequency >> 1;
        const bool loop = (v.control & ctl_loop) != 0;
        uint64_t position = v.position;
        size_t f = first;
        while (f < last) {
            const size_t count = frames_before_end(position, end, step, last - f);
            add_frames(static_cast<uint32_t>(position), static_cast<uint32_t>(step), count, f,
                       gain_l, gain_r);
            position += step * count;
            f += count;
            if (position >= end) {
                if (!loop) {
                    v.control |= ctl_stopped;
                    v.position = end;
                    return f;
                }
                position = end > start ? start + (position - end) % (end - start) : start;
            }
        }
        v.position = position;
        return f;
    }

    // mix[first + k] += sample(position + k * step) * gain for k < count. A sample is in 1/512
    // steps between the byte under the position and the next (the copy of byte 0 follows the
    // last). The positions played are below the voice's 29-bit end or its 29-bit present
    // position, so they fit 32 bits and their byte address (position >> 9) is in memory.
    void add_frames(uint32_t position, uint32_t step, size_t count, size_t first, float gain_l,
                    float gain_r) {
        const uint8_t* dram = dram_.data();
        float* left = mix_left_.data() + first;
        float* right = mix_right_.data() + first;
        size_t k = 0;
#if defined(__SSE2__)
        if (loop_ != Loop::sse2 && step <= max_shuffled_step) {
            if (loop_ == Loop::avx2)
                return add_frames_wide(dram, position, step, count, left, right, gain_l, gain_r);
            k = add_frames_shuffled(dram, position, step, count, left, right, gain_l, gain_r);
            position += static_cast<uint32_t>(k) * step;
        }
        // Four frames at a time: each frame's two bytes inserted as one 16-bit word (x86 is
        // little-endian), widened to the signed pair (s0, s1), and s0 * (512 - fraction) +
        // s1 * fraction as one multiply-add of 16-bit pairs.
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
            _mm_storeu_ps(left + k,
                          _mm_add_ps(_mm_loadu_ps(left + k), _mm_mul_ps(values, gains_l)));
            _mm_storeu_ps(right + k,
                          _mm_add_ps(_mm_loadu_ps(right + k), _mm_mul_ps(values, gains_r)));
        }
#endif
        for (; k < count; ++k) {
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

#if defined(__SSE2__)
    // The AVX2 voice loop, left out of a channel whose gain is zero: that channel keeps the
    // same sum, up to the sign of a zero, which the rounding to 16 bits drops. Pan 0 gives the
    // right channel exactly nothing (the show's voices are hard-panned), volume 0 both; the
    // left gain is never zero alone (the cosine of a quarter turn in floats is above 0).
    static void add_frames_wide(const uint8_t* dram, uint32_t position, uint32_t step, size_t count,
                                float* left, float* right, float gain_l, float gain_r) {
        if (gain_r != 0.0f) {
            add_frames_avx2<true>(dram, position, step, count, left, right, gain_l, gain_r);
        } else if (gain_l != 0.0f) {
            add_frames_avx2<false>(dram, position, step, count, left, nullptr, gain_l, 0.0f);
        }
    }
#endif

    // The first `block` frames of the mix, clipped and interleaved left, right into `out`.
    void clip_into(size_t block, float* out) const {
        size_t f = 0;
#if defined(__SSE2__)
        const __m128 low = _mm_set1_ps(-32768.0f);
        const __m128 high = _mm_set1_ps(32767.0f);
        for (; f + 4 <= block; f += 4) {
            // Equal results to clip(): the bounds are no zeros and the mix is never NaN.
            const __m128 l = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&mix_left_[f]), low), high);
            const __m128 r = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(&mix_right_[f]), low), high);
            _mm_storeu_ps(out + 2 * f, _mm_unpacklo_ps(l, r));
            _mm_storeu_ps(out + 2 * f + 4, _mm_unpackhi_ps(l, r));
        }
#endif
        for (; f < block; ++f) {
            out[2 * f] = clip(mix_left_[f]);
            out[2 * f + 1] = clip(mix_right_[f]);
        }
    }

    void mix(uint64_t frames) {
        const bool running = (reset_ & (reset_run | reset_dac)) == (reset_run | reset_dac);
        const bool muted = (mix_control_ & mix_line_out_off) != 0;
        while (frames > 0) {
            const size_t block = static_cast<size_t>(std::min<uint64_t>(frames, mix_block));
            std::fill_n(mix_left_.begin(), block, 0.0f);
            std::fill_n(mix_right_.begin(), block, 0.0f);
            if (running) {
                for (uint32_t i = 0; i < voice_count(); ++i) mix_voice(voices_[i], block);
            }
            const size_t at = card_used_;
            if (card_frames_.size() < at + 2 * block) {
                card_frames_.resize(std::max(2 * card_frames_.size(), at + 2 * block));
            }
            card_used_ += 2 * block;
            float* out = &card_frames_[at];
            if (muted) {
                std::fill_n(out, 2 * block, 0.0f);
            } else {
                clip_into(block, out);
            }
            frames -= block;
        }
    }

    // Card frame i of the pending buffer (-1: the last frame already consumed).
    float card_sample(int64_t i, int channel) const {
        if (i < 0) return previous_[static_cast<size_t>(channel)];
        const size_t count = card_used_ / 2;
        if (count == 0) return previous_[static_cast<size_t>(channel)];
        const size_t index = std::min(static_cast<size_t>(i), count - 1);
        return card_frames_[index * 2 + static_cast<size_t>(channel)];
    }

    // Both channels of the frame at `frame` and the next, `fraction` of the way between.
    static void interpolate(const float* frame, float fraction, int16_t* out) {
        out[0] = round_to_int16(frame[0] + (frame[2] - frame[0]) * fraction);
        out[1] = round_to_int16(frame[1] + (frame[3] - frame[1]) * fraction);
    }

    // The fraction of a 32.32 position as the float the 32 low bits convert to.
    static float fraction_of(int64_t position) {
        return static_cast<float>(position & 0xFFFFFFFF) * 0x1p-32f;
    }

    // Output frames from the resampling position on whose card frame and the next are both
    // pending, of the `available` ones.
    uint64_t frames_inside(int64_t step, size_t available) const {
        const int64_t limit = static_cast<int64_t>(available) << 32;
        if ((resample_position_ >> 32) < 1 || resample_position_ >= limit) return 0;
        return static_cast<uint64_t>((limit - resample_position_ + step - 1) / step);
    }

#if defined(__SSE2__)
    // Four output frames from four 32.32 positions: the card frame pairs at each, their
    // fractions, and the results rounded as round_to_int16 does. The values are within 16 bits,
    // so the saturating pack only narrows them.
    static void interpolate4(const float* frames, int64_t position, int64_t step, __m128 fractions,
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
        const __m128i first = lerp(pair_at(position), pair_at(position + step),
                                   _mm_unpacklo_ps(fractions, fractions));
        const __m128i second = lerp(pair_at(position + 2 * step), pair_at(position + 3 * step),
                                    _mm_unpackhi_ps(fractions, fractions));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(first, second));
    }
#endif

    // `count` output frames whose card frames are all pending.
    void interpolate_run(uint64_t count, int64_t step, int16_t* out) {
        const float* frames = card_frames_.data();
        int64_t position = resample_position_;
        uint64_t n = 0;
#if defined(__SSE2__)
        if (loop_ == Loop::avx2) {
            n = interpolate_avx2(frames, position, step, count, out);
            position += static_cast<int64_t>(n) * step;
            out += 2 * n;
        }
        // The four fractions as floats: the two 16-bit halves convert exactly, so their sum
        // rounds once, as the conversion of all 32 bits would.
        __m128i fractions =
            _mm_set_epi32(fraction_lane(position + 3 * step), fraction_lane(position + 2 * step),
                          fraction_lane(position + step), fraction_lane(position));
        const __m128i step4 = _mm_set1_epi32(fraction_lane(4 * step));
        const __m128i low_half = _mm_set1_epi32(0xFFFF);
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
#endif
        for (; n < count; ++n) {
            interpolate(frames + 2 * ((position >> 32) - 1), fraction_of(position), out);
            position += step;
            out += 2;
        }
        resample_position_ = position;
    }

    // Linear interpolation from the card's rate to the host's, one card frame behind so that
    // the frame after the sampling point is always rendered already.
    void resample(uint64_t count, std::vector<int16_t>& stereo) {
        // Positions in card frames as 32.32 fixed point.
        const auto step = static_cast<int64_t>(std::llround(frame_rate() / output_rate_ * 0x1p32));
        const size_t available = card_used_ / 2;
        stereo.resize(static_cast<size_t>(count * 2));
        int16_t* out = stereo.data();
        for (uint64_t n = 0; n < count;) {
            const uint64_t run = std::min(count - n, frames_inside(step, available));
            if (run > 0) {
                interpolate_run(run, step, out);
                n += run;
                out += 2 * run;
                continue;
            }
            // Before the first pending frame, or past the last.
            const int64_t i = (resample_position_ >> 32) - 1;
            const float fraction = fraction_of(resample_position_);
            for (int c = 0; c < 2; ++c) {
                const float a = card_sample(i, c);
                const float b = card_sample(i + 1, c);
                out[c] = round_to_int16(a + (b - a) * fraction);
            }
            out += 2;
            ++n;
            resample_position_ += step;
        }
        const auto consumed = static_cast<size_t>(std::clamp<int64_t>(
            (resample_position_ >> 32) - 1, 0, static_cast<int64_t>(available)));
        if (consumed > 0) {
            previous_ = {card_frames_[consumed * 2 - 2], card_frames_[consumed * 2 - 1]};
            std::copy(card_frames_.begin() + static_cast<std::ptrdiff_t>(consumed * 2),
                      card_frames_.begin() + static_cast<std::ptrdiff_t>(card_used_),
                      card_frames_.begin());
            card_used_ -= consumed * 2;
            resample_position_ -= static_cast<int64_t>(consumed) << 32;
        }
    }

    static constexpr size_t mix_block = 1024;

    // The card's lock, held only when more than one thread reaches the card.
    std::unique_lock<std::mutex> guard() {
        return guarded_ ? std::unique_lock(mutex_) : std::unique_lock<std::mutex>();
    }

    enum class Loop { sse2, ssse3, avx2 };
    static Loop loop_for([[maybe_unused]] Kernel kernel) {
#if defined(__SSE2__)
        const bool widest = kernel == Kernel::widest;
        if (widest && __builtin_cpu_supports("avx2")) return Loop::avx2;
        if ((widest || kernel == Kernel::ssse3) && __builtin_cpu_supports("ssse3")) {
            return Loop::ssse3;
        }
#endif
        return Loop::sse2;
    }

    const bool guarded_;
    const Loop loop_;  // the widest inner loops asked for that the processor runs
    std::mutex mutex_;
    const uint16_t base_;
    // Byte dram_size repeats byte 0; the padding after it is read by the loads of the shuffled
    // voice loops and never used.
    std::array<uint8_t, dram_size + 64> dram_{};
    std::array<Voice, 32> voices_{};
    uint8_t voice_ = 0;
    uint8_t register_ = 0;
    uint8_t data_latch_ = 0;
    uint16_t dram_low_ = 0;
    uint8_t dram_high_ = 0;
    uint8_t reset_ = 0;
    uint8_t mix_control_ = 0x03;  // line out off until the driver turns it on
    uint32_t active_voices_ = 14;

    Clock clock_ = 0;           // the instant rendered up to
    Clock rate_clock_ = 0;      // when the mixing rate last changed
    uint64_t rate_frames_ = 0;  // card frames rendered by then
    uint64_t frames_done_ = 0;

    // Each channel a block and room for the last short group of the AVX2 voice loop. That
    // room also keeps the two channels 64 bytes away from a multiple of 4 KiB apart: a store
    // to one and the load of the other at the same offset would otherwise look alike to the
    // processor's store forwarding (4K aliasing) and stall the voice loop on every group.
    alignas(64) std::array<float, mix_block + 16> mix_left_{};
    alignas(64) std::array<float, mix_block + 16> mix_right_{};
    // Interleaved frames not yet resampled: the first card_used_ floats.
    std::vector<float> card_frames_;
    size_t card_used_ = 0;
    std::array<float, 2> previous_{};
    int64_t resample_position_ = 0;  // 32.32 card frames from the pending buffer's start
    uint32_t output_rate_ = 0;
    Clock output_base_clock_ = 0;
    uint64_t output_emitted_ = 0;
};

}  // namespace

std::unique_ptr<Gf1> Gf1::create(uint16_t base, Threads threads, Kernel kernel) {
    return std::make_unique<Card>(base, threads, kernel);
}

}  // namespace platform
