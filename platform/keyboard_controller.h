// The keyboard controller: scan codes wait in a queue; each IRQ 1 puts the next one in the data
// port 60h. Port 61h is the system control port the handler toggles to acknowledge a byte.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/device.h"

namespace platform {

class KeyboardController : public PortDevice {
  public:
    void power_on();
    uint8_t read8(uint16_t port, Clock now) override;
    void write8(uint16_t port, uint8_t value, Clock now) override;

    // `quiet`: the key types text that the console reads without echo (redirected input).
    void queue_scan_code(uint8_t code, bool quiet = false);
    // Moves the next waiting scan code into the data port; false when none waits.
    bool load_next();
    bool pending() const;
    // Whether the scan code in the data port came with `quiet`.
    bool data_quiet() const;

  private:
    struct Waiting {
        uint8_t code;
        bool quiet;
    };
    mutable std::mutex mutex_;
    std::deque<Waiting> waiting_;
    uint8_t data_ = 0;
    bool data_quiet_ = false;
    uint8_t control_ = 0;
};

}  // namespace platform
