// The sound on its way from the machine to the sound device: the interrupt thread brings it a
// tick at a time, the device's thread takes fixed blocks. The device starts once the oldest
// queued frame is old enough that ticks and blocks never leave it short. The device's clock is
// followed by resampling the sound at a ratio that a rate controller steers; should it still
// fall behind, the queue drops its oldest frames rather than let them wait longer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/rate_control.h"

namespace host {

class AudioQueue {
  public:
    using Time = std::chrono::steady_clock::time_point;

    // The sound comes a tick at a time (14.3 ms at the show's 70 Hz), the device takes a block
    // at a time. The device starts once the oldest queued frame has waited a tick, a block and
    // 5 ms for a late tick (rounded up to a whole millisecond), and no frame waits more than
    // 5 ms longer: with the show's 1024-frame blocks at 48 kHz 41 ms and 46 ms, which together
    // with the device's own block keep the delay under 70 ms.
    static constexpr std::chrono::microseconds tick{14286};
    static constexpr std::chrono::microseconds spare{5000};

    // Frames per second of the sound and per device block; set before the first push or pull.
    void set_format(uint32_t rate, uint32_t block_frames);
    std::chrono::microseconds start_delay() const { return start_delay_; }
    std::chrono::microseconds longest() const { return start_delay_ + spare; }

    // Interleaved stereo frames that the machine made up to `now`.
    void push(const int16_t* stereo, size_t frames, Time now);
    // Fills `frames` interleaved stereo frames for the device, silence where there is no sound.
    void pull(int16_t* out, size_t frames, Time now);
    // Times the device ran dry while playing, and times frames were dropped.
    uint64_t underruns() const;
    uint64_t skips() const;
    // The ratio of machine frames taken per device frame now.
    double ratio() const;
    // Forgets the queued sound: the device waits for new sound as at the start.
    void clear();
    // The device was stopped for `pause` and goes on: the queued sound waited no longer.
    void resume_after(std::chrono::microseconds pause);

  private:
    std::chrono::microseconds duration(size_t frames) const;
    void start_playing(Time now);
    // Fills `frames` device frames from the queue at the controller's ratio; false, taking
    // nothing, when too few are queued.
    bool resample(int16_t* out, size_t frames);

    mutable std::mutex mutex_;
    uint32_t rate_ = 48000;
    std::chrono::microseconds start_delay_{};
    std::vector<int16_t> queue_;  // interleaved stereo waiting for the device
    size_t start_ = 0;            // samples of queue_ already taken
    Time arrival_;                // when the newest frame came
    bool playing_ = false;
    double phase_ = 0;  // position between the first queued frame and the next
    Time last_pull_;
    RateControl control_;
    uint64_t underruns_ = 0;
    uint64_t skips_ = 0;
};

}  // namespace host
