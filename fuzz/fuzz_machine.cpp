/*
 * The first call creates a scratch directory that later calls in the process reuse, so each run
 * replaces the input file of that name before its machine starts.
 */
#include "fuzz/fuzz_machine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"

namespace fuzz {

namespace {

class Quiet : public platform::MachineObserver {};

const std::filesystem::path& scratch_directory() {
    // Initialised once per process. mkdtemp writes the final name over the X's in place, which is
    // why the pattern is a mutable string.
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korva-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

void run_with_file(const char* file_name, const uint8_t* data, size_t size, void (*main)()) {
    const auto path = scratch_directory() / file_name;
    {
        // The inner scope closes the stream, so the input has been flushed to the file before the
        // machine runs.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    platform::MachineConfig config;
    config.gus_port.reset();
    config.directory = scratch_directory();
    config.console_input = std::string();
    config.console_output = [](const char*, size_t) {};
    config.console_error_output = [](const char*, size_t) {};
    Quiet observer;
    platform::run_machine(config, platform::Program{nullptr, main}, observer);
}

}  // namespace fuzz
