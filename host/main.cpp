// korva: the show on the virtual PC, in a window with sound or headless on the virtual clock.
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

int run(const host::Options& options) {
    const host::DataDir data = host::find_data_dir(options.data_dir);
    if (std::error_code error; !std::filesystem::is_directory(data.directory, error)) {
        std::fprintf(stderr, "korva: cannot read the data directory %s: %s\n",
                     data.directory.c_str(), error ? error.message().c_str() : "not a directory");
        return 1;
    }
    host::Recorder recorder(options);
    if (!recorder.open_outputs()) return 1;

    platform::MachineConfig config;
    config.directory = data.directory;
    config.free_memory = options.free_memory;
    config.gus_port = options.gus_port;
    config.real_time = !options.headless;
    config.audio_rate = options.rate;
    config.console_output = [&recorder](const char* text, size_t length) {
        recorder.console_text(text, length);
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

    host::Window window;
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
        recorder.set_next(&window);
    }

    // Without SA_RESTART, so that Ctrl+C also ends a wait for the reply at the prompt.
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    const platform::RunResult result = platform::run_machine(
        config, {framework::install_hooks, framework::main_routine}, recorder);
    std::signal(SIGINT, SIG_DFL);
    std::fflush(stdout);

    if (!recorder.close_outputs()) {
        std::fprintf(stderr, "korva: writing the recorded output failed\n");
        return 1;
    }
    if (options.stats) {
        if (options.headless) {
            recorder.print_stats(recorder.frames_seen(), 0, 0, result.largest_tick_lateness);
        } else {
            recorder.print_stats(window.frames_presented(), window.retraces_missed(),
                                 window.underruns(), result.largest_tick_lateness);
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
