// The GF1's resampler: the card's frames, rendered at its own rate, interpolated linearly to
// the host's rate, one card frame behind so that the frame after the sampling point is always
// rendered already.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gf1_mix_loops.h"

namespace platform {

class Gf1Resampler {
  public:
    explicit Gf1Resampler(Gf1Loop loop) : loop_(loop) {}

    // Room for `frames` more interleaved card frames after the pending ones.
    float* append(size_t frames);

    // Drops the pending frames and starts sampling afresh from the next one appended.
    void restart();

    // `count` output frames into `stereo` (interleaved), at `output_rate` from the card's
    // `card_rate` frames per second.
    void resample(uint64_t count, double card_rate, uint32_t output_rate,
                  std::vector<int16_t>& stereo);

  private:
    float card_sample(int64_t i, int channel) const;
    uint64_t frames_inside(int64_t step, size_t available) const;
    void drop_consumed(size_t available);

    const Gf1Loop loop_;
    // Interleaved frames not yet resampled: the first used_ floats.
    std::vector<float> frames_;
    size_t used_ = 0;
    std::array<float, 2> previous_{};
    int64_t position_ = 0;  // 32.32 card frames from the pending buffer's start
};

}  // namespace platform
