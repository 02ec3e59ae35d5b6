#include "framework/fatal_error.h"

#include <cstdint>

#include "hardware/graphics/mode13h.h"
#include "platform/pc.h"

namespace framework {

namespace {

constexpr int fatal_status = 255;

// One line per valid block; the walk ends quietly at the end of the heap or on a bad block.
void print_heap_blocks() {
    platform::HeapBlockInfo info;
    while (platform::heap_walk(info) == platform::HeapWalkStatus::ok) {
        // A far pointer as segment:offset, so the listing is the same on every run.
        const uint32_t linear = platform::linear_address(info.address);
        platform::console_printf("%04X:%04X   %6lu   %s\n", static_cast<unsigned>(linear >> 4),
                                 static_cast<unsigned>(linear & 0xF),
                                 static_cast<unsigned long>(info.size),
                                 info.used ? "used" : "free");
    }
}

}  // namespace

void fatal_error(const char* message) {
    graphics::set_text_mode();
    platform::console_printf("%s\n\n", message);
    platform::console_printf(
        "         HEAP STATUS\n===========================\n address     size    status\n"
        "---------   ------   ------\n");
    print_heap_blocks();
    platform::console_printf("\ntotal free memory: %ld\n\n",
                             static_cast<long>(static_cast<int32_t>(platform::dos_free_bytes())));
    platform::console_printf("%s\n\n", message);
    platform::dos_exit(fatal_status);
}

}  // namespace framework
