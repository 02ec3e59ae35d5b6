// The DOS console: formatted output to standard output (or the configured sink), and decimal
// input read from standard input (or the configured text).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

std::optional<std::string> input_text;
size_t input_position = 0;
std::deque<int> pushed_back;
std::function<int()> input_source;
std::function<void(const char*, size_t)> output_sink;
std::function<void(const char*, size_t)> error_sink;

// The handlers run while the main flow waits for the user. A wait that a signal interrupts
// (Ctrl+C at the prompt) ends when the signal powered the machine off.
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

int next_char() {
    if (!pushed_back.empty()) {
        const int c = pushed_back.front();
        pushed_back.pop_front();
        return c;
    }
    if (input_source) {
        const int c = input_source();
        check_power();  // the front end gives up waiting when the machine is switched off
        return c;
    }
    if (!input_text) return read_stdin();
    if (input_position >= input_text->size()) return EOF;
    return static_cast<unsigned char>((*input_text)[input_position++]);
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

void emit(const std::function<void(const char*, size_t)>& sink, FILE* stream,
          const std::string& text) {
    if (sink) {
        sink(text.data(), text.size());
    } else {
        std::fwrite(text.data(), 1, text.size(), stream);
    }
}

}  // namespace

void console_power_on(const MachineConfig& config) {
    input_text = config.console_input;
    input_source = config.console_input ? nullptr : config.console_read;
    input_position = 0;
    pushed_back.clear();
    output_sink = config.console_output;
    error_sink = config.console_error_output;
}

void console_flush() {
    std::fflush(stdout);
    std::fflush(stderr);
}

int console_vprintf(const char* format, va_list args) {
    const std::string text = format_text(format, args);
    emit(output_sink, stdout, text);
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
    emit(error_sink, stderr, text);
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
