// Runs the korva program as a separate process: arguments, the text on its standard input,
// extra environment, and optionally SIGINT after a delay; keeps its output and exit status.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace host_test {

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProgramRequest {
    explicit ProgramRequest(std::vector<std::string> arguments) : args(std::move(arguments)) {}
    ProgramRequest& typing(std::string text) {
        input = std::move(text);
        return *this;
    }
    ProgramRequest& with_environment(std::vector<std::string> settings) {
        environment = std::move(settings);
        return *this;
    }
    ProgramRequest& in_directory(std::string path) {
        directory = std::move(path);
        return *this;
    }
    // The input is a pipe that stays open after the text, as a terminal waiting for the user.
    ProgramRequest& input_held_open() {
        hold_input_open = true;
        return *this;
    }
    ProgramRequest& interrupted_after(std::chrono::milliseconds delay) {
        interrupt_after = delay;
        return *this;
    }

    ProgramRequest& as_program(std::string path) {
        program = std::move(path);
        return *this;
    }

    std::string program;  // the korva file to run (empty: the built one)
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> environment;  // NAME=VALUE added to the test's own
    std::string directory;                 // working directory (empty: the test's own)
    std::optional<std::chrono::milliseconds> interrupt_after;
    bool hold_input_open = false;
};

ProgramRun run_korva(const ProgramRequest& request);

// The built data directory (KORVA_DATA).
std::string data_directory();

}  // namespace host_test
