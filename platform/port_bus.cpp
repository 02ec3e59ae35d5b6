// The port bus: each port belongs to at most one device; an unclaimed port ignores writes and
// reads 0xFF. Every access is shown to an observer that watches the ports.
#include <array>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

std::array<PortDevice*, 0x10000> devices{};

uint8_t read_byte(uint16_t port, Clock time) {
    PortDevice* device = devices[port];
    return device != nullptr ? device->read8(port, time) : 0xFF;
}

void write_byte(uint16_t port, uint8_t value, Clock time) {
    if (PortDevice* device = devices[port]) device->write8(port, value, time);
}

}  // namespace

void ports_power_on() {
    devices.fill(nullptr);
}

void attach_ports(uint16_t first, uint16_t last, PortDevice& device) {
    for (uint32_t port = first; port <= last; ++port) devices[port] = &device;
}

uint8_t inp(uint16_t port) {
    check_power();
    const Clock time = access_time();
    const uint8_t value = read_byte(port, time);
    if (ports_watched()) observer().on_port(false, port, value, 8, time);
    return value;
}

void outp(uint16_t port, uint8_t value) {
    check_power();
    const Clock time = access_time();
    if (ports_watched()) observer().on_port(true, port, value, 8, time);
    write_byte(port, value, time);
}

uint16_t inpw(uint16_t port) {
    check_power();
    const Clock time = access_time();
    uint16_t value = 0;
    PortDevice* device = devices[port];
    if (device == nullptr || !device->read16(port, time, value)) {
        const auto high = static_cast<uint16_t>(port + 1);
        value = static_cast<uint16_t>(read_byte(port, time) | read_byte(high, time) << 8);
    }
    if (ports_watched()) observer().on_port(false, port, value, 16, time);
    return value;
}

void outpw(uint16_t port, uint16_t value) {
    check_power();
    const Clock time = access_time();
    if (ports_watched()) observer().on_port(true, port, value, 16, time);
    PortDevice* device = devices[port];
    if (device != nullptr && device->write16(port, value, time)) return;
    write_byte(port, static_cast<uint8_t>(value), time);
    write_byte(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8), time);
}

}  // namespace platform
