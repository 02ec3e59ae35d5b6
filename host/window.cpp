#include "host/window.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/png_file.h"

namespace host {
namespace {

// With no display SDL falls back to drivers that show nothing; they count as a display only
// when the user asked for them.
bool has_display() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return (driver != "offscreen" && driver != "dummy") || (asked != nullptr && *asked != '\0');
}

// A GPU shows up as a render node of the kernel's direct rendering manager.
bool has_graphics_card() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// The libraries below SDL (ALSA, PulseAudio, Wayland) print their own diagnostics on stderr
// while SDL probes for a display and a sound device; korva says itself what is missing, from
// SDL's error. Only the window's start runs meanwhile: the machine's threads start later.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;
constexpr uint16_t extended = 0xE000;  // the code is sent behind an E0h prefix

// PC scan codes (set 1) of the keys SDL reports by their USB usage. The host keys (Esc, Space,
// M, F1, F12, the arrows Left and Right) are the machine's and have none.
constexpr std::array<uint16_t, SDL_NUM_SCANCODES> make_scan_codes() {
    std::array<uint16_t, SDL_NUM_SCANCODES> codes{};
    constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x00, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (size_t i = 0; i < 26; ++i) codes[SDL_SCANCODE_A + i] = letters[i];
    for (size_t i = 0; i < 10; ++i) codes[SDL_SCANCODE_1 + i] = static_cast<uint16_t>(0x02 + i);
    // F2 to F10.
    for (size_t i = 1; i < 10; ++i) codes[SDL_SCANCODE_F1 + i] = static_cast<uint16_t>(0x3B + i);
    const std::pair<SDL_Scancode, uint16_t> others[] = {
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
        {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_NONUSHASH, 0x2B},
        {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_INSERT, extended | 0x52},
        {SDL_SCANCODE_HOME, extended | 0x47},
        {SDL_SCANCODE_PAGEUP, extended | 0x49},
        {SDL_SCANCODE_DELETE, extended | 0x53},
        {SDL_SCANCODE_END, extended | 0x4F},
        {SDL_SCANCODE_PAGEDOWN, extended | 0x51},
        {SDL_SCANCODE_DOWN, extended | 0x50},
        {SDL_SCANCODE_UP, extended | 0x48},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_KP_DIVIDE, extended | 0x35},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_ENTER, extended | 0x1C},
        {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},
        {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},
        {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_LGUI, extended | 0x5B},
        {SDL_SCANCODE_RCTRL, extended | 0x1D},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_RALT, extended | 0x38},
        {SDL_SCANCODE_RGUI, extended | 0x5C},
    };
    for (const auto& [scancode, code] : others) codes[static_cast<size_t>(scancode)] = code;
    return codes;
}

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> scan_codes = make_scan_codes();

// The largest 4:3 rectangle centred in the window.
SDL_Rect monitor_rect(int window_width, int window_height) {
    int w = window_width;
    int h = w * 3 / 4;
    if (h > window_height) {
        h = window_height;
        w = h * 4 / 3;
    }
    return {(window_width - w) / 2, (window_height - h) / 2, w, h};
}

// The largest whole multiple of 640 x 480 within 80 % of the desktop, at least one.
void default_window_size(int& window_width, int& window_height) {
    constexpr int base_width = 640;
    constexpr int base_height = 480;
    constexpr int share_percent = 80;
    SDL_DisplayMode desktop{};
    int factor = 1;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        factor = std::max(1, std::min(desktop.w * share_percent / 100 / base_width,
                                      desktop.h * share_percent / 100 / base_height));
    }
    window_width = base_width * factor;
    window_height = base_height * factor;
}

}  // namespace

Window::~Window() {
    sound_.close();
    close_window();
    SDL_Quit();
}

bool Window::start(bool fullscreen, int window_width, int window_height, uint32_t audio_rate,
                   std::string& error) {
    fullscreen_ = fullscreen;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C stays the machine's power switch
    // OpenGL without a graphics card rasterises on every core: the picture goes straight onto
    // the window's surface instead, scaled by our own loop. The environment's settings win.
    software_ = !has_graphics_card();
    if (software_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::optional<QuietStderr> quiet(std::in_place);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    if (!has_display()) {
        SDL_Quit();
        error = "no display";
        return false;
    }
    sound_.open(audio_rate);
    quiet.reset();
    sound_.start();
    if (window_width == 0) default_window_size(window_width, window_height);
    if (!open_window(window_width, window_height)) {
        error = SDL_GetError();
        close_window();
        return false;
    }
    return true;
}

bool Window::open_window(int window_width, int window_height) {
    const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow("KORVA", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               window_width, window_height, flags);
    if (window_ == nullptr) return false;
    SDL_SetWindowMinimumSize(window_, 320, 240);
    if (software_ && can_scale_to(SDL_GetWindowSurface(window_))) return true;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) return false;
    // A renderer without a graphics card pays for every pixel twice: it scales sharply in one
    // step instead.
    SDL_RendererInfo info{};
    smooth_step_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                   (info.flags & SDL_RENDERER_SOFTWARE) == 0 &&
                   SDL_RenderTargetSupported(renderer_);
    screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                              platform::text_width, platform::text_height);
    for (SDL_Texture* texture : {screen_, text_}) {
        if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    }
    return screen_ != nullptr && text_ != nullptr;
}

