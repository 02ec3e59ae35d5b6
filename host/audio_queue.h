// The sound on its way from the machine to the sound device: the interrupt thread brings it a
// tick at a time, the device's thread takes fixed blocks. The device starts once the oldest
// queued frame is old enough that ticks and blocks never leave it short, and the queue drops its
// oldest frames rather than let them wait longer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

class AudioQueue {
  public:
    using Time = std::chrono::steady_clock::time_point;

    // The sound comes a tick at a time (14.3 ms at the show's 70 Hz), the device takes 512 frames
    // (10.7 ms at 48 kHz): 30 ms is the two plus 5 ms for a late tick. Together with the
    // device's own buffer the longest queue keeps the delay under 60 ms.
    static constexpr std::chrono::milliseconds start_delay{30};
    static constexpr std::chrono::milliseconds longest{35};

    // Frames per second of the sound; set before the first push or pull.
    void set_rate(uint32_t rate) { rate_ = rate; }

    // Interleaved stereo frames that the machine made up to `now`.
    void push(const int16_t* stereo, size_t frames, Time now);
    // Fills `frames` interleaved stereo frames for the device, silence where there is no sound.
    void pull(int16_t* out, size_t frames, Time now);
    // Times the device ran dry while playing.
    uint64_t underruns() const;

  private:
    std::chrono::microseconds duration(size_t frames) const;
    void start_playing(Time now);

    mutable std::mutex mutex_;
    uint32_t rate_ = 48000;
    std::vector<int16_t> queue_;  // interleaved stereo waiting for the device
    size_t start_ = 0;            // samples of queue_ already taken
    Time arrival_;                // when the newest frame came
    bool playing_ = false;
    uint64_t underruns_ = 0;
};

}  // namespace host
