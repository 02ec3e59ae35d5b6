// Feeds bytes to the resource archive as KORVA.001 and loads every name its directory lists,
// plus one name it does not, the way the parts load their entries.
#include <cstring>
#include <string>
#include <vector>

#include "archive/resource_archive.h"
#include "fuzz/fuzz_machine.h"
#include "platform/pc.h"

namespace {

std::vector<std::string> listed_names;

// The names as the directory holds them, read from the raw bytes (at most the 64000 bytes the
// loader reads of the directory).
std::vector<std::string> names_in(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    if (size < 3) return names;
    const size_t count = data[0];
    const size_t entry_size = static_cast<size_t>(data[1] | (data[2] << 8));
    if (entry_size < 22) return names;
    const size_t limit = size < 64000 ? size : 64000;
    for (size_t i = 0, at = 3; i < count && at + 13 <= limit; ++i, at += entry_size) {
        const char* name = reinterpret_cast<const char*>(data + at);
        names.emplace_back(name, strnlen(name, 13));
        if (names.back().size() > 12) names.back().resize(12);
    }
    return names;
}

void load_everything() {
    archive::open_resources(archive::mode_archive, "KORVA.001");
    for (const auto& name : listed_names) {
        uint8_t* block = nullptr;
        archive::load_resource(&block, name.c_str());
        platform::dos_free(block);
    }
    uint8_t* block = nullptr;
    archive::load_resource(&block, "NOSUCH.KVG");
    platform::dos_free(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    listed_names = names_in(data, size);
    fuzz::run_with_file("KORVA.001", data, size, load_everything);
    return 0;
}
