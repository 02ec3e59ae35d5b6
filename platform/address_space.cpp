// The 1 MiB real-mode address space of the virtual PC.
#include <cstring>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

alignas(64) uint8_t address_space[memory_size];

}  // namespace

uint8_t* memory() {
    return address_space;
}

uint8_t* video_memory() {
    return address_space + video_segment_base;
}

uint32_t linear_address(const void* p) {
    const auto* byte = static_cast<const uint8_t*>(p);
    if (byte < address_space || byte >= address_space + memory_size) return 0;
    return static_cast<uint32_t>(byte - address_space);
}

}  // namespace platform
