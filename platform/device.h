// What a device of the virtual PC plugs into: the port bus and the machine's sound output.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace platform {

// Time on the machine, in input clocks of the PIT (pit_input_hz) since power-on.
using Clock = uint64_t;

// A count at `from_hz` as a count at `to_hz`, rounded down; exact for any machine time.
constexpr uint64_t rescale(uint64_t count, uint64_t from_hz, uint64_t to_hz) {
    return count / from_hz * to_hz + count % from_hz * to_hz / from_hz;
}
constexpr uint64_t clocks_to_microseconds(Clock time) {
    return rescale(time, pit_input_hz, 1000000);
}
constexpr Clock microseconds_to_clocks(uint64_t microseconds) {
    return rescale(microseconds, 1000000, pit_input_hz);
}
constexpr uint64_t clocks_to_nanoseconds(Clock time) {
    return rescale(time, pit_input_hz, 1000000000);
}
constexpr Clock nanoseconds_to_clocks(uint64_t nanoseconds) {
    return rescale(nanoseconds, 1000000000, pit_input_hz);
}
constexpr double clocks_to_seconds(Clock time) {
    return static_cast<double>(time) / pit_input_hz;
}

// A device on the port bus. `now` is the instant of the access: inside an interrupt handler it
// is the instant of the interrupt, so everything a tick writes lands at that tick's time.
class PortDevice {
  public:
    virtual ~PortDevice() = default;
    virtual uint8_t read8(uint16_t port, Clock now) = 0;
    virtual void write8(uint16_t port, uint8_t value, Clock now) = 0;
    // Whole-word access; devices without it return false and get two byte accesses.
    virtual bool read16(uint16_t /*port*/, Clock /*now*/, uint16_t& /*value*/) { return false; }
    virtual bool write16(uint16_t /*port*/, uint16_t /*value*/, Clock /*now*/) { return false; }
};

// Something that makes sound: the machine asks it for interleaved 16-bit stereo frames at the
// host's output rate, covering the time up to `until`.
class SoundSource {
  public:
    virtual ~SoundSource() = default;
    virtual void render_until(Clock until, uint32_t output_rate, std::vector<int16_t>& stereo) = 0;
};

}  // namespace platform
