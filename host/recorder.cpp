/*
 * Turns the machine's callbacks into the output files and the progress line. open_outputs has to
 * succeed before the run, and close_outputs gives the final verdict on whether everything was
 * written. At each retrace shown_at decides whether the picture goes out, and the first picture
 * that does also fixes the sample at which the video's sound begins. Sound is placed by counting
 * every sample frame received, written or not. Trace marks fill one timeline row at a time and,
 * when --start-at names a part, open the gate for pictures, ports and sound. on_sound and the port
 * lines hold mutex_.
 */
#include "host/recorder.h"

#include "host/part_names.h"
#include "host/png_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

// Reports the failure itself while errno is still fopen's, so callers only have to return false.
std::FILE* open_text(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "korva: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    }
    return file;
}

// The long outputs are written in blocks of a megabyte, not of a page.
void buffer_fully(std::FILE* file, std::unique_ptr<char[]>& buffer) {
    constexpr size_t size = size_t{1} << 20;
    // The bytes are left uninitialised, as stdio writes them before it reads them. setvbuf must
    // come before any other operation on the stream, hence the call right after opening.
    buffer = std::make_unique_for_overwrite<char[]>(size);
    std::setvbuf(file, buffer.get(), _IOFBF, size);
}

// "INDEX TIME_US HASH\n", the hash as 16 lowercase hex digits.
struct HashLine {
    // The longest line is 20 + 1 + 20 + 1 + 16 + 1 = 59 characters. There is no terminating zero:
    // writers go by length.
    std::array<char, 64> text;
    size_t length;
};

// Index 5, time 14268 and hash 0x1f give "5 14268 000000000000001f". to_chars avoids parsing a
// format string for each frame.
HashLine format_hash_line(uint64_t index, uint64_t time, uint64_t hash) {
    constexpr size_t decimal_digits = 20;  // enough for any 64-bit number
    HashLine line{};
    char* const begin = line.text.data();
    char* at = std::to_chars(begin, begin + decimal_digits, index).ptr;
    *at++ = ' ';
    at = std::to_chars(at, at + decimal_digits, time).ptr;
    *at++ = ' ';
    // Takes the top four bits first, so leading zeros are kept and every hash has the same width.
    for (int shift = 60; shift >= 0; shift -= 4) *at++ = "0123456789abcdef"[(hash >> shift) & 15];
    *at++ = '\n';
    line.length = static_cast<size_t>(at - begin);
    return line;
}

// A null file counts as success and a closed one becomes null, so closing twice does no harm.
bool close_file(std::FILE*& file) {
    if (file == nullptr) return true;
    const bool ok = std::ferror(file) == 0 && std::fclose(file) == 0;
    file = nullptr;
    return ok;
}

}  // namespace

// sound_from_ is the first sample frame for the WAV file. A start time converts at once: 10 s at
// 48000 Hz gives 480000. Without --start-at it stays 0.
Recorder::Recorder(const Options& options)
    : options_(options),
      power_off_at_(static_cast<platform::Clock>(options.power_off_after) * platform::pit_input_hz),
      progress_wanted_(options.headless && isatty(STDERR_FILENO) == 1) {
    if (options.start_at && options.start_at->part == 0) {
        sound_from_ =
            platform::rescale(options.start_at->time, platform::pit_input_hz, options.rate);
    } else if (options.start_at) {
        // The part's start is not known yet, so no sound qualifies until on_trace puts the real
        // position here.
        sound_from_ = UINT64_MAX;
    }
}

bool Recorder::shown_at(platform::Clock time) const {
    // The window's run ahead (to the next part, or after Left to where the run started again)
    // shows nothing.
    if (platform::running_ahead()) return false;
    if (!options_.start_at) return true;
    // For a part the answer rests on the flag on_trace sets, not on the time asked about.
    if (options_.start_at->part != 0) return part_reached_.load(std::memory_order_relaxed);
    return time >= options_.start_at->time;
}

// Covers runs that end without an explicit close. The verdict is dropped here, so whoever needs it
// calls close_outputs first.
Recorder::~Recorder() {
    close_outputs();
}

