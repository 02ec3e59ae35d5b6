/*
 * Turns the viewer's keys and start position into requests to the machine and follows the run to
 * see when they are met. The optional target alone marks running ahead: power_on or next_part sets
 * it, and the part and time callbacks clear it once it is reached. Going back only names a part
 * here; Window does the restart.
 */
#include "host/viewer_controls.h"

#include <charconv>
#include <cmath>

#include "host/part_names.h"

namespace host {

std::optional<StartAt> parse_start_at(std::string_view text) {
    if (const uint32_t part = part_number(text); part != 0) return StartAt{part, 0};
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    constexpr double latest = 24 * 3600;
    // The range test is negated so that a NaN, which from_chars can return, fails it. Trailing
    // characters leave end short of the text and fail too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(seconds >= 0 && seconds <= latest)) {
        return std::nullopt;
    }
    return StartAt{0, static_cast<platform::Clock>(std::llround(seconds * platform::pit_input_hz))};
}

std::optional<HostKey> host_key(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_ESCAPE:
            return HostKey::power_off;
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_PAUSE:
            return HostKey::pause;
        case SDL_SCANCODE_RIGHT:
            return HostKey::next_part;
        case SDL_SCANCODE_LEFT:
            return HostKey::back;
        case SDL_SCANCODE_F12:
            return HostKey::screenshot;
        case SDL_SCANCODE_M:
            return HostKey::mute;
        case SDL_SCANCODE_F11:
            return HostKey::fullscreen;
        case SDL_SCANCODE_RETURN:
            // Plain Enter is no host key, so Window sends it on to the PC.
            if ((key.mod & KMOD_ALT) != 0) return HostKey::fullscreen;
            return std::nullopt;
        case SDL_SCANCODE_F1:
            return HostKey::help;
        default:
            return std::nullopt;
    }
}

const char* host_keys_text() {
    return "  Esc             power the PC off\n"
           "  Space, Pause    pause and resume\n"
           "  Right           skip to the start of the next part\n"
           "  Left            back to the start of this part (in its first\n"
           "                  2 seconds to the start of the part before)\n"
           "  F12             a PNG of the monitor's picture where korva started\n"
           "  M               mute and unmute\n"
           "  F11, Alt+Enter  fullscreen\n"
           "  F1              these keys over the picture\n";
}

void ViewerControls::power_on(const std::optional<StartAt>& target) {
    target_ = target;
    part_ = 0;
    part_start_ = 0;
    now_ = 0;
    paused_ = false;
    // target_ must be set first, as running_ahead() reads it; with no target this turns running
    // ahead off.
    platform::set_run_ahead(running_ahead());
}

void ViewerControls::on_part_begin(uint32_t part, platform::Clock time) {
    part_ = part;
    part_start_ = time;
    now_ = time;
    if (target_ && target_->part != 0 && part >= target_->part) reach_target();
}

void ViewerControls::on_time(platform::Clock time) {
    now_ = time;
    if (target_ && target_->part == 0 && time >= target_->time) reach_target();
}

void ViewerControls::reach_target() {
    target_.reset();
    platform::set_run_ahead(false);
}

void ViewerControls::next_part() {
    if (part_ >= ending_part || running_ahead()) return;
    // The clock must run to reach the next part. This releases the clock alone; Window resumes the
    // sound before it calls.
    if (paused_) toggle_pause();
    target_ = StartAt{part_ + 1, 0};
    platform::set_run_ahead(true);
}

std::optional<uint32_t> ViewerControls::back_target() const {
    if (part_ == 0) return std::nullopt;
    // With part 5 begun at time t, one second later gives 4, exactly two seconds later gives 5.
    // Part 1 always gives 1.
    if (part_ > 1 && now_ - part_start_ < back_to_previous_within) return part_ - 1;
    return part_;
}

bool ViewerControls::toggle_pause() {
    paused_ = !paused_;
    platform::set_clock_held(paused_);
    return paused_;
}

}  // namespace host
