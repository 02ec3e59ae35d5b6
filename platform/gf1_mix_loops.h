// The GF1's mixing loops: a voice's frames added into the mix buffers and the mix clipped to 16
// bits, on the widest vector loops the card was given, each beside the plain loop it matches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gf1.h"

namespace platform {

// The inner loops a card runs: the AVX2, SSSE3 or SSE2 ones (in a build without SSE2 every
// one of them is the plain loop). All give the same samples.
enum class Gf1Loop { sse2, ssse3, avx2 };

// The widest loops asked for that the processor runs.
Gf1Loop gf1_loop_for(Gf1::Kernel kernel);

// left[k] += sample(position + k * step) * gain_l, and right[k] with gain_r, for k < count. A
// sample is in 1/512 steps between the byte under the position (20.9 fixed point) and the next.
// After its last byte the memory holds a copy of byte 0 and padding, 64 bytes in all, which
// the vector loads may read; the mix buffers have room for 16 frames past `count`.
void add_voice_frames(Gf1Loop loop, const uint8_t* dram, uint32_t position, uint32_t step,
                      size_t count, float* left, float* right, float gain_l, float gain_r);

// The first `block` frames of the mix, clipped to 16 bits and interleaved left, right into
// `out`.
void clip_mix(const float* left, const float* right, size_t block, float* out);

}  // namespace platform
