// What a run leaves behind: the PNG frames, the frame hashes, the part timeline, the port trace
// and the WAV file the command line asked for, the progress line on a terminal and the figures of
// --stats. It watches the machine beside the window, if there is one (observer_fanout.h), and
// switches it off at --power-off-after.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/options.h"
#include "host/video_recorder.h"
#include "host/wav_file.h"
#include "platform/machine.h"
#include "platform/screen_picture.h"

namespace host {

// A whole headless run's length in machine time, from power-on to power-off, with the answer
// typed at the typist's pace and the final screen held.
constexpr double show_seconds = 244.2;

// The progress line of a headless run: the part (empty before the first), the show time and
// its share of the whole, and with the pace of a recording (machine seconds per real second)
// the real time left.
std::string progress_line(std::string_view part, double seconds, std::optional<double> pace);

class Recorder : public platform::MachineObserver {
  public:
    explicit Recorder(const Options& options);
    ~Recorder() override;

    // Opens every output; false (with a message on stderr) when one cannot be written.
    bool open_outputs();
    // Closes the outputs; false when writing failed.
    bool close_outputs();
    bool wants_ports() const override { return ports_ != nullptr; }
    // Console text of the show: clears the progress line first.
    void console_text(const char* text, size_t length);
    // Frames presented and retraces missed, as --stats counts them in headless runs.
    uint64_t frames_seen() const { return frames_seen_; }
    void print_stats(uint64_t frames_presented, uint64_t retraces_missed, uint64_t underruns,
                     uint64_t skips, platform::Clock largest_lateness) const;

    void on_retrace(const platform::VideoFrame& frame) override;
    void on_sound(const int16_t* stereo, size_t frames) override;
    void on_trace(platform::Trace what, uint32_t value, platform::Clock time) override;
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override;

  private:
    struct PartRow {
        uint32_t part = 0;
        uint64_t start = 0;
        uint64_t wait = 0;
        uint32_t early = 0;
        uint64_t frames = 0;
        uint64_t wait_began = 0;
        bool started = false;
    };

    // The frame to every output that wants it.
    void write_frame(const platform::VideoFrame& frame);
    // Brings shown_hash_ and the pictures the outputs want up to `frame`.
    void update_picture(const platform::VideoFrame& frame);
    // The part of a piece of sound from the video's first sample on goes to the video.
    void add_video_sound(const int16_t* stereo, size_t frames);
    void show_progress(const platform::VideoFrame& frame);
    void clear_progress();
    void timeline_mark(platform::Trace what, uint32_t value);
    // Past --start-at's instant: from here on everything is written.
    bool shown_at(platform::Clock time) const;

    const Options& options_;
    const platform::Clock power_off_at_;  // 0: never
    // The pictures are worked out again only when the screen's hash has changed: the frame at
    // its own size for --frames, the monitor's 720 x 400 for the video.
    platform::ScreenPicture screen_;
    platform::ScreenPicture monitor_;
    bool shown_valid_ = false;
    bool screen_valid_ = false;
    bool monitor_valid_ = false;
    uint64_t shown_hash_ = 0;
    uint64_t frames_seen_ = 0;
    std::FILE* hashes_ = nullptr;
    std::FILE* timeline_ = nullptr;
    std::FILE* ports_ = nullptr;
    // The stdio buffers of the hashes and the port trace, which must outlive their files.
    std::unique_ptr<char[]> hashes_buffer_;
    std::unique_ptr<char[]> ports_buffer_;
    WavFile wav_;
    std::unique_ptr<VideoRecorder> video_;
    bool video_started_ = false;      // the video starts with the first retrace
    uint64_t video_sound_start_ = 0;  // the sample frame of that picture
    uint64_t sound_frames_ = 0;       // sample frames received so far
    // --start-at a part: its start has come; the first sample frame written.
    std::atomic<bool> part_reached_{false};
    uint64_t sound_from_ = 0;
    std::mutex mutex_;  // the port trace and the sound may come from the interrupt thread
    bool failed_ = false;
    PartRow row_;
    uint32_t current_part_ = 0;
    bool progress_shown_ = false;
    bool progress_wanted_ = false;
    std::chrono::steady_clock::time_point last_progress_{};
    std::chrono::steady_clock::time_point progress_start_real_{};
    platform::Clock progress_start_time_ = 0;  // machine time of the first frame (0: none yet)
};

}  // namespace host
