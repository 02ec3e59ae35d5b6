/*
 * Scan codes queue up from any thread and leave one at a time through load_next, which latches
 * code and quiet flag together; one mutex guards queue and registers.
 */
#include "platform/keyboard_controller.h"

namespace platform {
namespace {

constexpr uint16_t data_port = 0x60;
constexpr uint16_t control_port = 0x61;

}  // namespace

void KeyboardController::power_on() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    data_ = 0;
    data_quiet_ = false;
    control_ = 0;
}

uint8_t KeyboardController::read8(uint16_t port, Clock /*now*/) {
    std::lock_guard lock(mutex_);
    // The read does not consume the byte: it stays until load_next replaces it or power-on clears
    // it.
    if (port == data_port) return data_;
    if (port == control_port) return control_;
    return 0xFF;
}

void KeyboardController::write8(uint16_t port, uint8_t value, Clock /*now*/) {
    std::lock_guard lock(mutex_);
    if (port == control_port) control_ = value;
}

void KeyboardController::queue_scan_code(uint8_t code, bool quiet) {
    std::lock_guard lock(mutex_);
    waiting_.push_back({code, quiet});
}

bool KeyboardController::load_next() {
    std::lock_guard lock(mutex_);
    // serve_keyboard tests the interrupt gate before calling this, since a popped code would be
    // lost if no handler ran.
    if (waiting_.empty()) return false;
    data_ = waiting_.front().code;
    data_quiet_ = waiting_.front().quiet;
    waiting_.pop_front();
    return true;
}

bool KeyboardController::pending() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

}  // namespace platform

namespace platform {

bool KeyboardController::data_quiet() const {
    std::lock_guard lock(mutex_);
    return data_quiet_;
}

}  // namespace platform