void Window::close_window() {
    scaler_.invalidate();
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    if (screen_ != nullptr) SDL_DestroyTexture(screen_);
    if (text_ != nullptr) SDL_DestroyTexture(text_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    sharp_ = nullptr;
    screen_ = nullptr;
    text_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    sharp_scale_ = 0;
}

void Window::on_retrace(const platform::VideoFrame& frame) {
    controls_.on_time(frame.time);
    // Running ahead nothing is shown, and the window stays as it is.
    if (platform::running_ahead()) {
        last_index_ = frame.index;
        return;
    }
    if (have_picture_ && frame.index > last_index_ + 1) {
        retraces_missed_ += frame.index - last_index_ - 1;
    }
    last_index_ = frame.index;
    have_picture_ = true;
    ++retraces_since_events_;
    if (window_ == nullptr) return;
    last_frame_ = platform::StoredFrame(frame);
    show(frame);
}

void Window::show(const platform::VideoFrame& frame) {
    if (frame.mode != 0x13) {
        // The text screen changes seldom: it is drawn only when its hash has changed.
        const uint64_t hash = platform::frame_hash(frame);
        if (text_shown_ && hash == text_hash_) return;
        text_shown_ = true;
        text_hash_ = hash;
        platform::render_screen(frame, text_picture_);
        if (renderer_ == nullptr) {
            present_text_on_surface();
            return;
        }
        SDL_UpdateTexture(text_, nullptr, text_picture_.rgb.data(), platform::text_width * 3);
        show_texture(text_, platform::text_width, platform::text_height);
        return;
    }
    text_shown_ = false;
    present(frame);
}

void Window::on_trace(platform::Trace what, uint32_t value, platform::Clock time) {
    if (what == platform::Trace::part_begin) controls_.on_part_begin(value, time);
}

// The held picture drawn again: the window was exposed or the help came or went.
void Window::repaint() {
    if (window_ == nullptr || !have_picture_) return;
    scaler_.invalidate();
    text_shown_ = false;
    show(last_frame_.view());
}

void Window::present(const platform::VideoFrame& frame) {
    if (renderer_ == nullptr) {
        present_on_surface(frame);
        return;
    }
    platform::render_picture(frame, picture_);
    SDL_UpdateTexture(screen_, nullptr, picture_.data(), width * 3);
    show_texture(screen_, width, height);
}

void Window::show_texture(SDL_Texture* texture, int texture_width, int texture_height) {
    int window_width = 0;
    int window_height = 0;
    SDL_GetRendererOutputSize(renderer_, &window_width, &window_height);
    const SDL_Rect target = monitor_rect(window_width, window_height);
    // Integer scaling first (each pixel a sharp block at least as large as on screen), then a
    // smooth step down to the monitor's rectangle.
    const int scale = std::max({1, (target.w + texture_width - 1) / texture_width,
                                (target.h + texture_height - 1) / texture_height});
    if ((scale != sharp_scale_ || texture_width != sharp_width_) && smooth_step_) {
        if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
        sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   texture_width * scale, texture_height * scale);
        if (sharp_ != nullptr) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
        sharp_scale_ = scale;
        sharp_width_ = texture_width;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (sharp_ != nullptr) {
        SDL_SetRenderTarget(renderer_, sharp_);
        SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, sharp_, nullptr, &target);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture, nullptr, &target);
    }
    if (help_shown_) draw_help_with_renderer();
    SDL_RenderPresent(renderer_);
    ++frames_presented_;
}

// Only the rows that changed go to the display; a held picture is not sent again.
void Window::present_on_surface(const platform::VideoFrame& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // anew: a resize replaces it
    if (!can_scale_to(surface)) return;
    // The help covers what the scaler leaves alone: with it the whole picture is painted.
    if (help_shown_) scaler_.invalidate();
    SDL_Rect painted = scaler_.draw(frame, surface, monitor_rect(surface->w, surface->h));
    if (painted.h == 0) return;
    if (help_shown_) {
        draw_help_on_surface(surface);
        painted = {0, 0, surface->w, surface->h};
    }
    SDL_UpdateWindowSurfaceRects(window_, &painted, 1);
    ++frames_presented_;
}

void Window::draw_help_on_surface(SDL_Surface* surface) {
    const SDL_Rect monitor = monitor_rect(surface->w, surface->h);
    SDL_Surface* box = help_.surface(monitor.h);
    if (box == nullptr) return;
    SDL_Rect at{monitor.x + monitor.w / 20, monitor.y + monitor.h / 20, box->w, box->h};
    SDL_BlitSurface(box, nullptr, surface, &at);
}

