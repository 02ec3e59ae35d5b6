// The DOS console: formatted output through the BIOS teletype onto the text screen and to
// standard output (or the configured sink), and decimal input read from lines typed at the
// keyboard.
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard_controller.h"
#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

// The line DOS's buffered input has handed over, read from `line_position` on.
std::string line;
size_t line_position = 0;
bool input_ended = false;
bool waiting_for_key = false;
std::deque<int> pushed_back;
std::function<void(const char*, size_t)> output_sink;
std::function<void(const char*, size_t)> error_sink;

void emit(const std::function<void(const char*, size_t)>& sink, FILE* stream, const char* text,
          size_t length) {
    for (size_t i = 0; i < length; ++i) bios_teletype(text[i]);
    if (sink) {
        sink(text, length);
    } else {
        std::fwrite(text, 1, length, stream);
    }
}

void echo(const std::string& text) {
    emit(output_sink, stdout, text.data(), text.size());
}

// DOS shows a control character as ^ and a letter.
std::string shown(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 || c == '\t') return std::string(1, c);
    return std::string{'^', static_cast<char>(code + 0x40)};
}

// Headless, the input ends once the typist has typed everything and every key has been read;
// in real time the keyboard remains.
bool keys_ended() {
    return !machine_real_time() && typist_finished() && !keyboard().pending() &&
           !bios_key_waiting();
}

std::optional<BiosKey> wait_for_key() {
    for (;;) {
        if (auto key = bios_take_key()) return key;
        if (keys_ended()) return std::nullopt;
        waiting_for_key = true;
        idle();  // may leave by a power-off's exception
        waiting_for_key = false;
    }
}

// DOS's buffered input: keys up to Enter, echoed unless they come from redirected input,
// Backspace taking back the last one. The line ends with '\n'; at the end of input it holds
// what was typed so far.
void read_line() {
    line.clear();
    line_position = 0;
    for (;;) {
        const std::optional<BiosKey> key = wait_for_key();
        if (!key) {
            input_ended = true;
            return;
        }
        const char c = static_cast<char>(key->ascii);
        if (c == '\r') {
            line += '\n';
            if (!key->quiet) echo("\n");
            return;
        }
        if (c == '\b') {
            if (line.empty()) continue;
            const size_t width = shown(line.back()).size();
            line.pop_back();
            if (!key->quiet) {
                for (size_t i = 0; i < width; ++i) echo("\b \b");
            }
            continue;
        }
        if (c == 0 || line.size() >= dos_line_length) continue;
        line += c;
        if (!key->quiet) echo(shown(c));
    }
}

int next_char() {
    if (!pushed_back.empty()) {
        const int c = pushed_back.front();
        pushed_back.pop_front();
        return c;
    }
    if (line_position >= line.size()) {
        if (input_ended) return EOF;
        read_line();
        if (line_position >= line.size()) return EOF;
    }
    return static_cast<unsigned char>(line[line_position++]);
}

void push_back(int c) {
    if (c != EOF) pushed_back.push_front(c);
}

int peek_char() {
    const int c = next_char();
    push_back(c);
    return c;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

__attribute__((format(printf, 1, 0))) std::string format_text(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(length));
}

}  // namespace

void console_power_on(const MachineConfig& config) {
    line.clear();
    line_position = 0;
    input_ended = false;
    waiting_for_key = false;
    pushed_back.clear();
    output_sink = config.console_output;
    error_sink = config.console_error_output;
}

bool console_waits_for_key() {
    return waiting_for_key;
}

void console_flush() {
    std::fflush(stdout);
    std::fflush(stderr);
}

int console_vprintf(const char* format, va_list args) {
    const std::string text = format_text(format, args);
    emit(output_sink, stdout, text.data(), text.size());
    return static_cast<int>(text.size());
}

int console_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = console_vprintf(format, args);
    va_end(args);
    return length;
}

int console_error_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    std::fflush(stdout);
    emit(error_sink, stderr, text.data(), text.size());
    return static_cast<int>(text.size());
}

int console_scan_decimal(uint16_t& value) {
    std::fflush(stdout);  // the prompt is on screen before the program waits for the reply
    // Blanks before the number are skipped, a line end is not: an empty reply holds no number.
    int c = next_char();
    while (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') c = next_char();
    if (c == EOF) return -1;
    const bool negative = c == '-';
    if (c == '-' || c == '+') {
        const int digit = peek_char();
        if (!is_digit(digit)) {
            push_back(c);
            return 0;
        }
        c = next_char();
    }
    if (!is_digit(c)) {
        push_back(c);
        return 0;
    }
    uint32_t magnitude = 0;  // modulo 2^16 is all a 16-bit result keeps
    for (; is_digit(c); c = next_char()) {
        magnitude = (magnitude * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;
    }
    push_back(c);
    value = static_cast<uint16_t>(negative ? (0x10000 - magnitude) & 0xFFFF : magnitude);
    return 1;
}

void console_discard_line() {
    for (int c = next_char(); c != EOF && c != '\n'; c = next_char()) {
    }
}

}  // namespace platform
