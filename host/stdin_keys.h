// Standard input as keys for the typist in real time: a thread reads it as it comes, so that a
// pipe that is slow or never ends holds up neither the window nor the show.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace host {

class StdinKeys {
  public:
    StdinKeys();
    ~StdinKeys();
    StdinKeys(const StdinKeys&) = delete;
    StdinKeys& operator=(const StdinKeys&) = delete;

    // The next byte, platform::key_later while none has come, platform::key_end after the last.
    int next();

  private:
    void run();

    std::mutex mutex_;
    std::deque<unsigned char> bytes_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace host
