/*
 * Two bytes hold one bit per IRQ, in service and masked; begin_service sets a bit, port writes
 * clear or replace bits, and may_serve tests both.
 */
#include "platform/interrupt_controller.h"

namespace platform {
namespace {

constexpr uint16_t mask_port = 0x21;

}  // namespace

void InterruptController::power_on() {
    in_service_ = 0;
    mask_ = 0;
}

uint8_t InterruptController::read8(uint16_t port, Clock /*now*/) {
    return port == mask_port ? mask_.load() : in_service_.load();
}

void InterruptController::write8(uint16_t port, uint8_t value, Clock /*now*/) {
    if (port == mask_port) {
        mask_ = value;
    } else if (port == pic_command_port && value == end_of_interrupt) {
        // With nothing in service, 0 & -1 stays 0, so an extra acknowledgement is harmless.
        const uint8_t bits = in_service_.load();
        in_service_ = static_cast<uint8_t>(bits & (bits - 1));  // clears the lowest set bit
    }
}

bool InterruptController::may_serve(uint8_t irq) const {
    // For IRQ 1, (2 << 1) - 1 = 3: bits 0 and 1.
    const auto at_or_above = static_cast<uint8_t>((2u << irq) - 1);
    return (in_service_.load() & at_or_above) == 0 && (mask_.load() & (1u << irq)) == 0;
}

void InterruptController::begin_service(uint8_t irq) {
    in_service_ = static_cast<uint8_t>(in_service_.load() | (1u << irq));
}

}  // namespace platform
