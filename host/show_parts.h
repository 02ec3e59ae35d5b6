// The show's parts by the numbers its timeline marks carry (1 to 10, then the ending as 11),
// and their names as the timeline and --start-at write them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace host {

constexpr std::array<const char*, 12> part_names = {"",       "intro", "flame",  "sphere",
                                                    "tunnel", "pool",  "spiral", "cube",
                                                    "tube",   "block", "cage",   "ending"};
constexpr uint32_t last_part = 11;

// The part's number, or 0 for a name that is none.
constexpr uint32_t part_number(std::string_view name) {
    for (uint32_t part = 1; part <= last_part; ++part) {
        if (name == part_names[part]) return part;
    }
    return 0;
}

}  // namespace host
