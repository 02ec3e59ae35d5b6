/*
 * Turns the command line into Options through two tables: one maps a flag to the bool it sets, the
 * other maps an option to a function that reads its value. Such a function returns an empty string
 * when it succeeds, otherwise a complaint, to which parse_options adds the option's name and the
 * value given. Parsing stops at the first error. What depends on several options is settled after
 * the loop, so their order on the command line does not matter there.
 */
#include "host/options.h"

#include <charconv>
#include <functional>
#include <map>
#include <string_view>

namespace host {
namespace {

// The largest heap the virtual PC can offer: conventional memory below A0000h less the first
// 4 KiB (vector table, BIOS and DOS data).
constexpr uint32_t largest_free_memory = 0xA0000 - 0x1000;

// True only when the whole text is one number that fits T: "12x", " 12", "+12" and an empty text
// all fail. After a failure the value may already be overwritten, as "12x" stores 12 first.
template <typename T>
bool parse_number(std::string_view text, T& value, int base = 10) {
    // from_chars knows no base prefix, so 0x220 and 220h are both cut down to 220 here. An h is no
    // hexadecimal digit, so cutting it loses nothing of the number.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
    if (base == 16 && (text.ends_with('h') || text.ends_with('H'))) text.remove_suffix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "\n" is Enter; "\t", "\b" (Backspace), "\\" and "\xHH" (any byte) as in C.
bool parse_keys(std::string_view text, std::string& keys) {
    keys.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            keys += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the very end has none and
        // is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 'n':
                keys += '\n';
                break;
            case 't':
                keys += '\t';
                break;
            case 'b':
                keys += '\b';
                break;
            case '\\':
                keys += '\\';
                break;
            case 'x': {
                uint8_t byte = 0;
                // Here i stands on the x, so the two characters after it must still lie within the
                // text. For \x1B alone, i is 1 and the size 4, which just fits.
                if (i + 2 >= text.size() || !parse_number(text.substr(i + 1, 2), byte, 16)) {
                    return false;
                }
                keys += static_cast<char>(byte);
                // Skips the two digits; the loop's own step then moves on to the next character.
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

using ValueOption = std::function<std::string(Options&, std::string_view)>;

// An empty value is refused because an empty field means "not given" to the code that reads
// Options. The field comes first so that bind_front can fix it and leave the signature of a
// ValueOption.
std::string set_text(std::string Options::*field, Options& o, std::string_view value) {
    if (value.empty()) return "needs a non-empty value";
    o.*field = std::string(value);
    return {};
}

// Built at the first call and kept. A function may write its field before it finds the value out
// of range; that does no harm as long as the caller drops the options on an error, as main does.
const std::map<std::string_view, ValueOption>& value_options() {
    static const std::map<std::string_view, ValueOption> options = {
        {"--free-memory",
         [](Options& o, std::string_view v) -> std::string {
             // The limit works out at 651264 bytes. A minus sign already fails in parse_number,
             // since the field is unsigned.
             if (!parse_number(v, o.free_memory) || o.free_memory > largest_free_memory) {
                 return "expects a number of bytes from 0 to " +
                        std::to_string(largest_free_memory);
             }
             return {};
         }},
        {"--gus-port",
         [](Options& o, std::string_view v) -> std::string {
             if (v == "none") {
                 // An empty optional stands for a PC without a card, which differs from the
                 // default of 220h when the option is not given.
                 o.gus_port.reset();
                 return {};
             }
             uint16_t port = 0;
             // The port goes through a local, so a refused value leaves the field as it was.
             // Anything above FFFF fails in parse_number, as it does not fit 16 bits.
             if (!parse_number(v, port, 16) || port < 0x100 || port > 0xFE00) {
                 return "expects a hexadecimal port from 100 to FE00, or none";
             }
             o.gus_port = port;
             return {};
         }},
        {"--rate",
         [](Options& o, std::string_view v) -> std::string {
             if (!parse_number(v, o.rate) || o.rate < 8000 || o.rate > 192000) {
                 return "expects a rate in Hz from 8000 to 192000";
             }
             return {};
         }},
        {"--power-off-after",
         [](Options& o, std::string_view v) -> std::string {
             // Zero is refused because in Options it means that no time limit is set.
             if (!parse_number(v, o.power_off_after) || o.power_off_after == 0) {
                 return "expects a whole number of seconds, 1 or more";
             }
             return {};
         }},
        {"--record-size",
         [](Options& o, std::string_view v) -> std::string {
             if (!parse_record_size(std::string(v), o.record_format)) {
                 return "expects WIDTHxHEIGHT, each from 16 to 7680";
             }
             return {};
         }},
        {"--type",
         [](Options& o, std::string_view v) -> std::string {
             std::string keys;
             if (!parse_keys(v, keys))
                 return "expects keys with \\n, \\t, \\b, \\\\ or \\xHH escapes";
             // Even an empty text sets the optional, and main then leaves standard input unread.
             o.typed_keys = keys;
             return {};
         }},
        {"--window-size",
         [](Options& o, std::string_view v) -> std::string {
             const size_t x = v.find('x');
             constexpr int smallest = 320;
             constexpr int largest = 7680;
             // The missing x is tested first, since the two substr calls need its place. The
             // smallest height is 320 * 3 / 4 = 240. Negative sizes do parse, as the fields are
             // ints, and fall to the lower limits.
             if (x == std::string_view::npos || !parse_number(v.substr(0, x), o.window_width) ||
                 !parse_number(v.substr(x + 1), o.window_height) || o.window_width < smallest ||
                 o.window_height < smallest * 3 / 4 || o.window_width > largest ||
                 o.window_height > largest) {
                 return "expects WIDTHxHEIGHT, from 320x240 to 7680x7680";
             }
             return {};
         }},
        {"--record", std::bind_front(set_text, &Options::record)},
        {"--data-dir", std::bind_front(set_text, &Options::data_dir)},
        {"--frames", std::bind_front(set_text, &Options::frames_dir)},
        {"--frame-hashes", std::bind_front(set_text, &Options::frame_hashes)},
        {"--timeline", std::bind_front(set_text, &Options::timeline)},
        {"--trace-ports", std::bind_front(set_text, &Options::trace_ports)},
        {"--wav", std::bind_front(set_text, &Options::wav)},
    };
    return options;
}

// Flags can only be switched on, so giving one twice changes nothing.
const std::map<std::string_view, bool Options::*>& flag_options() {
    static const std::map<std::string_view, bool Options::*> options = {
        {"--help", &Options::help},
        {"-h", &Options::help},
        {"--version", &Options::version},
        {"--headless", &Options::headless},
        {"--fullscreen", &Options::fullscreen},
        {"--stats", &Options::stats},
    };
    return options;
}

}  // namespace

// When error is set, the options are filled only up to that point and are not meant for use. An
// option given twice keeps its last value.
ParsedOptions parse_options(int argc, const char* const* argv) {
    ParsedOptions parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inline_value;
        // Only the first equals sign splits, so --wav=a=b.wav names the file a=b.wav.
        if (const size_t eq = arg.find('=');
            arg.starts_with("--") && eq != std::string_view::npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (const auto flag = flag_options().find(arg); flag != flag_options().end()) {
            if (inline_value) {
                parsed.error = std::string(arg) + " takes no value";
                return parsed;
            }
            parsed.options.*(flag->second) = true;
            continue;
        }
        const auto option = value_options().find(arg);
        if (option == value_options().end()) {
            // Takes the argument as typed, with any =value. Words that are no option at all end
            // here too.
            parsed.error = "unknown option " + std::string(argv[i]);
            return parsed;
        }
        if (!inline_value && i + 1 >= argc) {
            parsed.error = std::string(arg) + " needs a value";
            return parsed;
        }
        // The next argument is taken whatever it looks like: after --wav, even --stats is read as
        // a file name. The step of i keeps it from being parsed again as an option.
        const std::string_view value = inline_value ? *inline_value : std::string_view(argv[++i]);
        if (const std::string problem = option->second(parsed.options, value); !problem.empty()) {
            parsed.error = std::string(arg) + " " + problem + " (got '" + std::string(value) + "')";
            return parsed;
        }
    }
    if (!parsed.options.record.empty() && !parsed.options.headless) {
        parsed.error = "--record needs --headless";
    }
    // Copied after the loop, so that --rate counts wherever it stands among the options.
    parsed.options.record_format.audio_rate = parsed.options.rate;
    return parsed;
}

// The defaults in this text are written by hand and have to follow those in Options: 630784 is
// 0x9A000. In the raw string \n prints as a backslash and an n.
std::string usage_text() {
    return R"(Usage: korva [OPTIONS]
Plays the KORVA show on a virtual PC in a window with sound, from the DOS prompt to the closing
text: type the answer to the show's question in the window (2 and Enter for the card at 220h).
Text on standard input is typed in for you. The data files KORVA.001, KORVA.002 and KORVA.003
are read from the current directory when it holds them, otherwise from the installed data
directory.

The machine:
  --free-memory BYTES   bytes free on the DOS heap (default 630784)
  --gus-port HEX|none   base port of the sound card, or none for a PC without one (default 220)
  --data-dir DIR        read the data files from DIR
  --power-off-after S   switch the PC off after S seconds of machine time
  --type KEYS           type KEYS at the PC's keyboard instead of standard input (\n is Enter)
Where it runs:
  --headless            no window and no sound device: the virtual clock, as fast as possible
  --fullscreen          start the window in fullscreen (F11 or Alt+Enter toggles it)
  --window-size WxH     the window's size (default: the largest multiple of 640x480 that
                        fits in 80% of the desktop)
What is recorded:
  --frames DIR          a PNG per retrace from power-on (DIR/000000.png ...): 320x200 in
                        mode 13h, 720x400 in text mode
  --frame-hashes FILE   per retrace from power-on: INDEX TIME_US HASH
  --timeline FILE       per part: start, sync waits, early marks, end, frames, peak heap
  --trace-ports FILE    per port access: TIME_US DIR PORT VALUE
  --wav FILE            the sound as 16-bit stereo PCM WAV
  --rate HZ             sample rate of --wav and the machine's sound (default 44100)
  --record FILE         with --headless: the monitor from power-on as a video with sound
                        through ffmpeg (.mp4: H.264 and AAC, .mkv: FFV1 and FLAC)
  --record-size WxH     picture size of --record (default 1280x960)
  --stats               on exit: frames presented, retraces missed, audio underruns and the
                        largest lateness of a tick
  --help                this text
  --version             the program's version
)";
}

}  // namespace host
