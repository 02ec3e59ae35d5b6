/*
 * Plays a staged module on the virtual PC and passes its sound to a WAV writer and its port
 * accesses to a log or a listener, where given. The options travel through a file-level job that
 * must be filled before the machine starts, since the program inside reads it. There, one tick
 * slot drives the music and another counts ticks, and the main loop idles until that count and the
 * music's running flag say the render is over. The WAV file is finished after the machine returns.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>

#include "hardware/tick_service.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "platform/machine.h"
#include "tools/module_tool/module_tool.h"
#include "tools/module_tool/wav_file.h"

namespace tools {

namespace {

// What the program on the virtual PC needs; its routines take no arguments.
struct RenderJob {
    uint16_t ticks_per_row = music::initial_ticks_per_row;
    bool loop = false;
    uint32_t tick_cap = 0;  // 0: no cap
};
RenderJob job;
std::atomic<uint32_t> ticks_counted{0};

constexpr uint32_t tail_ticks = 70;  // about a second for the last notes to ring out

void count_tick() {
    ticks_counted.fetch_add(1);
}

void install_render() {
    platform::add_startup_hook(hardware::save_vectors, 64);
    platform::add_exit_hook(hardware::restore_vectors, 64);
}

// `song_end` stays 0 until the music is first seen stopped, then keeps that tick: stopped at 700,
// the render ends at 770. The cap is tested first, so it also cuts the tail and is the only way a
// looping song ends.
bool render_done(uint32_t& song_end) {
    const uint32_t ticks = ticks_counted.load();
    if (job.tick_cap != 0 && ticks >= job.tick_cap) return true;
    if (job.loop) return false;
    if (song_end == 0 && music::music_running == 0) song_end = ticks;
    return song_end != 0 && ticks >= song_end + tail_ticks;
}

void render_main() {
    hardware::timer_install();
    music::music_open(tool_gus_port);
    hardware::set_tick_slot(1, 1, music::music_tick);
    hardware::enable_tick_slot(1);
    hardware::set_tick_slot(2, 1, count_tick);
    hardware::enable_tick_slot(2);
    music::load_module(StagedModule::dos_name);
    music::ticks_per_row = job.ticks_per_row;
    music::music_loop = job.loop ? 1 : 0;
    music::start_music(0);
    uint32_t song_end = 0;
    while (!render_done(song_end)) platform::idle();
    music::stop_music();
    // Both slots are disabled before free_patterns, so that no music tick reads patterns already
    // freed.
    hardware::disable_tick_slot(2);
    hardware::disable_tick_slot(1);
    music::free_patterns();
    music::music_close();
    hardware::timer_clear();
}

class Capture : public platform::MachineObserver {
  public:
    // Nothing here is owned, and each pointer may be null.
    Capture(WavWriter* wav, std::FILE* port_log, platform::MachineObserver* listener)
        : wav_(wav), port_log_(port_log), listener_(listener) {}
    void on_sound(const int16_t* stereo, size_t frames) override {
        if (wav_ != nullptr) wav_->append(stereo, frames);
    }
    bool wants_ports() const override { return port_log_ != nullptr || listener_ != nullptr; }
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override {
        if (listener_ != nullptr) listener_->on_port(write, port, value, width, time);
        if (port_log_ == nullptr) return;
        // The same lines as the show's own port trace: microseconds, direction and width.
        const auto microseconds = platform::clocks_to_microseconds(time);
        std::fprintf(port_log_, "%llu %s%u %x %x\n", static_cast<unsigned long long>(microseconds),
                     write ? "out" : "in", unsigned{width}, unsigned{port}, unsigned{value});
    }

  private:
    WavWriter* wav_;
    std::FILE* port_log_;
    platform::MachineObserver* listener_;
};

}  // namespace

int render_module(const RenderOptions& options) {
    // Declared first so that the temporary directory outlives the machine run that reads from it.
    const StagedModule staged(options.input);
    if (!staged.error().empty()) {
        std::fprintf(stderr, "korva-module: %s\n", staged.error().c_str());
        return 1;
    }
    std::optional<WavWriter> wav;
    if (!options.output.empty()) wav.emplace(options.output, options.rate);
    if (wav && !wav->ok()) {
        std::fprintf(stderr, "korva-module: cannot write %s\n", options.output.c_str());
        return 1;
    }
    std::FILE* port_log = nullptr;
    if (options.trace_ports) {
        port_log = std::fopen(options.trace_ports->c_str(), "w");
        if (port_log == nullptr) {
            std::fprintf(stderr, "korva-module: cannot write %s\n", options.trace_ports->c_str());
            return 1;
        }
    }
    job.ticks_per_row = options.ticks_per_row;
    job.loop = options.loop;
    // Rounding up keeps a small positive time from becoming 0 ticks, which would mean no cap.
    job.tick_cap = options.seconds
                       ? static_cast<uint32_t>(std::ceil(*options.seconds * hardware::tick_hz))
                       : 0;
    // The counter outlives a run, so a second render in the same process must start it again from
    // 0.
    ticks_counted = 0;

    platform::MachineConfig config;
    config.gus_port = tool_gus_port;
    config.directory = staged.directory();
    // The WAV writer got the same rate; a different one here would change pitch and speed on
    // playback.
    config.audio_rate = options.rate;
    config.console_input = std::string();
    Capture capture(wav ? &*wav : nullptr, port_log, options.listener);
    platform::run_machine(config, platform::Program{install_render, render_main}, capture);
    if (port_log != nullptr) std::fclose(port_log);

    // `append` returns nothing, so a failed write of sound is reported here.
    if (wav && !wav->finish()) {
        std::fprintf(stderr, "korva-module: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tools
