// The two music modules of the show, composed in code: whole files in the Scream Tracker 3
// layout, the same bytes on every build.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// KORVA.002: the music under the ten parts (speed 8, tempo 175, no loop), with its sync marks.
std::vector<uint8_t> build_parts_module();
// KORVA.003: the calmer credits tune (speed 12, tempo 175), looping cleanly.
std::vector<uint8_t> build_credits_module();

}  // namespace tools
