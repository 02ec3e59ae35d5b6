/*
 * Runs a program as a child process and turns its end into one number, then reads back what it
 * left on disk. The output file given to run can be read as soon as run returns, as it waits for
 * the child. read_text takes a file's bytes whole, and read_wav decodes the same bytes, averaging
 * the channels of each frame.
 */
#include "tests/tools/module_tool/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace music_test {

std::filesystem::path tool_path() {
    return KORVA_MODULE_TOOL;
}

int run(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& output) {
    std::vector<char*> argv;
    // The pointers borrow from `args`, which outlives the call; the list must end with a null.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_addopen(&actions, 1, output->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // Added after the open because the actions run in order: descriptor 2 then shares the file
        // and its position with 1.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Wav read_wav(const std::filesystem::path& path) {
    const std::string bytes = read_text(path);
    // Bytes pass through uint8_t, as a negative char would set the upper bits of the result.
    auto u16 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Wav wav;
    uint32_t bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            wav.channels = u16(at + 10);
            wav.rate = u32(at + 12);
            bits = u16(at + 22);
        } else if (id == "data" && bits == 16 && wav.channels > 0) {
            // A size reaching beyond the file's end is cut to the bytes there are.
            const size_t frames =
                std::min<size_t>(size, bytes.size() - at - 8) / (2 * wav.channels);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (uint32_t c = 0; c < wav.channels; ++c)
                    sum += static_cast<int16_t>(u16(at + 8 + (f * wav.channels + c) * 2));
                wav.mono.push_back(sum / wav.channels);
            }
        }
        // Chunks are padded to an even length: 5 bytes of data advance by 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

}  // namespace music_test
