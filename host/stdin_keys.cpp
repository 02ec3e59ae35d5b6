/*
 * A background thread moves bytes from standard input into a locked queue, and next() takes them
 * out without waiting for input.
 */
#include "host/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/machine.h"

namespace host {

StdinKeys::StdinKeys() : thread_([this] { run(); }) {}

// The flag must be set before the join; the thread notices it within about one poll timeout.
StdinKeys::~StdinKeys() {
    stop_ = true;
    thread_.join();
}

int StdinKeys::next() {
    std::lock_guard lock(mutex_);
    // The end is reported only once the queued bytes are used up.
    if (bytes_.empty()) return ended_ ? platform::key_end : platform::key_later;
    const int c = bytes_.front();
    bytes_.pop_front();
    return c;
}

// Polls with a timeout, so that the thread sees the end of the run even while nothing comes.
void StdinKeys::run() {
    constexpr int poll_ms = 50;
    std::array<unsigned char, 4096> block;
    while (!stop_) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, poll_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        const ssize_t got = ready < 0 ? -1 : read(STDIN_FILENO, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        // Locked only after read has returned, so next() is not held up by it. Errors other than
        // EINTR end the input just as end of file does.
        std::lock_guard lock(mutex_);
        if (got <= 0) {
            ended_ = true;
            return;
        }
        bytes_.insert(bytes_.end(), block.begin(), block.begin() + got);
    }
}

}  // namespace host
