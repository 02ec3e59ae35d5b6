// Dynamic rate control: the sound device runs on its own clock, a few hundred ppm faster or
// slower than the machine's. Unsteered, the queue between them runs dry or overflows every few
// seconds. The controller watches how long the sound the device takes next has waited and
// steers the ratio of machine frames taken per device frame so that the wait stays at its
// target: a proportional part for quick steps, an integral part that learns the device's drift.
#pragma once

#include <chrono>

namespace host {

class RateControl {
  public:
    // The farthest the ratio strays from 1: 0.1 %, a pitch change of under 2 cents.
    static constexpr double most = 1000e-6;

    explicit RateControl(std::chrono::microseconds target = {}) : target_(target) {}
    void set_target(std::chrono::microseconds target) { target_ = target; }

    // One measure of the wait, `since` after the previous one; gives the new ratio.
    double update(std::chrono::microseconds wait, std::chrono::microseconds since);
    double ratio() const { return 1.0 + steer_; }
    // The queue started anew: the next measure is not compared with the old ones. The learnt
    // drift stays.
    void restart() { have_wait_ = false; }

  private:
    std::chrono::microseconds target_;
    double smoothed_ = 0;  // seconds, the wait averaged over the last few tenths of a second
    bool have_wait_ = false;
    double drift_ = 0;  // the integral part
    double steer_ = 0;
};

}  // namespace host
