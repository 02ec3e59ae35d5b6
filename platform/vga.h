// The VGA of the virtual PC: the DAC (3C7h read index, 3C8h write index, 3C9h data, 6-bit
// entries, the index advancing after every third byte), the input status register 3DAh with the
// vertical retrace in bit 3 at the refresh of the 400-line modes (25.175 MHz / (800 * 449),
// 70.086 Hz), the CRT controller's index and data ports 3D4h/3D5h, and the BIOS mode in force.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/device.h"
#include "platform/machine.h"

namespace platform {

class Vga : public PortDevice {
  public:
    // Retrace `index` (0 the first after power-on) starts at retrace_start(index) and lasts the
    // two scan lines of the vertical sync pulse.
    static Clock retrace_start(uint64_t index);
    static constexpr Clock retrace_length = 76;
    // Retraces that have started at or before `now`.
    static uint64_t retraces_started(Clock now);
    // The next start or end of a retrace after `now`.
    static Clock next_edge(Clock now);

    // In real time a wait for a retrace's start may wake a little after the short pulse has
    // ended: a read that follows one which saw no retrace before the pulse began still reports
    // it. Any other read is told the truth, so that a wait for the end of a retrace that wakes
    // after the pulse is not shown it again.
    void power_on(bool real_time);
    uint8_t read8(uint16_t port, Clock now) override;
    void write8(uint16_t port, uint8_t value, Clock now) override;

    // Whether the status port was read since the last call (the show polls it for a retrace).
    bool take_status_read() { return status_read_.exchange(false, std::memory_order_relaxed); }

    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }
    // Moves the cursor to a cell (CRTC registers 0Eh and 0Fh), as the BIOS does.
    void set_cursor_cell(uint16_t cell);
    // What the monitor shows now, stamped as retrace `index` at `time`.
    void capture(VideoFrame& frame, uint64_t index, Clock time) const;

  private:
    uint8_t crtc_register(uint8_t index) const { return crtc_[index % crtc_.size()]; }
    uint8_t read_status(Clock now);
    uint8_t read_dac();
    void write_dac(uint8_t value);

    bool real_time_ = false;
    std::array<uint8_t, 768> dac_{};
    uint8_t write_index_ = 0;
    uint8_t read_index_ = 0;
    uint8_t component_ = 0;
    bool reading_ = false;
    uint8_t crtc_index_ = 0;
    std::array<uint8_t, 25> crtc_{};
    uint8_t mode_ = 0x03;
    std::optional<Clock> clear_read_at_;  // the last status read, if it saw no retrace
    std::atomic<bool> status_read_{false};
};

}  // namespace platform
