// Where korva reads the show's data files from.
#pragma once

#include <filesystem>
#include <string>

namespace host {

struct DataDir {
    std::filesystem::path directory;  // where the machine's DOS looks up files
    bool found = true;                // false: neither place holds the archive
    std::string looked_in;            // the places tried, for the message when not found
};

// The directory asked for on the command line, as it is; otherwise the current directory when
// it holds the archive, else the installed data directory beside the program; with neither,
// the current directory, which lets the show give its own report.
DataDir find_data_dir(const std::string& asked);

}  // namespace host
