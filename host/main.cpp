// korva: the show on the virtual PC, in a window with sound or headless on the virtual clock.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/main_routine.h"
#include "host/options.h"
#include "host/recorder.h"
#include "host/window.h"
#include "platform/machine.h"

namespace {

constexpr const char* version_text = "korva 1.0\n";
constexpr int usage_status = 2;
constexpr int sigint_status = 130;
// Set from the signal handler, which may run on any of the machine's threads.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_sigint(int) {
    interrupted = true;
    platform::power_off();
}

// The show addressed a sound card where none sits (asked for the card's port, the user gave
// another): said once at the end, with the way to move the card.
void report_missed_card(const host::Options& options) {
    const std::optional<uint16_t> missed = platform::missed_card_port();
    if (!missed) return;
    if (options.gus_port) {
        std::fprintf(stderr,
                     "korva: the show looked for the sound card at port %Xh, but the card sits "
                     "at %Xh; to put the card there, start korva with --gus-port %X\n",
                     *missed, *options.gus_port, *missed);
    } else {
        std::fprintf(stderr,
                     "korva: the show looked for the sound card at port %Xh, but none is "
                     "fitted; to fit one there, start korva with --gus-port %X\n",
                     *missed, *missed);
    }
}

int run(const host::Options& options) {
    std::error_code cwd_error;
    const std::filesystem::path started_in = std::filesystem::current_path(cwd_error);
    if (!options.data_dir.empty() && chdir(options.data_dir.c_str()) != 0) {
        std::fprintf(stderr, "korva: cannot change into %s: %s\n", options.data_dir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    host::Recorder recorder(options);
    if (!recorder.open_outputs()) return 1;

    platform::MachineConfig config;
    config.free_memory = options.free_memory;
    config.gus_port = options.gus_port;
    config.real_time = !options.headless;
    config.audio_rate = options.rate;
    host::Window window;
    // A run started again replays the console's dialogue, which is on the screen already.
    bool replaying = false;
    config.console_output = [&](const char* text, size_t length) {
        if (!replaying || !window.running_ahead()) recorder.console_text(text, length);
    };

    if (!options.headless) {
        // The device plays 48 kHz unless a WAV file asks for its own rate.
        config.audio_rate = options.wav.empty() ? 48000 : options.rate;
        std::string error;
        if (!window.start(options.fullscreen, config.audio_rate, error)) {
            std::fprintf(stderr, "korva: cannot open a window (%s); try --headless\n",
                         error.c_str());
            return 1;
        }
        recorder.set_next(&window);
        window.set_picture_directory(started_in);
        config.run_ahead = options.start_at.has_value();
    }

    // Without SA_RESTART, so that Ctrl+C also ends a wait for the reply at the prompt.
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    const platform::Program program{framework::install_hooks, framework::main_routine};
    window.power_on(options.start_at);
    platform::RunResult result = platform::run_machine(config, program, recorder);
    // Left: the program starts again and runs ahead to the part, with the same console input.
    while (const std::optional<uint32_t> part = window.take_restart()) {
        if (interrupted) break;
        if (!config.console_input) config.console_input = platform::console_input_taken();
        config.run_ahead = true;
        replaying = true;
        window.power_on(host::StartAt{*part, 0});
        result = platform::run_machine(config, program, recorder);
    }
    std::signal(SIGINT, SIG_DFL);
    std::fflush(stdout);

    if (!recorder.close_outputs()) {
        std::fprintf(stderr, "korva: writing the recorded output failed\n");
        return 1;
    }
    report_missed_card(options);
    if (options.stats) {
        if (options.headless) {
            recorder.print_stats(recorder.frames_seen(), 0, 0, 0, result.largest_tick_lateness);
        } else {
            recorder.print_stats(window.frames_presented(), window.retraces_missed(),
                                 window.underruns(), window.audio_skips(),
                                 result.largest_tick_lateness);
        }
    }
    if (interrupted) return sigint_status;
    return result.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    const host::ParsedOptions parsed = host::parse_options(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korva: %s\n\n%s", parsed.error.c_str(), host::usage_text().c_str());
        return usage_status;
    }
    if (parsed.options.help) {
        std::fputs(host::usage_text().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::fputs(version_text, stdout);
        return 0;
    }
    return run(parsed.options);
}
