#include "host/data_dir.h"

#include <system_error>

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* archive_name = "KORVA.001";

bool holds_archive(const fs::path& dir) {
    std::error_code error;
    return fs::is_regular_file(dir / archive_name, error);
}

// The installed data directory relative to the program's own file, so that an installation
// moved as a whole (or a package unpacked anywhere) still finds its data.
fs::path installed_data_dir() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (program.parent_path() / KORVA_DATA_FROM_BIN).lexically_normal();
}

}  // namespace

DataDir find_data_dir(const std::string& asked) {
    if (!asked.empty()) return {asked, true, asked};
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (holds_archive(".")) return {".", true, here.string()};
    const fs::path installed = installed_data_dir();
    if (!installed.empty() && holds_archive(installed)) return {installed, true, installed};
    return {".", false, here.string() + (installed.empty() ? "" : " or " + installed.string())};
}

}  // namespace host
