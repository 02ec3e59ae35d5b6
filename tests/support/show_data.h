// The show's own data as the build made it, for tests that run the real show: the directory
// named by KORVA_DATA, and the options of a whole-show run on it with the menu answered.
#pragma once

#include <filesystem>

#include "tests/support/machine_run.h"

namespace support {

// The directory in KORVA_DATA, or an empty path when it holds no KORVA.001 (tests then skip).
std::filesystem::path show_data_directory();

// A headless run in `directory` whose user picks the card at 220h at the menu.
RunOptions whole_show_options(const std::filesystem::path& directory);

}  // namespace support
