// What a device of the virtual PC plugs into: the port bus and the machine's sound output.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Time on the machine, in input clocks of the PIT (1193182 Hz) since power-on.
using Clock = uint64_t;
constexpr uint32_t pit_input_hz = 1193182;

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
