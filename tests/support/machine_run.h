// The test kit: runs a program or a piece of code headless on the virtual clock, in-process, and
// keeps what the machine showed, played, printed and marked.
//
//   support::RunOptions options;                  // options.config is a platform::MachineConfig
//   options.config.console_input = "2\n";         // what the user types
//   options.config.directory = scratch.path();    // where dos_open looks (see scratch_directory.h)
//   options.config.gus_port = std::nullopt;       // a PC without the sound card
//   options.keep_frames = 10;                     // keep the first 10 frames (64 KiB each)
//   options.keep_ports = true;                    // keep every port access
//   options.power_off_in_part = 3;                // switch off 2 s into the part marked 3:
//   options.power_off_after = 2 * platform::pit_input_hz;
//   support::RunRecord run = support::run_program({install_hooks, main_routine}, options);
//   EXPECT_EQ(run.exit_status, 0);
//   run.console / run.errors   text printed to standard output / the error stream
//   run.hashes                 one per retrace: index, time, mode, platform::frame_hash
//   run.frames                 the kept frames (platform::StoredFrame)
//   run.sound                  interleaved 16-bit stereo at config.audio_rate
//   run.marks                  trace() marks, with the timer ticks since the PIT was programmed
//   run.ports                  port accesses (when keep_ports)
//
//   // Any code as the main routine, for example to drive one module against the devices:
//   support::RunRecord r = support::run_in_machine([] { platform::outp(0x3C8, 0); }, options);
//
// Virtual time only moves when the code calls platform::idle(); support::idle_until(t) idles
// until machine time t (PIT clocks) inside a run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace support {

struct RunOptions {
    platform::MachineConfig config = [] {
        platform::MachineConfig c;
        c.console_input = std::string();  // never the process's stdin
        return c;
    }();
    size_t keep_frames = 0;
    bool keep_ports = false;
    bool hash_frames = true;
    // The machine is switched off at the first retrace power_off_after clocks after the
    // part_begin mark of this part (0: never).
    uint32_t power_off_in_part = 0;
    platform::Clock power_off_after = 0;
};

struct FrameHash {
    uint64_t index = 0;
    platform::Clock time = 0;
    uint8_t mode = 0;
    uint64_t hash = 0;  // platform::frame_hash

    bool operator==(const FrameHash&) const = default;
};

struct Mark {
    platform::Trace what{};
    uint32_t value = 0;
    platform::Clock time = 0;
    uint64_t tick = 0;  // platform::timer_ticks() at the mark
};

struct PortAccess {
    bool write = false;
    uint16_t port = 0;
    uint16_t value = 0;
    uint8_t width = 8;
    platform::Clock time = 0;
};

struct RunRecord {
    int exit_status = 0;
    bool powered_off = false;
    platform::Clock end_time = 0;
    std::string console;
    std::string errors;
    std::vector<FrameHash> hashes;
    std::vector<platform::StoredFrame> frames;
    std::vector<int16_t> sound;
    std::vector<Mark> marks;
    std::vector<PortAccess> ports;

    // Hashes of the retraces that showed mode 13h, in order.
    std::vector<uint64_t> graphics_hashes() const;
};

RunRecord run_program(const platform::Program& program, const RunOptions& options = {});
RunRecord run_in_machine(const std::function<void()>& body, const RunOptions& options = {});

// Calls platform::idle() until platform::now() has reached `time`.
void idle_until(platform::Clock time);

}  // namespace support
