/*
 * Hands each machine call on to the listed observers, on the calling thread and one after another,
 * so a slow observer delays the ones behind it and the caller. Frames and sound go on by reference
 * or pointer, without a copy made here.
 */
#include "host/observer_fanout.h"

#include <algorithm>

namespace host {

// With no observers the answer is false.
bool ObserverFanout::wants_ports() const {
    return std::ranges::any_of(observers_,
                               [](const auto* observer) { return observer->wants_ports(); });
}

void ObserverFanout::on_retrace(const platform::VideoFrame& frame) {
    for (auto* observer : observers_) observer->on_retrace(frame);
}

void ObserverFanout::on_sound(const int16_t* stereo, size_t frames) {
    for (auto* observer : observers_) observer->on_sound(stereo, frames);
}

void ObserverFanout::on_trace(platform::Trace what, uint32_t value, platform::Clock time) {
    for (auto* observer : observers_) observer->on_trace(what, value, time);
}

void ObserverFanout::on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                             platform::Clock time) {
    for (auto* observer : observers_) observer->on_port(write, port, value, width, time);
}

void ObserverFanout::on_idle() {
    for (auto* observer : observers_) observer->on_idle();
}

}  // namespace host
