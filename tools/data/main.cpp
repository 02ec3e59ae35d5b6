// korva-data OUTDIR: writes the show's data files, the same bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/data/show_data.h"
#ifdef KORVA_HAVE_MODULES
#include "tools/data/modules.h"
#endif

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

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korva-data OUTDIR\n");
        return 1;
    }
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        write_file(dir / "KORVA.001", tools::write_archive(tools::build_show_entries()));
#ifdef KORVA_HAVE_MODULES
        write_file(dir / "KORVA.002", tools::build_parts_module());
        write_file(dir / "KORVA.003", tools::build_credits_module());
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korva-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
