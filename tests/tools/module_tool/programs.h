// Running the module tool and other programs from the tests, and reading what they write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace music_test {

// korva-module as the build made it.
std::filesystem::path tool_path();

// Runs a program with its arguments (no shell), its standard output and error into `output`
// when given; its exit status, or -1.
int run(const std::vector<std::string>& args,
        const std::optional<std::filesystem::path>& output = std::nullopt);

struct Wav {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<double> mono;  // the channels' mean per frame
};
// A 16-bit PCM WAV file.
Wav read_wav(const std::filesystem::path& path);

std::string read_text(const std::filesystem::path& path);

}  // namespace music_test
