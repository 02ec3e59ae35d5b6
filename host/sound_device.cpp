#include "host/sound_device.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine.h"

namespace host {
namespace {

// The device takes the sound in blocks of this many frames (21.3 ms at 48 kHz): each block wakes
// SDL's audio thread, and halving the wake-ups is worth the 11 ms of delay it adds.
constexpr uint16_t device_buffer_frames = 1024;

}  // namespace

SoundDevice::~SoundDevice() {
    close();
}

void SoundDevice::open(uint32_t rate) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = device_buffer_frames;
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the device
    if (device_ != 0) queue_.set_format(rate, have.samples);
}

void SoundDevice::start() {
    if (device_ == 0) {
        std::fprintf(stderr, "korva: no sound device (%s); the show runs silently\n",
                     SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

void SoundDevice::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

void SoundDevice::on_sound(const int16_t* stereo, size_t frames) {
    // Running ahead is silent (this may come from the interrupt thread: the machine's own word).
    if (device_ != 0 && !platform::running_ahead())
        queue_.push(stereo, frames, std::chrono::steady_clock::now());
}

void SoundDevice::set_paused(bool held) {
    const auto now = std::chrono::steady_clock::now();
    if (held) {
        paused_at_ = now;
    } else {
        queue_.resume_after(
            std::chrono::duration_cast<std::chrono::microseconds>(now - paused_at_));
    }
    if (device_ != 0) SDL_PauseAudioDevice(device_, held ? 1 : 0);
}

void SoundDevice::callback(void* self, Uint8* stream, int length) {
    static_cast<SoundDevice*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                          static_cast<size_t>(length) / 4);
}

void SoundDevice::fill(int16_t* out, size_t frames) {
    queue_.pull(out, frames, std::chrono::steady_clock::now());
    if (muted_) std::fill(out, out + frames * 2, int16_t{0});
}

}  // namespace host
