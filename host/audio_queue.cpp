#include "host/audio_queue.h"

#include <algorithm>
#include <cmath>

namespace host {

std::chrono::microseconds AudioQueue::duration(size_t frames) const {
    return std::chrono::microseconds(static_cast<int64_t>(uint64_t{frames} * 1000000 / rate_));
}

void AudioQueue::set_format(uint32_t rate, uint32_t block_frames) {
    rate_ = rate;
    constexpr std::chrono::microseconds ms{1000};
    const auto wait = tick + duration(block_frames) + spare;
    start_delay_ = (wait + ms - std::chrono::microseconds{1}) / ms * ms;
    control_.set_target(start_delay_);
}

void AudioQueue::push(const int16_t* stereo, size_t frames, Time now) {
    std::lock_guard lock(mutex_);
    if (start_ > 0 && start_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    queue_.insert(queue_.end(), stereo, stereo + frames * 2);
    arrival_ = now;
    const size_t most = size_t{rate_} * static_cast<size_t>(longest().count()) / 1000000 * 2;
    const size_t queued = queue_.size() - start_;
    if (queued > most) {
        start_ += (queued - most) & ~size_t{1};
        if (playing_) ++skips_;  // before the device starts the old frames are never heard
    }
}

// The newest frame is as old as the time since it came. The device asks only every block, so
// the frames that have waited past the start delay by then are dropped: the delay stays the
// same however the blocks fall.
void AudioQueue::start_playing(Time now) {
    const size_t queued = (queue_.size() - start_) / 2;
    if (queued == 0) return;
    const auto waited = now - arrival_ + duration(queued);
    if (waited < start_delay_) return;
    const auto late = std::chrono::duration_cast<std::chrono::microseconds>(waited - start_delay_);
    const auto dropped = static_cast<size_t>(static_cast<uint64_t>(late.count()) * rate_ / 1000000);
    start_ += std::min(dropped, queued) * 2;
    playing_ = true;
    phase_ = 0;
    last_pull_ = now;
    control_.restart();
}

// Each device frame lies between two queued frames, weighted by its distance to each.
bool AudioQueue::resample(int16_t* out, size_t frames) {
    const double step = control_.ratio();
    const size_t queued = (queue_.size() - start_) / 2;
    const double last = phase_ + static_cast<double>(frames - 1) * step;
    if (static_cast<size_t>(last) + 2 > queued) return false;
    const int16_t* in = queue_.data() + start_;
    for (size_t i = 0; i < frames; ++i) {
        const double at = phase_ + static_cast<double>(i) * step;
        const auto whole = static_cast<size_t>(at);
        const double part = at - static_cast<double>(whole);
        for (size_t channel = 0; channel < 2; ++channel) {
            const double a = in[whole * 2 + channel];
            const double b = in[whole * 2 + 2 + channel];
            out[i * 2 + channel] = static_cast<int16_t>(std::lround(a + (b - a) * part));
        }
    }
    const double end = phase_ + static_cast<double>(frames) * step;
    const auto taken = static_cast<size_t>(end);
    phase_ = end - static_cast<double>(taken);
    start_ += taken * 2;
    return true;
}

void AudioQueue::pull(int16_t* out, size_t frames, Time now) {
    std::lock_guard lock(mutex_);
    if (!playing_) {
        start_playing(now);
    } else {
        // How long the frame the device takes next has waited: the newest frame waited since
        // it came, and the queue holds the time of its frames before it.
        const size_t queued = (queue_.size() - start_) / 2;
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - arrival_ +
                                                                                  duration(queued));
        control_.update(waited,
                        std::chrono::duration_cast<std::chrono::microseconds>(now - last_pull_));
        last_pull_ = now;
    }
    if (playing_ && resample(out, frames)) return;
    const size_t queued = (queue_.size() - start_) / 2;
    size_t taken = 0;
    if (playing_) {
        taken = std::min(queued, frames);
        std::copy_n(queue_.begin() + static_cast<std::ptrdiff_t>(start_), taken * 2, out);
        start_ += taken * 2;
        if (taken < frames) {
            ++underruns_;
            playing_ = false;
        }
    }
    std::fill(out + taken * 2, out + frames * 2, int16_t{0});
}

uint64_t AudioQueue::underruns() const {
    std::lock_guard lock(mutex_);
    return underruns_;
}

uint64_t AudioQueue::skips() const {
    std::lock_guard lock(mutex_);
    return skips_;
}

double AudioQueue::ratio() const {
    std::lock_guard lock(mutex_);
    return control_.ratio();
}

void AudioQueue::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    start_ = 0;
    playing_ = false;
}

void AudioQueue::resume_after(std::chrono::microseconds pause) {
    std::lock_guard lock(mutex_);
    arrival_ += pause;
    last_pull_ += pause;
}

}  // namespace host
