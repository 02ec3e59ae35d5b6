// What the show's loader makes of a module file, found from its bytes before the tool plays it:
// the first thing that keeps the loader from taking the module whole, and what it plays
// otherwise than a tracker would.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct LoadCheck {
    std::string problem;  // empty when the loader takes the whole module
    std::vector<std::string> warnings;
};

LoadCheck check_loading(std::span<const uint8_t> bytes);

}  // namespace tools
