// The web page's front end: the show on the virtual PC in a browser tab, on the virtual clock and
// paced to the wall clock by sleeping between retraces (the tab has one thread), or in fast mode
// as fast as the browser allows. The canvas is the PC's monitor from power-on, text mode and
// mode 13h; the keys typed on the page reach the PC's keyboard. A seek switches the machine
// off, powers it on again with the dialogue's reply typed as `korva --type` types it, and runs
// ahead without picture or sound until the part asked for begins, so that from there on it
// shows the frames of a headless run.
#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/main_routine.h"
#include "host/headless_run.h"
#include "host/part_names.h"
#include "platform/machine.h"
#include "platform/screen_picture.h"

// What the page's script does with the machine's output (web/page.js).
EM_JS(void, js_present, (const uint8_t* rgba, int width, int height),
      { korvaPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, js_sound, (const int16_t* stereo, int frames),
      { korvaPage.sound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), frames); });
EM_JS(void, js_part, (int part), { korvaPage.part(part); });
EM_JS(void, js_seeking, (int on), { korvaPage.seeking(on); });
EM_JS(void, js_done, (), { korvaPage.done(); });

namespace web {
namespace {

constexpr uint32_t audio_rate = 48000;
constexpr size_t sound_block = 2048;  // sample frames handed to the page at once
// Running ahead or fast, the page gets the browser back this often, to draw and take events.
constexpr double yield_ms = 100;
// Further behind the wall clock than this (a hidden tab), the show goes on from where it is
// instead of hurrying to catch up.
constexpr double late_ms = 1000;
constexpr unsigned poll_ms = 20;  // how often a wait for the viewer looks again

double milliseconds(platform::Clock time) {
    return platform::clocks_to_seconds(time) * 1000.0;
}

class Page : public platform::MachineObserver {
  public:
    explicit Page(bool fast) : fast_(fast) {}

    void power_on(uint32_t target_part) {
        target_part_ = target_part;
        running_ = true;
        stopping_ = false;
        part_ = 0;
        retraces_ = 0;
        wall_base_ = emscripten_get_now();
        replaying_ = answered_;
        replay_read_ = 0;
        presented_valid_ = false;
        sound_.clear();
        hashes_.clear();
        last_yield_ = emscripten_get_now();
        js_seeking(running_ahead() ? 1 : 0);
        js_part(0);
    }
    void powered_off() { running_ = false; }

    void on_retrace(const platform::VideoFrame& frame) override {
        retraces_ = frame.index + 1;
        const uint64_t hash = platform::frame_hash(frame);
        record_hash(frame, hash);
        if (fast_ || running_ahead()) {
            const double now = emscripten_get_now();
            if (now - last_yield_ < yield_ms) return;
            present(frame, hash);
            emscripten_sleep(0);
            last_yield_ = emscripten_get_now();
            return;
        }
        present(frame, hash);
        pace(frame.time);
    }

    void on_sound(const int16_t* stereo, size_t frames) override {
        if (fast_ || running_ahead()) return;
        sound_.insert(sound_.end(), stereo, stereo + frames * 2);
        if (sound_.size() < sound_block * 2) return;
        js_sound(sound_.data(), static_cast<int>(sound_.size() / 2));
        sound_.clear();
    }

    void on_trace(platform::Trace what, uint32_t value, platform::Clock time) override {
        if (fast_) time_part(what, value);
        if (what != platform::Trace::part_begin) return;
        part_ = value;
        answered_ = true;
        js_part(static_cast<int>(value));
        if (value == target_part_) {
            target_part_ = 0;
            js_seeking(0);
            wall_base_ = emscripten_get_now() - milliseconds(time);
        }
    }

    // A key pressed on the page, for the PC's keyboard; while the machine runs ahead to a part
    // the keys would change the run, so they are dropped.
    void press_key(uint8_t scan_code) const {
        if (running_ && !running_ahead()) platform::press_key(scan_code);
    }
    // The dialogue's reply as the viewer typed it, kept until the first part begins; the runs
    // that follow a seek have the typist type it again.
    void type(char c) {
        if (!answered_) reply_ += c;
    }
    int next_typed() {
        if (!replaying_ || replay_read_ >= reply_.size()) return platform::key_later;
        return static_cast<unsigned char>(reply_[replay_read_++]);
    }

    // Switches the machine off for a new run that starts at `part`; the main loop powers it
    // on. Only once the dialogue has been answered: a new run needs the reply.
    void seek(uint32_t part) {
        if (!answered_ || part < 1 || part >= host::part_names.size()) return;
        seek_to_ = part;
        stopping_ = true;
        if (running_) platform::power_off();
    }
    std::optional<uint32_t> take_seek() {
        const auto part = seek_to_;
        seek_to_.reset();
        return part;
    }

    void set_paused(bool paused) { paused_ = paused; }
    uint32_t part() const { return part_; }
    uint64_t frame_count() const { return retraces_; }
    int64_t shown_frame() const { return shown_frame_; }
    const std::string& hashes() const { return hashes_; }
    const std::string& part_costs() const { return part_costs_; }

  private:
    bool running_ahead() const { return target_part_ != 0; }

    // Fast mode: "NAME FRAMES MS" a part, the wall time from its start to its end.
    void time_part(platform::Trace what, uint32_t value) {
        if (what == platform::Trace::part_begin) {
            part_began_ms_ = emscripten_get_now();
            part_began_frame_ = retraces_;
        }
        if (what != platform::Trace::part_end || value >= host::part_names.size()) return;
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%s %" PRIu64 " %.3f\n", host::part_names[value],
                          retraces_ - part_began_frame_, emscripten_get_now() - part_began_ms_);
        part_costs_.append(line, static_cast<size_t>(length));
    }

