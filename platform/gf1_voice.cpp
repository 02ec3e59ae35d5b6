// A GF1 voice played into the card's mix: its volume ramp, its run through sample memory to
// the end or around its loop, and its gains.
#include "platform/gf1_voice.h"

#include <array>
#include <cmath>
#include <numbers>

namespace platform {
namespace {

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

// One ramp step's worth of frames: N added once every 8^S frames.
void step_ramp(Gf1Voice& v) {
    const uint32_t period = 1u << (3u * (v.ramp_rate >> 6));
    if (++v.ramp_counter < period) return;
    v.ramp_counter = 0;
    const int step = v.ramp_rate & 0x3F;
    int volume = v.volume;
    if (v.ramp_control & gf1_ctl_backward) {
        const int bound = v.ramp_start << 4;
        volume -= step;
        if (volume <= bound) {
            volume = bound;
            v.ramp_control |= gf1_ctl_stopped;
        }
    } else {
        const int bound = v.ramp_end << 4;
        volume += step;
        if (volume >= bound) {
            volume = bound;
            v.ramp_control |= gf1_ctl_stopped;
        }
    }
    v.volume = static_cast<uint16_t>(volume);
}

// Of `frames` frames from `position` on, those played before the end is reached (at least
// one: a position at or past the end plays once). The division only when the end falls
// inside: d > (frames - 1) * step is ceil(d / step) >= frames, and the product stays below
// 2^25.
size_t frames_before_end(uint64_t position, uint64_t end, uint64_t step, size_t frames) {
    if (position >= end) return 1;
    const uint64_t distance = end - position;
    if (distance > (frames - 1) * step) return frames;
    return static_cast<size_t>((distance + step - 1) / step);
}

// Frames [first, last) of a playing voice at its present volume; returns where it stopped
// (earlier than `last` when the voice reached its end without a loop).
size_t play_frames(Gf1Voice& v, const Gf1Mix& mix, size_t first, size_t last) {
    const GainTables& g = gains();
    const float gain = g.volume[v.volume] * (256.0f / 512.0f);
    const float gain_l = gain * g.left[v.pan];
    const float gain_r = gain * g.right[v.pan];
    const uint64_t start = Gf1Voice::position_of(v.start_hi, v.start_lo, 0x1E0);
    const uint64_t end = Gf1Voice::position_of(v.end_hi, v.end_lo, 0x1E0);
    const uint64_t step = v.frequency >> 1;
    const bool loop = (v.control & gf1_ctl_loop) != 0;
    uint64_t position = v.position;
    size_t f = first;
    while (f < last) {
        const size_t count = frames_before_end(position, end, step, last - f);
        // The positions played are below the voice's 29-bit end or its 29-bit present
        // position, so they fit 32 bits and their byte address (position >> 9) is in memory.
        add_voice_frames(mix.loop, mix.dram, static_cast<uint32_t>(position),
                         static_cast<uint32_t>(step), count, mix.left + f, mix.right + f, gain_l,
                         gain_r);
        position += step * count;
        f += count;
        if (position >= end) {
            if (!loop) {
                v.control |= gf1_ctl_stopped;
                v.position = end;
                return f;
            }
            position = end > start ? start + (position - end) % (end - start) : start;
        }
    }
    v.position = position;
    return f;
}

}  // namespace

void mix_voice(Gf1Voice& v, const Gf1Mix& mix, size_t frames) {
    size_t f = 0;
    while (f < frames) {
        if (!v.playing()) {
            // Frozen and silent; its volume ramp still runs.
            for (; f < frames && v.ramping(); ++f) step_ramp(v);
            return;
        }
        if (v.ramping()) {
            // The volume moves every frame: one frame at a time until the ramp ends.
            play_frames(v, mix, f, f + 1);
            step_ramp(v);
            ++f;
        } else {
            f = play_frames(v, mix, f, frames);
        }
    }
}

}  // namespace platform
