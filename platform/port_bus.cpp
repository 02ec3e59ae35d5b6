// The port bus: each port belongs to at most one device; an unclaimed port ignores writes and
// reads 0xFF. Every access is shown to an observer that watches the ports. The plain access of a
// headless run (no power-off asked, no watcher, the virtual clock) tests one word and goes
// straight to the device; everything else takes the detour.
#include <array>
#include <atomic>
#include <optional>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

std::array<PortDevice*, 0x10000> devices{};
// Sound cards decode base + 0..Fh and base + 100h..10Fh, with the base from 200h to 2F0h.
constexpr uint16_t card_ports_first = 0x200;
constexpr uint16_t card_ports_last = 0x3FF;
std::atomic<uint16_t> missed_card_base{0};

[[gnu::cold]] void note_unclaimed(uint16_t port) {
    if (port < card_ports_first || port > card_ports_last || missed_card_base != 0) return;
    const uint16_t low = port >= 0x300 ? static_cast<uint16_t>(port - 0x100) : port;
    missed_card_base = static_cast<uint16_t>(low & 0xFFF0);
}

uint8_t read_byte(uint16_t port, Clock time) {
    PortDevice* device = devices[port];
    if (device == nullptr) {
        note_unclaimed(port);
        return 0xFF;
    }
    return device->read8(port, time);
}

void write_byte(uint16_t port, uint8_t value, Clock time) {
    if (PortDevice* device = devices[port]) {
        device->write8(port, value, time);
    } else {
        note_unclaimed(port);
    }
}

// Accesses on a detour: a power-off to act on, an observer watching or the real-time clock
// (where a handler that is due runs first).
[[gnu::noinline]] uint8_t inp_detoured(uint16_t port) {
    check_power();
    check_due_handler();
    const Clock time = access_time();
    const uint8_t value = read_byte(port, time);
    if (ports_watched()) observer().on_port(false, port, value, 8, time);
    return value;
}

[[gnu::noinline]] void outp_detoured(uint16_t port, uint8_t value) {
    check_power();
    check_due_handler();
    const Clock time = access_time();
    if (ports_watched()) observer().on_port(true, port, value, 8, time);
    write_byte(port, value, time);
}

uint16_t read_word(uint16_t port, Clock time) {
    uint16_t value = 0;
    PortDevice* device = devices[port];
    if (device == nullptr || !device->read16(port, time, value)) {
        const auto high = static_cast<uint16_t>(port + 1);
        value = static_cast<uint16_t>(read_byte(port, time) | read_byte(high, time) << 8);
    }
    return value;
}

void write_word(uint16_t port, uint16_t value, Clock time) {
    PortDevice* device = devices[port];
    if (device != nullptr && device->write16(port, value, time)) return;
    write_byte(port, static_cast<uint8_t>(value), time);
    write_byte(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8), time);
}

[[gnu::noinline]] uint16_t inpw_detoured(uint16_t port) {
    check_power();
    check_due_handler();
    const Clock time = access_time();
    const uint16_t value = read_word(port, time);
    if (ports_watched()) observer().on_port(false, port, value, 16, time);
    return value;
}

[[gnu::noinline]] void outpw_detoured(uint16_t port, uint16_t value) {
    check_power();
    check_due_handler();
    const Clock time = access_time();
    if (ports_watched()) observer().on_port(true, port, value, 16, time);
    write_word(port, value, time);
}

// The plain path's time: the virtual clock's, or the interrupt's inside a handler.
Clock plain_time() {
    return in_handler ? handler_time : access_state.virtual_now;
}

bool detoured() {
    return access_state.detours.load(std::memory_order_relaxed) != 0;
}

}  // namespace

void ports_power_on() {
    ports_detach_all();
    missed_card_base = 0;
}

void ports_detach_all() {
    devices.fill(nullptr);
}

std::optional<uint16_t> missed_card_port() {
    const uint16_t base = missed_card_base;
    if (base == 0) return std::nullopt;
    return base;
}

void attach_ports(uint16_t first, uint16_t last, PortDevice& device) {
    for (uint32_t port = first; port <= last; ++port) devices[port] = &device;
}

uint8_t inp(uint16_t port) {
    if (detoured()) return inp_detoured(port);
    return read_byte(port, plain_time());
}

void outp(uint16_t port, uint8_t value) {
    if (detoured()) return outp_detoured(port, value);
    write_byte(port, value, plain_time());
}

uint16_t inpw(uint16_t port) {
    if (detoured()) return inpw_detoured(port);
    return read_word(port, plain_time());
}

void outpw(uint16_t port, uint16_t value) {
    if (detoured()) return outpw_detoured(port, value);
    write_word(port, value, plain_time());
}

}  // namespace platform
