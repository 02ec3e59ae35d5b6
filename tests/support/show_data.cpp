/*
 * Finds the built show through KORVA_DATA, where an unset variable counts as no data, and prepares
 * the options for running it with the menu answered.
 */
#include "tests/support/show_data.h"

#include <cstdlib>

namespace support {

std::filesystem::path show_data_directory() {
    const char* dir = std::getenv("KORVA_DATA");
    if (dir == nullptr || !std::filesystem::exists(std::filesystem::path(dir) / "KORVA.001")) {
        return {};
    }
    return dir;
}

RunOptions whole_show_options(const std::filesystem::path& directory) {
    RunOptions options;
    options.config.directory = directory;
    options.config.console_input = "2\n";
    return options;
}

}  // namespace support
