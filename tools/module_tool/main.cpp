// korva-module: hear a module exactly as the show plays it, or see what the loader takes.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/module_tool/module_checks.h"
#include "tools/module_tool/module_tool.h"

namespace {

// The limits and defaults quoted here are plain text, while render and measure hold the ones that
// are enforced, so a changed range has to be changed in both places.
constexpr const char* usage =
    "Usage: korva-module render IN.S3M OUT.WAV [OPTIONS]\n"
    "  or:  korva-module info IN.S3M\n"
    "  or:  korva-module tuning IN.S3M\n"
    "  or:  korva-module clicks IN.S3M [--ticks-per-row N] [--threshold DB]\n"
    "  or:  korva-module check IN.S3M [--ticks-per-row N]\n"
    "Plays a module through the show's loader, sequencer and virtual GF1 on a 70.0019 Hz\n"
    "tick. render writes the card's output as 16-bit stereo WAV; info prints the orders, the\n"
    "instruments, the patterns and every sync mark.\n"
    "tuning lists every tonal instrument and note the song plays (an instrument whose file\n"
    "name field reads P and its period in samples, as korva-data writes it): the frequency\n"
    "value, the pitch the card plays, the nearest note and the error in cents.\n"
    "clicks plays the module and lists every start, move and stop of a voice whose waveform\n"
    "step is above DB dBFS (default -50): instant, channel, instrument, step.\n"
    "check tests both against the show's goals: status 1 when a tonal note is more than 5\n"
    "cents off or a step is above -50 dBFS.\n"
    "\n"
    "Options of render:\n"
    "  --ticks-per-row N   ticks per row, 1..65535 (default 8; the ending uses 12)\n"
    "  --loop              go back to order 0 at the end of the song (needs --seconds)\n"
    "  --seconds S         stop after S seconds (default: the song's end plus a second)\n"
    "  --rate HZ           output rate, 8000..192000 (default 44100)\n"
    "  --trace-ports FILE  every port access: TIME_US out8|out16|in8|in16 PORT VALUE (hex)\n"
    "Options of clicks and check:\n"
    "  --ticks-per-row N   as for render\n"
    "  --threshold DB      clicks: the step to report, in dBFS (default -50)\n";

// Returns 2 so that callers can write "return fail(...)" and pass the status straight out through
// main. The tuning, clicks and check commands give 1 when a measurement fails, which lets a script
// tell a bad command line from a bad module.
int fail(const std::string& message) {
    std::fprintf(stderr, "korva-module: %s\n(korva-module --help for usage)\n", message.c_str());
    return 2;
}

// Fails unless the number takes up the whole text, and refuses one below low or above high; the
// limits themselves pass. On failure value keeps what it held, so a default survives. Callers name
// T because the plain int limits would otherwise clash with the type of value in deduction.
template <typename T>
bool parse_number(std::string_view text, T& value, T low, T high) {
    T parsed{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars stops at the x of "12x" without an error, so only the comparison of end catches
    // trailing characters. An empty text, or "70000" for a uint16_t, comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Options and the two paths may come in any mix, because one pass sorts them all. Rules that
// involve more than one argument wait until the loop is done.
int render(int argc, char** argv) {
    tools::RenderOptions options;
    int positional = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--ticks-per-row" || arg == "--seconds" || arg == "--rate" ||
                   arg == "--trace-ports") {
            if (!has_value) return fail(std::string(arg) + " needs a value");
            // Steps over the value so that the loop does not meet it again as a path. Whatever
            // follows the option is taken, even if it begins with "--".
            const std::string_view value = argv[++i];
            if (arg == "--ticks-per-row") {
                if (!parse_number<uint16_t>(value, options.ticks_per_row, 1, 65535))
                    return fail("--ticks-per-row wants a whole number from 1 to 65535");
            } else if (arg == "--seconds") {
                double seconds = 0;
                if (!parse_number<double>(value, seconds, 0.001, 86400.0))
                    return fail("--seconds wants a number of seconds above 0");
                // Setting seconds also records that a limit was given, which the --loop test below
                // relies on. The accepted span runs from a millisecond to a day.
                options.seconds = seconds;
            } else if (arg == "--rate") {
                if (!parse_number<uint32_t>(value, options.rate, 8000, 192000))
                    return fail("--rate wants a rate in hertz from 8000 to 192000");
            } else {
                options.trace_ports = std::string(value);
            }
        } else if (arg.starts_with("--")) {
            // Only a double dash marks an option here; "-x" counts as a path.
            return fail("unknown option " + std::string(arg));
        } else if (positional == 0) {
            options.input = std::string(arg);
            ++positional;
        } else if (positional == 1) {
            options.output = std::string(arg);
            ++positional;
        } else {
            return fail("unexpected argument " + std::string(arg));
        }
    }
    if (positional != 2) return fail("render needs IN.S3M and OUT.WAV");
    // This cannot be tested where --loop is read, since --seconds may come after it.
    if (options.loop && !options.seconds) return fail("--loop plays forever: give --seconds too");
    return tools::render_module(options);
}

// tuning, clicks and check: the module, then the options that each takes.
int measure(int argc, char** argv) {
    const std::string_view command = argv[1];
    // Unlike in render, the module must directly follow the command, so an option in its place is
    // reported as a missing module.
    if (argc < 3 || std::string_view(argv[2]).starts_with("--"))
        return fail(std::string(command) + " needs IN.S3M");
    uint16_t ticks_per_row = 8;
    double threshold = -50.0;
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // For tuning both flags stay false, so any further argument is refused, and check takes no
        // threshold because its limit is fixed. An argument can set at most one flag, so each
        // value goes to one parser.
        const bool takes_ticks = command != "tuning" && arg == "--ticks-per-row";
        const bool takes_threshold = command == "clicks" && arg == "--threshold";
        if (!takes_ticks && !takes_threshold)
            return fail("unexpected argument " + std::string(arg));
        if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (takes_ticks && !parse_number<uint16_t>(value, ticks_per_row, 1, 65535))
            return fail("--ticks-per-row wants a whole number from 1 to 65535");
        if (takes_threshold && !parse_number<double>(value, threshold, -200.0, 0.0))
            return fail("--threshold wants dBFS from -200 to 0");
    }
    if (command == "tuning") return tools::print_tuning(argv[2]);
    if (command == "clicks") return tools::print_clicks(argv[2], ticks_per_row, threshold);
    // What remains is check: main lets only three commands in here.
    return tools::check_module(argv[2], ticks_per_row);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("no command given");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        // Help that was asked for is a success and goes to stdout; fail writes to stderr.
        std::fputs(usage, stdout);
        return 0;
    }
    if (command == "render") return render(argc, argv);
    if (command == "info") {
        if (argc != 3) return fail("info needs exactly one IN.S3M");
        return tools::print_module_info(argv[2]);
    }
    if (command == "tuning" || command == "clicks" || command == "check")
        return measure(argc, argv);
    return fail("unknown command " + std::string(command));
}
