// The web page's front end: the show on the virtual PC in a browser tab, on the virtual clock and
// paced to the wall clock by sleeping between retraces (the tab has one thread), or in fast mode
// as fast as the browser allows, recording the frame hashes. A seek switches the machine off,
// powers it on again and runs ahead without picture or sound until the part asked for begins.
#include <emscripten.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/main_routine.h"
#include "host/part_names.h"
#include "platform/machine.h"
#include "platform/screen_picture.h"

// What the page's script does with the machine's output (web/page.js).
EM_JS(void, js_present, (const uint8_t* rgba, int width, int height),
      { korvaPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, js_sound, (const int16_t* stereo, int frames),
      { korvaPage.sound(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2), frames); });
EM_JS(void, js_console, (const char* text, int length),
      { korvaPage.console(UTF8ToString(text, length)); });
EM_JS(void, js_mode, (int mode), { korvaPage.mode(mode); });
EM_JS(void, js_part, (int part), { korvaPage.part(part); });
EM_JS(void, js_seeking, (int on), { korvaPage.seeking(on); });
EM_JS(void, js_done, (), { korvaPage.done(); });

namespace web {
namespace {

constexpr uint32_t audio_rate = 48000;
constexpr size_t sound_block = 2048;  // sample frames handed to the page at once
// Running ahead or fast, the page gets the browser back this often, to draw and take events.
constexpr double yield_ms = 100;
// Further behind the wall clock than this (a hidden tab, the dialogue's wait), the show goes on
// from where it is instead of hurrying to catch up.
constexpr double late_ms = 1000;
constexpr unsigned poll_ms = 20;  // how often a wait for the viewer or the typing looks again

double milliseconds(platform::Clock time) {
    return static_cast<double>(time) * 1000.0 / platform::pit_input_hz;
}

uint64_t microseconds(platform::Clock time) {
    return time / platform::pit_input_hz * 1000000 +
           time % platform::pit_input_hz * 1000000 / platform::pit_input_hz;
}

class Page : public platform::MachineObserver {
  public:
    explicit Page(bool fast) : fast_(fast) {}

    void power_on(uint32_t target_part) {
        target_part_ = target_part;
        running_ = true;
        stopping_ = false;
        part_ = 0;
        mode_ = -1;
        graphics_frames_ = 0;
        typed_read_ = 0;
        sound_.clear();
        last_yield_ = emscripten_get_now();
        js_seeking(running_ahead() ? 1 : 0);
        js_part(0);
    }
    void powered_off() { running_ = false; }

    void on_retrace(const platform::VideoFrame& frame) override {
        if (frame.mode == 0x13) {
            if (fast_) record_hash(frame);
            ++graphics_frames_;
        }
        if (fast_ || running_ahead()) {
            if (fast_) ++frames_shown_;
            const double now = emscripten_get_now();
            if (now - last_yield_ < yield_ms) return;
            present(frame);
            emscripten_sleep(0);
            last_yield_ = emscripten_get_now();
            return;
        }
        present(frame);
        ++frames_shown_;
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
        js_part(static_cast<int>(value));
        if (value == target_part_) {
            target_part_ = 0;
            js_seeking(0);
            wall_base_ = emscripten_get_now() - milliseconds(time);
        }
    }

    // The typed text, replayed from the start after every power-on, then as it comes.
    // The next character the page typed for the console, or key_later while none is waiting.
    int next_typed() {
        if (typed_read_ >= typed_.size()) return platform::key_later;
        return static_cast<unsigned char>(typed_[typed_read_++]);
    }
    void type(char c) {
        if (part_ == 0) typed_ += c;
    }

    // Switches the machine off for a new run that starts at `part`; the main loop powers it on.
    void seek(uint32_t part) {
        if (part < 1 || part >= host::part_names.size()) return;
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
    bool running() const { return running_; }
    uint32_t part() const { return part_; }
    uint32_t frames_shown() const { return frames_shown_; }
    int32_t shown_frame() const { return shown_frame_; }
    const std::string& hashes() const { return hashes_; }
    const std::string& part_costs() const { return part_costs_; }

  private:
    bool running_ahead() const { return target_part_ != 0; }

    // Fast mode: "NAME FRAMES MS" a part, the wall time from its start to its end.
    void time_part(platform::Trace what, uint32_t value) {
        if (what == platform::Trace::part_begin) {
            part_began_ms_ = emscripten_get_now();
            part_began_frame_ = graphics_frames_;
        }
        if (what != platform::Trace::part_end || value >= host::part_names.size()) return;
        char line[64];
        const int length = std::snprintf(
            line, sizeof line, "%s %" PRIu64 " %.3f\n", host::part_names[value],
            graphics_frames_ - part_began_frame_, emscripten_get_now() - part_began_ms_);
        part_costs_.append(line, static_cast<size_t>(length));
    }

    void record_hash(const platform::VideoFrame& frame) {
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %016" PRIx64 "\n",
                          graphics_frames_, microseconds(frame.time), platform::frame_hash(frame));
        hashes_.append(line, static_cast<size_t>(length));
    }

    void present(const platform::VideoFrame& frame) {
        if (frame.mode != mode_) {
            mode_ = frame.mode;
            js_mode(mode_);
        }
        if (frame.mode == 0x13) shown_frame_ = static_cast<int32_t>(graphics_frames_) - 1;
        platform::render_picture(frame, picture_);
        for (size_t i = 0, j = 0; i < picture_.size(); i += 3, j += 4) {
            std::memcpy(&rgba_[j], &picture_[i], 3);
            rgba_[j + 3] = 0xFF;
        }
        js_present(rgba_.data(), platform::screen_width, platform::screen_height);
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
    int mode_ = -1;
    uint64_t graphics_frames_ = 0;
    uint32_t frames_shown_ = 0;
    int32_t shown_frame_ = -1;  // graphics frame on the canvas, as the frame hashes count them
    double wall_base_ = 0;      // the wall clock's milliseconds at machine time 0
    double last_yield_ = 0;
    std::string typed_;
    size_t typed_read_ = 0;
    std::vector<int16_t> sound_;
    std::string hashes_;
    std::string part_costs_;
    double part_began_ms_ = 0;
    uint64_t part_began_frame_ = 0;
    platform::RgbPicture picture_{};
    std::array<uint8_t, platform::screen_width * platform::screen_height * 4> rgba_{};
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
    if (web::page != nullptr && web::page->running()) {
        platform::press_key(static_cast<uint8_t>(scan_code));
    }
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
EMSCRIPTEN_KEEPALIVE uint32_t korva_frame_count() {
    return web::page != nullptr ? web::page->frames_shown() : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t korva_shown_frame() {
    return web::page != nullptr ? web::page->shown_frame() : -1;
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
    config.console_output = [](const char* text, size_t length) {
        js_console(text, static_cast<int>(length));
    };
    config.console_error_output = config.console_output;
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
