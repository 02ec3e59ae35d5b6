// The 8259 interrupt controller as far as the show uses it: an IRQ is served only while no IRQ
// of the same or a higher priority is in service, and the non-specific end of interrupt (20h to
// port 20h) ends the highest one in service.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/device.h"

namespace platform {

// The port a handler acknowledges its interrupt at, and the acknowledgement.
constexpr uint16_t pic_command_port = 0x20;
constexpr uint8_t end_of_interrupt = 0x20;

class InterruptController : public PortDevice {
  public:
    void power_on();
    uint8_t read8(uint16_t port, Clock now) override;
    void write8(uint16_t port, uint8_t value, Clock now) override;

    bool may_serve(uint8_t irq) const;
    void begin_service(uint8_t irq);

  private:
    std::atomic<uint8_t> in_service_{0};
    std::atomic<uint8_t> mask_{0};
};

}  // namespace platform
