#include "host/rate_control.h"

#include <algorithm>

namespace host {
namespace {

// The loop's gains: 1 ms of extra wait steers 300 ppm at once and adds 30 ppm a second to the
// learnt drift (natural frequency 0.17 rad/s, damping 0.87), so a step of 500 ppm in the
// device's rate moves the wait by under 2 ms and is learnt within half a minute.
constexpr double proportional = 0.3;  // per second
constexpr double integral = 0.03;     // per second squared
// The device takes a block at a time and the ticks come late by some milliseconds: the wait is
// averaged over 0.4 s before it steers.
constexpr double smoothing = 0.4;  // seconds

double seconds(std::chrono::microseconds time) {
    return static_cast<double>(time.count()) * 1e-6;
}

}  // namespace

double RateControl::update(std::chrono::microseconds wait, std::chrono::microseconds since) {
    const double dt = seconds(since);
    if (!have_wait_) {
        smoothed_ = seconds(wait);
        have_wait_ = true;
    } else {
        smoothed_ += (seconds(wait) - smoothed_) * dt / (smoothing + dt);
    }
    const double error = smoothed_ - seconds(target_);
    drift_ = std::clamp(drift_ + integral * error * dt, -most, most);
    steer_ = std::clamp(proportional * error + drift_, -most, most);
    return ratio();
}

}  // namespace host
