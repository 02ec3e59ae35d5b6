// The GF1's resampling loops: card frames interpolated linearly to output frames, on the
// widest vector loops the card was given, beside the plain loop they match.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/gf1_mix_loops.h"

namespace platform {

// Nearest integer, halves away from zero; the input is already clipped to 16 bits. Without a
// branch on the sign, which the sound makes unpredictable (-0 rounds to 0 either way).
inline int16_t round_to_int16(float x) {
    return static_cast<int16_t>(x + std::copysign(0.5f, x));
}

// The fraction of a 32.32 position as the float the 32 low bits convert to.
inline float fraction_of(int64_t position) {
    return static_cast<float>(position & 0xFFFFFFFF) * 0x1p-32f;
}

// `count` output frames (both channels) into `out` from the interleaved card `frames`, from
// the 32.32 `position` on by `step`: output frame n lies between card frames
// ((position + n * step) >> 32) - 1 and the next, which must all be in `frames`.
void interpolate_frames(Gf1Loop loop, const float* frames, int64_t position, int64_t step,
                        uint64_t count, int16_t* out);

}  // namespace platform
