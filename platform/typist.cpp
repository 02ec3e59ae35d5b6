// The typist: the text meant for the console, typed into the keyboard as a person would, a
// second after power-on and then a key every 150 ms, on either clock. A line longer than DOS
// takes is typed only as far as DOS takes it; carriage returns (DOS line ends) and NULs,
// which no key types, are left out.
#include <cerrno>
#include <cstdio>

#include "platform/machine_state.h"

namespace platform {
namespace {

constexpr Clock first_key_delay = pit_input_hz;
constexpr Clock key_interval = pit_input_hz * 150 / 1000;

struct Typist {
    std::optional<std::string> text;
    size_t position = 0;
    std::function<int()> source;
    bool quiet = true;
    bool finished = false;
    Clock due = first_key_delay;
    size_t line_length = 0;
};
Typist typist;

// The process's standard input, which a Ctrl+C that powered the machine off interrupts.
int read_stdin() {
    for (;;) {
        const int c = [] {
            const MainFlowWaits wait;
            return std::getchar();
        }();
        if (c != EOF || !std::ferror(stdin) || errno != EINTR) return c;
        std::clearerr(stdin);
        check_power();
    }
}

int next_character() {
    if (typist.text) {
        if (typist.position >= typist.text->size()) return key_end;
        return static_cast<unsigned char>((*typist.text)[typist.position++]);
    }
    if (typist.source) return typist.source();
    const int c = read_stdin();
    return c == EOF ? key_end : c;
}

// Whether the character costs a key: line ends always; others while the line has room.
bool typed(int c) {
    if (c == '\r' || c == 0) return false;
    if (c == '\n') {
        typist.line_length = 0;
        return true;
    }
    if (c == '\b') {
        if (typist.line_length > 0) --typist.line_length;
        return true;
    }
    if (typist.line_length >= dos_line_length) return false;
    ++typist.line_length;
    return true;
}

}  // namespace

void typist_power_on(const MachineConfig& config) {
    typist = Typist{};
    typist.text = config.console_input;
    typist.source = config.key_source;
    typist.quiet = !config.echo_typed_keys;
}

void type_due_keys(Clock time) {
    while (!typist.finished && time >= typist.due) {
        const int c = next_character();
        if (c == key_later) return;
        if (c == key_end) {
            typist.finished = true;
            return;
        }
        if (!typed(c)) continue;
        for (const uint8_t code : scan_codes_typing(static_cast<uint8_t>(c))) {
            press_key(code, typist.quiet);
        }
        // A key that came late from its source starts the pace afresh.
        typist.due = (time > typist.due + key_interval ? time : typist.due) + key_interval;
    }
}

bool typist_finished() {
    return typist.finished;
}

}  // namespace platform