void Window::draw_help_with_renderer() {
    int window_width = 0;
    int window_height = 0;
    SDL_GetRendererOutputSize(renderer_, &window_width, &window_height);
    const SDL_Rect monitor = monitor_rect(window_width, window_height);
    SDL_Surface* box = help_.surface(monitor.h);
    if (box == nullptr) return;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, box);
    if (texture == nullptr) return;
    const SDL_Rect at{monitor.x + monitor.w / 20, monitor.y + monitor.h / 20, box->w, box->h};
    SDL_RenderCopy(renderer_, texture, nullptr, &at);
    SDL_DestroyTexture(texture);
}

// The text screen scaled by nearest neighbour into the monitor's rectangle, black around it.
void Window::present_text_on_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    SDL_Surface* text = SDL_CreateRGBSurfaceWithFormatFrom(
        text_picture_.rgb.data(), platform::text_width, platform::text_height, 24,
        platform::text_width * 3, SDL_PIXELFORMAT_RGB24);
    if (text == nullptr) return;
    SDL_Rect target = monitor_rect(surface->w, surface->h);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_BlitScaled(text, nullptr, surface, &target);
    SDL_FreeSurface(text);
    if (help_shown_) draw_help_on_surface(surface);
    SDL_UpdateWindowSurface(window_);
    scaler_.invalidate();  // the mode 13h picture must be painted whole again
    ++frames_presented_;
}

// Events are fetched every fourth retrace: asking the display server costs system calls, and a
// key or a click waits at most 57 ms. With the clock held or running ahead, when at least as
// long has passed.
void Window::on_idle() {
    if (controls_.paused() || controls_.running_ahead()) {
        constexpr auto poll_every = std::chrono::milliseconds(50);
        const auto now = std::chrono::steady_clock::now();
        if (now - last_poll_ < poll_every) return;
        last_poll_ = now;
    } else {
        if (retraces_since_events_ < retraces_per_event_fetch) return;
        retraces_since_events_ = 0;
    }
    poll_events();
}

void Window::poll_events() {
    SDL_Event event;
    bool exposed = false;
    while (SDL_PollEvent(&event) != 0) {
        exposed = exposed || event.type == SDL_WINDOWEVENT;
        handle_event(event);
    }
    if (exposed && controls_.paused()) repaint();
}

void Window::handle_event(const SDL_Event& event) {
    // Shown, exposed, resized, restored: the window's pixels may be gone.
    if (event.type == SDL_WINDOWEVENT) {
        scaler_.invalidate();
        text_shown_ = false;
    }
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed_by_user_ = true;
        platform::power_off();
        return;
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const SDL_Keysym key = event.key.keysym;
    if (const std::optional<HostKey> host = host_key(key)) {
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) act(*host);
        return;
    }
    if (key.scancode < 0 || key.scancode >= SDL_NUM_SCANCODES) return;
    const uint16_t code = scan_codes[static_cast<size_t>(key.scancode)];
    if (code == 0) return;
    if ((code & extended) != 0) platform::press_key(0xE0);
    const auto make = static_cast<uint8_t>(code & 0x7F);
    platform::press_key(event.type == SDL_KEYUP ? static_cast<uint8_t>(make | 0x80) : make);
}

void Window::act(HostKey key) {
    switch (key) {
        case HostKey::power_off:
            closed_by_user_ = true;
            platform::power_off();
            break;
        case HostKey::pause:
            sound_.set_paused(controls_.toggle_pause());
            break;
        case HostKey::next_part:
            if (controls_.paused()) act(HostKey::pause);
            controls_.next_part();
            // What was queued before the skip is not played after it.
            if (controls_.running_ahead()) sound_.clear();
            break;
        case HostKey::back:
            restart_at_ = controls_.back_target();
            if (!restart_at_) break;
            if (controls_.paused()) act(HostKey::pause);
            sound_.clear();
            platform::power_off();
            break;
        case HostKey::screenshot:
            write_screenshot();
            break;
        case HostKey::mute:
            sound_.toggle_mute();
            break;
        case HostKey::fullscreen:
            toggle_fullscreen();
            break;
        case HostKey::help:
            help_shown_ = !help_shown_;
            // The text screen is drawn only when it changes: the help must not wait for that.
            repaint();
            break;
    }
}

// korva-1.png, korva-2.png, ...: the first name not yet taken.
void Window::write_screenshot() {
    if (!have_picture_ || window_ == nullptr) return;
    std::filesystem::path path;
    std::error_code error;
    for (unsigned number = 1;; ++number) {
        path = picture_directory_ / ("korva-" + std::to_string(number) + ".png");
        if (!std::filesystem::exists(path, error)) break;
    }
    // The monitor's own picture, as --frames writes it: 720 x 400 in text mode, 320 x 200 in
    // mode 13h.
    platform::ScreenPicture shot;
    platform::render_screen(last_frame_.view(), shot);
    if (write_png(path.string(), shot)) {
        std::fprintf(stderr, "korva: the picture is in %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "korva: cannot write %s\n", path.c_str());
    }
}

void Window::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    if (window_ != nullptr) {
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
}

}  // namespace host
