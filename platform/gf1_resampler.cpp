// The resampler's bookkeeping: the pending card frames, the sampling position through them,
// and the frames before the first pending one or past the last.
#include "platform/gf1_resampler.h"

#include <algorithm>
#include <cmath>

#include "platform/gf1_resample_loops.h"

namespace platform {

float* Gf1Resampler::append(size_t frames) {
    const size_t at = used_;
    if (frames_.size() < at + 2 * frames) {
        frames_.resize(std::max(2 * frames_.size(), at + 2 * frames));
    }
    used_ += 2 * frames;
    return &frames_[at];
}

void Gf1Resampler::restart() {
    used_ = 0;
    position_ = 0;
}

// Card frame i of the pending buffer (-1: the last frame already consumed).
float Gf1Resampler::card_sample(int64_t i, int channel) const {
    if (i < 0) return previous_[static_cast<size_t>(channel)];
    const size_t count = used_ / 2;
    if (count == 0) return previous_[static_cast<size_t>(channel)];
    const size_t index = std::min(static_cast<size_t>(i), count - 1);
    return frames_[index * 2 + static_cast<size_t>(channel)];
}

// Output frames from the resampling position on whose card frame and the next are both
// pending, of the `available` ones.
uint64_t Gf1Resampler::frames_inside(int64_t step, size_t available) const {
    const int64_t limit = static_cast<int64_t>(available) << 32;
    if ((position_ >> 32) < 1 || position_ >= limit) return 0;
    return static_cast<uint64_t>((limit - position_ + step - 1) / step);
}

void Gf1Resampler::resample(uint64_t count, double card_rate, uint32_t output_rate,
                            std::vector<int16_t>& stereo) {
    // Positions in card frames as 32.32 fixed point.
    const auto step = static_cast<int64_t>(std::llround(card_rate / output_rate * 0x1p32));
    const size_t available = used_ / 2;
    stereo.resize(static_cast<size_t>(count * 2));
    int16_t* out = stereo.data();
    for (uint64_t n = 0; n < count;) {
        const uint64_t run = std::min(count - n, frames_inside(step, available));
        if (run > 0) {
            interpolate_frames(loop_, frames_.data(), position_, step, run, out);
            position_ += static_cast<int64_t>(run) * step;
            n += run;
            out += 2 * run;
            continue;
        }
        // Before the first pending frame, or past the last.
        const int64_t i = (position_ >> 32) - 1;
        const float fraction = fraction_of(position_);
        for (int c = 0; c < 2; ++c) {
            const float a = card_sample(i, c);
            const float b = card_sample(i + 1, c);
            out[c] = round_to_int16(a + (b - a) * fraction);
        }
        out += 2;
        ++n;
        position_ += step;
    }
    drop_consumed(available);
}

// Drops the card frames the position has passed; the last of them stays as the frame before
// the first pending one.
void Gf1Resampler::drop_consumed(size_t available) {
    const auto consumed = static_cast<size_t>(
        std::clamp<int64_t>((position_ >> 32) - 1, 0, static_cast<int64_t>(available)));
    if (consumed == 0) return;
    previous_ = {frames_[consumed * 2 - 2], frames_[consumed * 2 - 1]};
    std::copy(frames_.begin() + static_cast<std::ptrdiff_t>(consumed * 2),
              frames_.begin() + static_cast<std::ptrdiff_t>(used_), frames_.begin());
    used_ -= consumed * 2;
    position_ -= static_cast<int64_t>(consumed) << 32;
}

}  // namespace platform
