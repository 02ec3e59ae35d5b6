// The BIOS video service, int 10h function 00h.
#include "platform/machine_state.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace platform {

void bios_set_mode(uint8_t mode) {
    check_power();
    vga().set_mode(mode);
    bios_cursor_home();
}

}  // namespace platform
