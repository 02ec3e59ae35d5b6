// korva-archive: lists the show's archive, extracts its entries as files that can be looked at
// and edited (indexed PNG, raw palettes with swatches, the font as a sheet) and packs them back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// Runs one command (args without the program name); returns the exit status, 0 or 1.
int run_archive_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tools
