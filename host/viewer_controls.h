// The viewer's controls: the host keys, which the machine takes before the PC sees them, and
// what they do to the run: pause, skip to the next part, back to the start of this one, and
// --start-at, which runs the machine ahead to an instant before it shows anything.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace host {

// Where a run begins to be shown: the start of a part (1 to 11), or an instant of machine time.
struct StartAt {
    uint32_t part = 0;  // 0: at `time`
    platform::Clock time = 0;
};
// A part name as the timeline writes it, or seconds since power-on; nullopt when neither.
std::optional<StartAt> parse_start_at(std::string_view text);

enum class HostKey : uint8_t {
    power_off,
    pause,
    next_part,
    back,
    screenshot,
    mute,
    fullscreen,
    help
};
// The host key that a key is, if it is one (with its modifiers: Alt+Enter).
std::optional<HostKey> host_key(const SDL_Keysym& key);
// The keys and what they do, one a line, for --help and the window's help.
const char* host_keys_text();

// Seconds into a part within which Left goes back to the part before.
constexpr platform::Clock back_to_previous_within = 2 * platform::pit_input_hz;

// The run's place in the show and where the machine is asked to run ahead to. Calls come on
// the main flow.
class ViewerControls {
  public:
    // Each power-on: run ahead to `target` (nothing: the machine starts in real time).
    void power_on(const std::optional<StartAt>& target);
    bool running_ahead() const { return target_.has_value(); }
    bool paused() const { return paused_; }

    void on_part_begin(uint32_t part, platform::Clock time);
    void on_time(platform::Clock time);

    // Right: runs ahead in place to the start of the next part.
    void next_part();
    // Left: the part to start again at: this one, or the one before within its first seconds;
    // nullopt before the first part.
    std::optional<uint32_t> back_target() const;
    // Space: holds or lets go of the machine's clock; true when now held.
    bool toggle_pause();

  private:
    void reach_target();

    std::optional<StartAt> target_;
    uint32_t part_ = 0;
    platform::Clock part_start_ = 0;
    platform::Clock now_ = 0;
    bool paused_ = false;
};

}  // namespace host
