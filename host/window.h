// The window and the sound device of a real-time run: the picture of the newest retrace in a
// 4:3 window (integer scaling, then smooth to the window's size), fullscreen on F11 or Alt+Enter,
// the other keys to the virtual keyboard as PC scan codes, the sound through SDL2 audio with a
// short queue. The window is open from power-on to power-off and shows both modes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/audio_queue.h"
#include "host/surface_scaler.h"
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
    uint64_t underruns() const { return audio_queue_.underruns(); }

    void on_retrace(const platform::VideoFrame& frame) override;
    void on_sound(const int16_t* stereo, size_t frames) override;
    void on_idle() override;

  private:
    static void audio_callback(void* self, Uint8* stream, int length);
    void fill_audio(int16_t* out, size_t frames);
    bool open_window(int width, int height);
    void close_window();
    void present(const platform::VideoFrame& frame);
    void present_on_surface(const platform::VideoFrame& frame);
    void present_text_on_surface(const platform::VideoFrame& frame);
    // Shows a texture of `width` x `height` sharply in the monitor's 4:3 rectangle.
    void show_texture(SDL_Texture* texture, int width, int height);
    void handle_event(const SDL_Event& event);
    void toggle_fullscreen();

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

    SDL_AudioDeviceID audio_ = 0;
    AudioQueue audio_queue_;
};

}  // namespace host
