/*
 * Collects a machine run into one RunRecord. run_program copies the config, points both console
 * outputs at the record and hands a Recorder to run_machine, whose callbacks append frames, sound,
 * marks and ports as they arrive. Exit status, power-off flag and end time are filled in once the
 * machine returns. run_in_machine takes the same path with its body parked in a file-level
 * variable that run_body calls, so two such runs must not nest or overlap.
 */
#include "tests/support/machine_run.h"

#include <algorithm>
#include <optional>

#include "platform/screen_picture.h"

namespace support {
namespace {

class Recorder : public platform::MachineObserver {
  public:
    Recorder(const RunOptions& options, RunRecord& record) : options_(options), record_(record) {}

    void on_retrace(const platform::VideoFrame& frame) override {
        if (options_.hash_frames) {
            record_.hashes.push_back(
                {frame.index, frame.time, frame.mode, platform::frame_hash(frame)});
        }
        if (record_.frames.size() < options_.keep_frames) record_.frames.emplace_back(frame);
        // Tested after the frame is hashed and kept, so the retrace that switches the machine off
        // is still in the record.
        if (power_off_at_ && frame.time >= *power_off_at_) platform::power_off();
    }
    void on_sound(const int16_t* stereo, size_t frames) override {
        // One frame is a left and right pair, so 100 frames append 200 values.
        record_.sound.insert(record_.sound.end(), stereo, stereo + frames * 2);
    }
    void on_trace(platform::Trace what, uint32_t value, platform::Clock time) override {
        record_.marks.push_back({what, value, time, platform::timer_ticks()});
        // Only arms the deadline; on_retrace acts on it. A second mark of the same part would move
        // the deadline later.
        if (what == platform::Trace::part_begin && options_.power_off_in_part != 0 &&
            value == options_.power_off_in_part) {
            power_off_at_ = time + options_.power_off_after;
        }
    }
    bool wants_ports() const override { return options_.keep_ports; }
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override {
        if (options_.keep_ports) record_.ports.push_back({write, port, value, width, time});
    }

  private:
    const RunOptions& options_;
    RunRecord& record_;
    std::optional<platform::Clock> power_off_at_;
};

std::function<void()> current_body;

void run_body() {
    current_body();
}

}  // namespace

std::vector<uint64_t> RunRecord::graphics_hashes() const {
    std::vector<uint64_t> result;
    for (const FrameHash& h : hashes) {
        if (h.mode == 0x13) result.push_back(h.hash);
    }
    return result;
}

RunRecord run_program(const platform::Program& program, const RunOptions& options) {
    RunRecord record;
    platform::MachineConfig config = options.config;
    // Overrides whatever the caller's config says.
    config.real_time = false;
    config.console_output = [&record](const char* text, size_t length) {
        record.console.append(text, length);
    };
    config.console_error_output = [&record](const char* text, size_t length) {
        record.errors.append(text, length);
    };
    Recorder recorder(options, record);
    const platform::RunResult result = platform::run_machine(config, program, recorder);
    record.exit_status = result.exit_status;
    record.powered_off = result.powered_off;
    record.end_time = result.end_time;
    return record;
}

RunRecord run_in_machine(const std::function<void()>& body, const RunOptions& options) {
    current_body = body;
    RunRecord record = run_program({nullptr, run_body}, options);
    current_body = nullptr;
    return record;
}

// Returns without idling when `time` has already been reached.
void idle_until(platform::Clock time) {
    while (platform::now() < time) platform::idle();
}

}  // namespace support
