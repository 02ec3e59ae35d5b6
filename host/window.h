// The window of a real-time run and its sound device (sound_device.h): the picture of the newest
// retrace in a 4:3 window (integer scaling, then smooth to the window's size), fullscreen on F11
// or Alt+Enter, the other keys to the virtual keyboard as PC scan codes. The window is open from
// power-on to power-off and shows both modes. The host keys (viewer_controls.h) act on the run
// and on its sound and never reach the PC.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "host/key_help.h"
#include "host/sound_device.h"
#include "host/surface_scaler.h"
#include "host/viewer_controls.h"
#include "platform/machine.h"
#include "platform/screen_picture.h"

namespace host {

class Window : public platform::MachineObserver {
  public:
    Window() = default;
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Brings up SDL video (and audio at `audio_rate` when it can); false with `error` set when
    // there is no display.
    // A width of 0 picks the largest multiple of 640 x 480 that fits in 80 % of the desktop.
    bool start(bool fullscreen, int width, int height, uint32_t audio_rate, std::string& error);
    bool closed_by_user() const { return closed_by_user_; }
    uint64_t frames_presented() const { return frames_presented_; }
    uint64_t retraces_missed() const { return retraces_missed_; }
    uint64_t underruns() const { return sound_.underruns(); }
    uint64_t audio_skips() const { return sound_.skips(); }
    // Where F12 writes its pictures.
    void set_picture_directory(std::filesystem::path directory) {
        picture_directory_ = std::move(directory);
    }
    // Each power-on, before the machine runs: where it runs ahead to first.
    void power_on(const std::optional<StartAt>& start_at) { controls_.power_on(start_at); }
    // Left powered the machine off to start the program again at this part.
    std::optional<uint32_t> take_restart() { return std::exchange(restart_at_, std::nullopt); }
    bool restart_pending() const { return restart_at_.has_value(); }

    void on_retrace(const platform::VideoFrame& frame) override;
    void on_sound(const int16_t* stereo, size_t frames) override {
        sound_.on_sound(stereo, frames);
    }
    void on_idle() override;
    void on_trace(platform::Trace what, uint32_t value, platform::Clock time) override;

  private:
    bool open_window(int width, int height);
    void close_window();
    void present(const platform::VideoFrame& frame);
    void present_on_surface(const platform::VideoFrame& frame);
    // Either mode: the text screen when it has changed, mode 13h every time.
    void show(const platform::VideoFrame& frame);
    void present_text_on_surface();
    // Shows a texture of `width` x `height` sharply in the monitor's 4:3 rectangle.
    void show_texture(SDL_Texture* texture, int width, int height);
    void handle_event(const SDL_Event& event);
    void toggle_fullscreen();
    void act(HostKey key);
    void poll_events();
    void repaint();
    void write_screenshot();
    void draw_help_on_surface(SDL_Surface* surface);
    void draw_help_with_renderer();

    bool fullscreen_ = false;
    bool closed_by_user_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screen_ = nullptr;
    SDL_Texture* text_ = nullptr;
    SDL_Texture* sharp_ = nullptr;
    int sharp_scale_ = 0;
    int sharp_width_ = 0;       // the source width sharp_ was made for
    bool software_ = false;     // no graphics card: scaled onto the window surface, no renderer
    bool smooth_step_ = false;  // integer scaling into sharp_, then smooth to the window
    SurfaceScaler scaler_;
    platform::RgbPicture picture_{};
    platform::ScreenPicture text_picture_;
    // The text screen is drawn again only when it has changed.
    bool text_shown_ = false;
    uint64_t text_hash_ = 0;
    bool have_picture_ = false;
    static constexpr uint32_t retraces_per_event_fetch = 4;
    uint32_t retraces_since_events_ = retraces_per_event_fetch;
    uint64_t last_index_ = 0;
    uint64_t frames_presented_ = 0;
    uint64_t retraces_missed_ = 0;

    platform::StoredFrame last_frame_;  // what the monitor shows, for a held picture and F12
    ViewerControls controls_;
    KeyHelp help_;
    bool help_shown_ = false;
    std::optional<uint32_t> restart_at_;
    std::filesystem::path picture_directory_ = ".";
    std::chrono::steady_clock::time_point last_poll_;
    SoundDevice sound_;
};

}  // namespace host
