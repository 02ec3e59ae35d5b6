// The DOS C library's random numbers: the portable 15-bit generator that the C libraries of the
// day shipped, kept here so that every build of the show draws the same numbers whatever the
// host's own C library does.
#include <cstdint>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

constexpr uint32_t start_seed = 1;  // a program that never seeds starts here
uint32_t seed = start_seed;

}  // namespace

void c_library_power_on() {
    seed = start_seed;
}

int16_t rand() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>(seed >> 16 & rand_max);
}

void srand(uint16_t new_seed) {
    seed = new_seed;
}

}  // namespace platform
