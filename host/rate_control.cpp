#include "host/rate_control.h"

#include <algorithm>

namespace host {
namespace {

// The loop's gains: 1 ms of extra wait steers 200 ppm at once and adds 20 ppm a second to the
// learnt drift (natural frequency 0.14 rad/s, damping 0.7), so a step of 500 ppm in the
// device's rate moves the wait by about 2 ms, well within the queue's spare, and is learnt
// within half a minute.
constexpr double proportional = 0.2;  // per second
constexpr double integral = 0.02;     // per second squared
// A sound server asks for blocks early or late by a quarter of a block (5 ms at 48 kHz), which
// says nothing of its clock: the wait is averaged over a second before it steers.
constexpr double smoothing = 1.0;  // seconds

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