// Stops at the first failure; the files opened until then stay open for close_outputs.
bool Recorder::open_outputs() {
    if (!options_.frames_dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options_.frames_dir, error);
        // create_directories reports no error for a directory that already exists, so access
        // checks that it can be written. In that case error is empty and the reason comes from
        // errno.
        if (error || access(options_.frames_dir.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "korva: cannot write frames into %s: %s\n",
                         options_.frames_dir.c_str(),
                         error ? error.message().c_str() : std::strerror(errno));
            return false;
        }
    }
    if (!options_.frame_hashes.empty()) {
        if ((hashes_ = open_text(options_.frame_hashes)) == nullptr) return false;
        buffer_fully(hashes_, hashes_buffer_);
    }
    if (!options_.timeline.empty()) {
        if ((timeline_ = open_text(options_.timeline)) == nullptr) return false;
        std::fputs("part\tstart\twait\tearly\tend\tframes\tpeak_heap\n", timeline_);
    }
    if (!options_.trace_ports.empty()) {
        if ((ports_ = open_text(options_.trace_ports)) == nullptr) return false;
        buffer_fully(ports_, ports_buffer_);
    }
    if (!options_.wav.empty() && !wav_.open(options_.wav, options_.rate)) {
        std::fprintf(stderr, "korva: cannot write %s: %s\n", options_.wav.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (!options_.record.empty()) {
        std::string error;
        video_ = VideoRecorder::start(options_.record, options_.record_format, error);
        if (!video_) {
            std::fprintf(stderr, "korva: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool Recorder::close_outputs() {
    clear_progress();
    std::lock_guard lock(mutex_);
    bool ok = !failed_;
    // The call stands before "&& ok" so that a failure earlier on does not keep the remaining
    // outputs from being closed.
    ok = close_file(hashes_) && ok;
    ok = close_file(timeline_) && ok;
    ok = close_file(ports_) && ok;
    ok = wav_.close() && ok;
    if (video_) {
        std::string error;
        if (!video_->finish(error)) {
            std::fprintf(stderr, "korva: %s\n", error.c_str());
            ok = false;
        }
        video_.reset();
    }
    return ok;
}

void Recorder::console_text(const char* text, size_t length) {
    clear_progress();
    std::fwrite(text, 1, length, stdout);
}

// The picture is written before the power-off check, so the retrace that reaches the limit is
// still recorded. The check uses >= because a retrace need not fall exactly on that clock.
void Recorder::on_retrace(const platform::VideoFrame& frame) {
    // Before --start-at's instant nothing is written; the frames keep the numbers of the whole
    // run, counted from power-on.
    if (shown_at(frame.time)) write_frame(frame);
    show_progress(frame);
    if (power_off_at_ != 0 && frame.time >= power_off_at_) platform::power_off();
}

void Recorder::write_frame(const platform::VideoFrame& frame) {
    if (video_ && !video_started_) {
        video_started_ = true;
        // The sound comes in pieces that may have begun before this picture: the video's
        // sound starts with the picture's own sample.
        video_sound_start_ = platform::rescale(frame.time, platform::pit_input_hz, options_.rate);
    }
    // Must follow the start of the video above: update_picture renders the monitor picture only
    // once video_started_ is set, and add_frame reads it next. An unchanged picture is added again
    // at each retrace.
    if (hashes_ != nullptr || !options_.frames_dir.empty() || video_started_) update_picture(frame);
    if (video_started_) video_->add_frame(monitor_.rgb.data());
    if (hashes_ != nullptr) {
        const HashLine line = format_hash_line(
            frame.index, platform::clocks_to_microseconds(frame.time), shown_hash_);
        fwrite_unlocked(line.text.data(), 1, line.length, hashes_);  // main flow only
        // In real time the lines can be followed as the show runs.
        if (!options_.headless) std::fflush(hashes_);
    }
    if (!options_.frames_dir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png",
                      static_cast<unsigned long long>(frame.index));
        // Later frames are still tried after a failure, but only the first one is reported.
        // failed_ makes close_outputs return false.
        if (!write_png(options_.frames_dir + name, screen_) && !failed_) {
            std::fprintf(stderr, "korva: cannot write %s%s\n", options_.frames_dir.c_str(), name);
            failed_ = true;
        }
    }
    ++frames_seen_;
}

void Recorder::update_picture(const platform::VideoFrame& frame) {
    // The hash tells a new picture from the last one faster than comparing the frames would.
    const uint64_t hash = platform::frame_hash(frame);
    // shown_valid_ is needed for the first frame, whose hash could happen to equal the initial 0.
    if (!shown_valid_ || hash != shown_hash_) {
        shown_valid_ = true;
        shown_hash_ = hash;
        // Both pictures become stale together, but each is rendered below only if its output wants
        // it.
        screen_valid_ = monitor_valid_ = false;
    }
    if (!options_.frames_dir.empty() && !screen_valid_) {
        platform::render_screen(frame, screen_);
        screen_valid_ = true;
    }
    if (video_started_ && !monitor_valid_) {
        platform::render_monitor(frame, monitor_);
        monitor_valid_ = true;
    }
}

void Recorder::on_sound(const int16_t* stereo, size_t frames) {
    std::lock_guard lock(mutex_);
    // The frames of this piece that lie before the start. With sound_from_ 1000, sound_frames_ 800
    // and a piece of 512, early is 200: the pointer moves 400 samples, two per stereo frame, and
    // 312 frames are written.
    const uint64_t early = sound_from_ > sound_frames_ ? sound_from_ - sound_frames_ : 0;
    if (early < frames && !platform::running_ahead()) {
        wav_.append(stereo + 2 * early, frames - static_cast<size_t>(early));
    }
    if (video_started_) add_video_sound(stereo, frames);
    // Advances even when nothing was written, and only after both outputs have used it as the
    // position of this piece's first frame.
    sound_frames_ += frames;
}

// Called with mutex_ held and before sound_frames_ moves past the piece.
void Recorder::add_video_sound(const int16_t* stereo, size_t frames) {
    const uint64_t early =
        video_sound_start_ > sound_frames_ ? video_sound_start_ - sound_frames_ : 0;
    if (early >= frames) return;
    video_->add_sound(stereo + 2 * early, frames - static_cast<size_t>(early));
}

void Recorder::on_trace(platform::Trace what, uint32_t value, platform::Clock time) {
    // A later part also opens the gate, should the wanted one be passed over. This happens before
    // timeline_mark, and only once.
    if (what == platform::Trace::part_begin && options_.start_at && options_.start_at->part != 0 &&
        value >= options_.start_at->part && !part_reached_) {
        std::lock_guard lock(mutex_);
        sound_from_ = platform::rescale(time, platform::pit_input_hz, options_.rate);
        part_reached_ = true;
    }
    timeline_mark(what, value);
}

void Recorder::on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                       platform::Clock time) {
    if (ports_ != nullptr && shown_at(time)) {
        std::lock_guard lock(mutex_);
        // An 8-bit write of 3f to port 3c8 at 1500 µs reads "1500 out8 3c8 3f"; port and value are
        // hexadecimal.
        std::fprintf(ports_, "%llu %s%u %x %x\n",
                     static_cast<unsigned long long>(platform::clocks_to_microseconds(time)),
                     write ? "out" : "in", width, port, value);
    }
}

void Recorder::timeline_mark(platform::Trace what, uint32_t value) {
    const uint64_t tick = platform::timer_ticks();
    switch (what) {
        case platform::Trace::part_begin:
            row_ = PartRow{};
            row_.part = value;
            current_part_ = value;
            platform::take_heap_peak();
            // The ending's row starts with the part itself; other parts wait for their first
            // script_begin.
            if (value == ending_part) {
                row_.start = tick;
                row_.started = true;
            }
            break;
        case platform::Trace::script_begin:
            if (!row_.started) {
                row_.start = tick;
                row_.started = true;
            }
            break;
        case platform::Trace::sync_wait_begin:
            row_.wait_began = tick;
            break;
        case platform::Trace::sync_wait_end:
            // A part may wait many times, so the ticks add up: a wait from tick 100 to 130 adds
            // 30.
            row_.wait += tick - row_.wait_began;
            if (value != 0) ++row_.early;
            break;
        case platform::Trace::frame_drawn:
            ++row_.frames;
            break;
        case platform::Trace::part_end: {
            // Taken even if the row is not written. The size check below keeps an unknown part
            // number out of the name table.
            const uint32_t peak = platform::take_heap_peak();
            if (timeline_ != nullptr && value < part_names.size() && shown_at(platform::now())) {
                std::fprintf(timeline_, "%s\t%llu\t%llu\t%u\t%llu\t%llu\t%u\n", part_names[value],
                             static_cast<unsigned long long>(row_.start),
                             static_cast<unsigned long long>(row_.wait), row_.early,
                             static_cast<unsigned long long>(tick),
                             static_cast<unsigned long long>(row_.frames), peak);
                std::fflush(timeline_);
            }
            current_part_ = 0;
            break;
        }
    }
}

// At 122.1 s in "tunnel" with pace 2 this gives "korva: tunnel, 122.1 s of 244 s ( 50 %), about 62
// s left": 122.1 / 2 is 61.05, rounded up. Past show_seconds the share stays at 100 and the time
// left at 0.
std::string progress_line(std::string_view part, double seconds, std::optional<double> pace) {
    const double share = std::min(seconds / show_seconds, 1.0);
    char text[160];
    const int length = std::snprintf(text, sizeof text, "korva: %.*s%s%5.1f s of %.0f s (%3.0f %%)",
                                     static_cast<int>(part.size()), part.data(),
                                     part.empty() ? "" : ", ", seconds, show_seconds, share * 100);
    if (pace && *pace > 0) {
        const double left = std::max(show_seconds - seconds, 0.0) / *pace;
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                      ", about %.0f s left", std::ceil(left));
    }
    return text;
}

void Recorder::show_progress(const platform::VideoFrame& frame) {
    if (!progress_wanted_) return;
    const auto real = std::chrono::steady_clock::now();
    if (progress_start_time_ == 0) {
        progress_start_real_ = real;
        progress_start_time_ = frame.time;
    }
    // At most five updates a second. The starting point is taken above this check, so the pace
    // counts from the first frame.
    if (real - last_progress_ < std::chrono::milliseconds(200)) return;
    last_progress_ = real;
    const double seconds = platform::clocks_to_seconds(frame.time);
    const char* part = current_part_ < part_names.size() ? part_names[current_part_] : "";
    // Machine seconds per real second since the first frame: the recording's pace.
    std::optional<double> pace;
    const std::chrono::duration<double> real_elapsed = real - progress_start_real_;
    if (video_ && real_elapsed.count() > 0) {
        pace =
            platform::clocks_to_seconds(frame.time - progress_start_time_) / real_elapsed.count();
    }
    // Pushes out pending console text before the line is drawn on the other stream.
    std::fflush(stdout);
    std::fprintf(stderr, "\r\033[K%s", progress_line(part, seconds, pace).c_str());
    progress_shown_ = true;
}

void Recorder::clear_progress() {
    if (!progress_shown_) return;
    std::fputs("\r\033[K", stderr);
    progress_shown_ = false;
}

// Lateness is in PIT clocks: pit_input_hz / 1000 of them print as 1.000 ms.
void Recorder::print_stats(uint64_t frames_presented, uint64_t retraces_missed, uint64_t underruns,
                           uint64_t skips, platform::Clock largest_lateness) const {
    std::fprintf(stderr,
                 "frames presented: %llu\nretraces missed: %llu\naudio underruns: %llu\n"
                 "audio skips: %llu\nlargest tick lateness: %.3f ms\n",
                 static_cast<unsigned long long>(frames_presented),
                 static_cast<unsigned long long>(retraces_missed),
                 static_cast<unsigned long long>(underruns), static_cast<unsigned long long>(skips),
                 static_cast<double>(largest_lateness) * 1000.0 / platform::pit_input_hz);
}

}  // namespace host
