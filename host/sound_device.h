// The sound device of a real-time run: SDL2 audio at the machine's rate, fed from a short queue
// that follows the device's clock (audio_queue.h). The machine's sound may come from the
// interrupt thread, the device takes it on SDL's audio thread; the window's keys pause, mute and
// clear it on the main flow.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "host/audio_queue.h"

namespace host {

class SoundDevice {
  public:
    SoundDevice() = default;
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Brings up SDL's audio and opens the default device at `rate`, quiet until start().
    void open(uint32_t rate);
    // Starts the device, or says on stderr that there is none and the show runs silently.
    void start();
    // Before SDL shuts down.
    void close();

    // Interleaved stereo frames of the machine, from any thread.
    void on_sound(const int16_t* stereo, size_t frames);
    // A held clock stops the device; let go, the queued sound waited no longer.
    void set_paused(bool held);
    void toggle_mute() { muted_ = !muted_; }
    // Forgets the queued sound: what came before a skip is not played after it.
    void clear() { queue_.clear(); }
    uint64_t underruns() const { return queue_.underruns(); }
    uint64_t skips() const { return queue_.skips(); }

  private:
    static void callback(void* self, Uint8* stream, int length);
    void fill(int16_t* out, size_t frames);

    SDL_AudioDeviceID device_ = 0;
    AudioQueue queue_;
    std::atomic<bool> muted_{false};
    std::chrono::steady_clock::time_point paused_at_;
};

}  // namespace host
