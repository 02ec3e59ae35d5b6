// korva: the show on the virtual PC, in a window with sound or headless on the virtual clock.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/main_routine.h"
#include "host/data_dir.h"
#include "host/headless_run.h"
#include "host/observer_fanout.h"
#include "host/options.h"
#include "host/recorder.h"
#include "host/stdin_keys.h"
#include "host/window.h"
#include "platform/machine.h"

namespace {

constexpr const char* version_text = "korva " KORVA_VERSION "\n";
constexpr int usage_status = 2;
constexpr int sigint_status = 130;
constexpr int fatal_status = 255;  // the show's own fatal report
// How long the prompt after the program stays on the screen before the PC is switched off in
// the window (headless: host::headless_hold_s).
constexpr platform::Clock window_hold_s = 5;
// Set from the signal handler, which may run on any of the machine's threads.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_sigint(int) {
    interrupted = true;
    platform::power_off();
}

// The show addressed a sound card where none sits (asked for the card's port, the user gave
// another): said when the program has ended, while its last screen is held, with the way to
// move the card.
void report_missed_card(const host::Options& options) {
    const std::optional<uint16_t> missed = platform::missed_card_port();
    if (!missed) return;
    std::fflush(stdout);  // after the show's own last lines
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
    // F12's pictures go where korva was started.
    std::error_code cwd_error;
    const std::filesystem::path started_in = std::filesystem::current_path(cwd_error);
    const host::DataDir data = host::find_data_dir(options.data_dir);
    if (std::error_code error; !std::filesystem::is_directory(data.directory, error)) {
        std::fprintf(stderr, "korva: cannot read the data directory %s: %s\n",
                     data.directory.c_str(), error ? error.message().c_str() : "not a directory");
        return 1;
    }
    host::Recorder recorder(options);
    if (!recorder.open_outputs()) return 1;
    host::ObserverFanout observers;
    observers.add(recorder);

    platform::MachineConfig config;
    config.directory = data.directory;
    config.free_memory = options.free_memory;
    config.gus_port = options.gus_port;
    config.real_time = !options.headless;
    config.audio_rate = options.rate;
    host::Window window;
    // A run started again replays the console's dialogue, which is on the screen already.
    bool replaying = false;
    config.console_output = [&](const char* text, size_t length) {
        if (!replaying || !platform::running_ahead()) recorder.console_text(text, length);
    };
    // The run that Left ends is not the program's end.
    config.program_ended = [&] {
        if (!window.restart_pending()) report_missed_card(options);
    };
    config.command = host::dos_command;
    config.final_hold =
        (options.headless ? host::headless_hold_s : window_hold_s) * platform::pit_input_hz;
    // Headless, standard input is read as the typist needs it (the virtual clock waits); in the
    // window a thread reads it, unless it is the terminal, where nobody types for the PC.
    std::optional<host::StdinKeys> stdin_keys;
    if (options.typed_keys) {
        config.console_input = options.typed_keys;
        config.echo_typed_keys = true;
    } else if (!options.headless) {
        if (isatty(STDIN_FILENO) == 1) {
            config.console_input = std::string();
        } else {
            stdin_keys.emplace();
            config.key_source = [&stdin_keys] { return stdin_keys->next(); };
        }
    }

    if (!options.headless) {
        // The device plays 48 kHz unless a WAV file asks for its own rate.
        config.audio_rate = options.wav.empty() ? 48000 : options.rate;
        std::string error;
        if (!window.start(options.fullscreen, options.window_width, options.window_height,
                          config.audio_rate, error)) {
            std::fprintf(stderr, "korva: cannot open a window (%s); try --headless\n",
                         error.c_str());
            return 1;
        }
        observers.add(window);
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
    platform::RunResult result = platform::run_machine(config, program, observers);
    // Left: the machine is powered on again and runs ahead to the part, pressing the keys of
    // the run before at their instants; what --type had left to type comes after them.
    while (const std::optional<uint32_t> part = window.take_restart()) {
        if (interrupted) break;
        if (config.console_input) {
            config.console_input->erase(
                0, std::min(config.console_input->size(), platform::typist_characters_taken()));
        }
        config.replayed_keys = platform::keys_pressed();
        config.run_ahead = true;
        replaying = true;
        window.power_on(host::StartAt{*part, 0});
        result = platform::run_machine(config, program, observers);
    }
    std::signal(SIGINT, SIG_DFL);
    std::fflush(stdout);

    if (!recorder.close_outputs()) {
        std::fprintf(stderr, "korva: writing the recorded output failed\n");
        return 1;
    }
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
    if (!data.found && result.exit_status == fatal_status) {
        std::fprintf(stderr,
                     "korva: no data files (KORVA.001 ...) in %s; "
                     "name their directory with --data-dir DIR\n",
                     data.looked_in.c_str());
    }
    return result.exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    const host::ParsedOptions parsed = host::parse_options(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "korva: %s (korva --help lists the options)\n", parsed.error.c_str());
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