    // The line --frame-hashes writes for the retrace.
    void record_hash(const platform::VideoFrame& frame, uint64_t hash) {
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %016" PRIx64 "\n",
                          frame.index, platform::clocks_to_microseconds(frame.time), hash);
        hashes_.append(line, static_cast<size_t>(length));
    }

    // The monitor's picture at its own size (text 720 x 400, mode 13h 320 x 200); the page
    // draws it only when it changed.
    void present(const platform::VideoFrame& frame, uint64_t hash) {
        shown_frame_ = static_cast<int64_t>(frame.index);
        if (presented_valid_ && hash == presented_hash_) return;
        presented_valid_ = true;
        presented_hash_ = hash;
        platform::render_screen(frame, picture_);
        rgba_.resize(picture_.rgb.size() / 3 * 4);
        for (size_t i = 0, j = 0; i < picture_.rgb.size(); i += 3, j += 4) {
            std::memcpy(&rgba_[j], &picture_.rgb[i], 3);
            rgba_[j + 3] = 0xFF;
        }
        js_present(rgba_.data(), picture_.width, picture_.height);
    }

    // Sleeps until the wall clock reaches the retrace, and for as long as the viewer pauses.
    void pace(platform::Clock time) {
        const double at = milliseconds(time);
        double ahead = wall_base_ + at - emscripten_get_now();
        if (ahead < -late_ms) wall_base_ -= ahead;
        if (ahead > 1) emscripten_sleep(static_cast<unsigned>(ahead));
        if (!paused_) return;
        while (paused_ && !stopping_) emscripten_sleep(poll_ms);
        wall_base_ = emscripten_get_now() - at;
    }

    const bool fast_;
    bool running_ = false;
    bool stopping_ = false;
    bool paused_ = false;
    uint32_t part_ = 0;
    uint32_t target_part_ = 0;  // running ahead to this part; 0: not
    std::optional<uint32_t> seek_to_;
    uint64_t retraces_ = 0;     // since power-on
    int64_t shown_frame_ = -1;  // index of the retrace on the canvas
    bool presented_valid_ = false;
    uint64_t presented_hash_ = 0;
    double wall_base_ = 0;  // the wall clock's milliseconds at machine time 0
    double last_yield_ = 0;
    bool answered_ = false;  // a part has begun: the dialogue's reply is complete
    std::string reply_;
    bool replaying_ = false;
    size_t replay_read_ = 0;
    std::vector<int16_t> sound_;
    std::string hashes_;
    std::string part_costs_;
    double part_began_ms_ = 0;
    uint64_t part_began_frame_ = 0;
    platform::ScreenPicture picture_;
    std::vector<uint8_t> rgba_;
};

Page* page = nullptr;

struct Arguments {
    bool fast = false;
    std::optional<std::string> typed;
};

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--fast") arguments.fast = true;
        if (argument == "--type" && i + 1 < argc) arguments.typed = argv[++i];
    }
    return arguments;
}

}  // namespace
}  // namespace web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korva_key(int scan_code) {
    if (web::page != nullptr) web::page->press_key(static_cast<uint8_t>(scan_code));
}
EMSCRIPTEN_KEEPALIVE void korva_type(int c) {
    if (web::page != nullptr) web::page->type(static_cast<char>(c));
}
EMSCRIPTEN_KEEPALIVE void korva_pause(int paused) {
    if (web::page != nullptr) web::page->set_paused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void korva_seek(int part) {
    if (web::page != nullptr && part > 0) web::page->seek(static_cast<uint32_t>(part));
}
EMSCRIPTEN_KEEPALIVE double korva_frame_count() {
    return web::page != nullptr ? static_cast<double>(web::page->frame_count()) : 0;
}
EMSCRIPTEN_KEEPALIVE double korva_shown_frame() {
    return web::page != nullptr ? static_cast<double>(web::page->shown_frame()) : -1;
}
EMSCRIPTEN_KEEPALIVE uint32_t korva_part() {
    return web::page != nullptr ? web::page->part() : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t korva_part_count() {
    return static_cast<uint32_t>(host::part_names.size());
}
EMSCRIPTEN_KEEPALIVE const char* korva_part_name(uint32_t part) {
    return part < host::part_names.size() ? host::part_names[part] : "";
}
EMSCRIPTEN_KEEPALIVE const char* korva_hashes() {
    return web::page != nullptr ? web::page->hashes().c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const char* korva_part_costs() {
    return web::page != nullptr ? web::page->part_costs().c_str() : "";
}

}  // extern "C"

int main(int argc, char** argv) {
    const web::Arguments arguments = web::parse(argc, argv);
    static web::Page page(arguments.fast);
    web::page = &page;

    platform::MachineConfig config;
    config.directory = "/data";
    config.audio_rate = web::audio_rate;
    // Around the program the screen shows what a headless korva run shows, whose frames the
    // page shows.
    config.command = host::dos_command;
    config.final_hold = host::headless_hold_s * platform::pit_input_hz;
    // ?type= text is typed as `korva --type` types it; otherwise the viewer types, and after a
    // seek the typist types the viewer's reply again, at the same pace.
    config.console_input = arguments.typed;
    config.key_source = [] { return web::page->next_typed(); };
    config.echo_typed_keys = true;
    const platform::Program show{framework::install_hooks, framework::main_routine};

    uint32_t start_part = 0;
    for (;;) {
        page.power_on(start_part);
        platform::run_machine(config, show, page);
        page.powered_off();
        if (arguments.fast) break;
        // After the show's end the page waits for a click on a part.
        std::optional<uint32_t> seek;
        while (!(seek = page.take_seek())) emscripten_sleep(web::poll_ms);
        start_part = *seek;
    }
    js_done();
    return 0;
}
