// The parts by the names the timeline and the web page's bar give them, by part number as the
// show's part marks count them (the ending last), "" before the first part.
#pragma once

#include <array>
#include <cstdint>

#include "framework/main_routine.h"

namespace host {

constexpr uint32_t ending_part = static_cast<uint32_t>(framework::PartNumber::ending);
constexpr std::array<const char*, ending_part + 1> part_names = {
    "",       "intro", "flame", "sphere", "tunnel", "pool",
    "spiral", "cube",  "tube",  "block",  "cage",   "ending"};

}  // namespace host
