// The command line of korva: what the machine is (memory, sound card), where it runs (window or
// headless) and what is recorded of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/video_recorder.h"

namespace host {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fullscreen = false;
    bool stats = false;
    uint32_t free_memory = 0x9A000;
    std::optional<uint16_t> gus_port = 0x220;
    uint32_t rate = 44100;
    // Machine seconds after which the PC is switched off (0: it runs until the program ends).
    uint32_t power_off_after = 0;
    // Keys typed at the PC's keyboard after power-on instead of standard input (--type).
    std::optional<std::string> typed_keys;
    // The window's size in pixels (0: worked out from the desktop).
    int window_width = 0;
    int window_height = 0;
    std::string data_dir;
    std::string frames_dir;
    std::string frame_hashes;
    std::string timeline;
    std::string trace_ports;
    std::string wav;
    std::string record;
    RecordingFormat record_format;
};

// The options, or a message saying what is wrong with the command line.
struct ParsedOptions {
    Options options;
    std::string error;
};
ParsedOptions parse_options(int argc, const char* const* argv);

std::string usage_text();

}  // namespace host
