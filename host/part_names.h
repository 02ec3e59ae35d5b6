// The show's parts by the numbers its part marks carry (framework::PartNumber, the ending
// last), and their names as the timeline, --start-at and the web page's bar write them; ""
// before the first part.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/main_routine.h"

namespace host {

constexpr uint32_t ending_part = static_cast<uint32_t>(framework::PartNumber::ending);
constexpr std::array<const char*, ending_part + 1> part_names = {
    "",       "intro", "flame", "sphere", "tunnel", "pool",
    "spiral", "cube",  "tube",  "block",  "cage",   "ending"};

// The part's number, or 0 for a name that is none.
constexpr uint32_t part_number(std::string_view name) {
    for (uint32_t part = 1; part <= ending_part; ++part) {
        if (name == part_names[part]) return part;
    }
    return 0;
}

}  // namespace host
