// The parts by the names the timeline and the web page's bar give them: index 1 to 11 as the
// show's part marks count them (11 is the ending), 0 before the first part.
#pragma once

#include <array>
#include <cstdint>

namespace host {

constexpr std::array<const char*, 12> part_names = {"",       "intro", "flame",  "sphere",
                                                    "tunnel", "pool",  "spiral", "cube",
                                                    "tube",   "block", "cage",   "ending"};
constexpr uint32_t ending_part = 11;

}  // namespace host
