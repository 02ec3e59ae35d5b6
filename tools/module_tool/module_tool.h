// The module tool's two commands: render a module to a WAV file as the show would play it, and
// print what the loader takes from it. Both run the show's music code on the virtual PC.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "music/sequencer.h"

namespace platform {
class MachineObserver;
}

namespace tools {

struct RenderOptions {
    std::filesystem::path input;
    std::filesystem::path output;
    uint16_t ticks_per_row = music::initial_ticks_per_row;
    bool loop = false;
    std::optional<double> seconds;  // cap on the rendered time
    uint32_t rate = 44100;
    std::optional<std::filesystem::path> trace_ports;
    // Also sees every port access when set; without an output no WAV is written.
    platform::MachineObserver* listener = nullptr;
};

// Each returns the process's exit status and reports its own errors on stderr.
int render_module(const RenderOptions& options);
int print_module_info(const std::filesystem::path& input);

// The module's bytes copied under the 8.3 name that the virtual DOS looks up, in a fresh
// directory that goes away with the object. A module the show's loader cannot take whole is not
// staged; what the show plays otherwise than a tracker is warned of on stderr.
class StagedModule {
  public:
    static constexpr const char* dos_name = "MODULE.S3M";
    // Empty `directory()` and a message in `error()` when the input cannot be read or loaded.
    explicit StagedModule(const std::filesystem::path& input);
    ~StagedModule();
    StagedModule(const StagedModule&) = delete;
    StagedModule& operator=(const StagedModule&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::string& error() const { return error_; }

  private:
    std::filesystem::path directory_;
    std::string error_;
};

constexpr uint16_t tool_gus_port = 0x220;

}  // namespace tools
