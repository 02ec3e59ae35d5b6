// korva-data OUTDIR: writes the show's data files, the same bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/data/modules.h"
#include "tools/data/show_data.h"

namespace {

// Written under a temporary name and renamed, so that no half-written file is left behind.
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + part.string());
    }
    std::filesystem::rename(part, path);
}

}  // namespace

constexpr const char* usage =
    "Usage: korva-data OUTDIR\n"
    "Writes the show's archive KORVA.001 and its modules KORVA.002 and KORVA.003 into OUTDIR,\n"
    "the same bytes on every run.\n";

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A name that looks like an option is a mistake, not a directory to create.
    if (argc != 2 || first.empty() || first.front() == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        write_file(dir / "KORVA.001", tools::write_archive(tools::build_show_entries()));
        write_file(dir / "KORVA.002", tools::build_parts_module());
        write_file(dir / "KORVA.003", tools::build_credits_module());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korva-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
