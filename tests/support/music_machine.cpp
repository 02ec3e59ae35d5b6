/*
 * Runs a body on the virtual machine and turns its card port traffic into short text operations
 * that tests can compare. run_on_machine parks the body in a file-level variable for run_body and
 * passes the CardLog as observer; on_port then appends to the log during the run. Since the body
 * is shared state, runs must not nest or overlap. from trims a finished log to the stretch a test
 * cares about.
 */
#include "tests/support/music_machine.h"

#include <cstdio>
#include <cstdlib>

namespace music_test {
namespace {

std::function<void()> machine_body;

void run_body() {
    machine_body();
}
void install_nothing() {}

// `digits` is a minimum width: hex("mix ", 1, 2) gives "mix 01", and a larger value prints in
// full.
std::string hex(const char* what, unsigned value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*X", what, digits, value);
    return text;
}

}  // namespace

void CardLog::on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                      platform::Clock /*time*/) {
    // Signed, so ports below the base give negative offsets that match no case.
    const int offset = port - test_base;
    // Selecting a register is remembered, not logged; the next data access names it. Writing 0C to
    // 343h, then 0F to 345h, logs "w8 0C 0F".
    if (write && offset == 0x103) {
        selected_register_ = static_cast<uint8_t>(value);
        return;
    }
    const std::string reg = hex(" ", selected_register_, 2);
    if (write && offset == 0x000) operations.push_back(hex("mix ", value, 2));
    if (write && offset == 0x102) operations.push_back("voice " + std::to_string(value));
    if (write && offset == 0x105) operations.push_back("w8" + reg + hex(" ", value, 2));
    if (write && offset == 0x104 && width == 16)
        operations.push_back("w16" + reg + hex(" ", value, 4));
    if (write && offset == 0x107) operations.push_back(hex("dram ", value, 2));
    if (!write && offset == 0x006) operations.push_back("status");
    if (!write && offset == 0x105) operations.push_back("r8" + reg);
    if (!write && offset == 0x104) operations.push_back("r16" + reg);
}

void CardLog::on_sound(const int16_t* stereo, size_t frames) {
    if (keep_sound) sound.insert(sound.end(), stereo, stereo + frames * 2);
}

platform::RunResult run_on_machine(const std::function<void()>& body, CardLog& log,
                                   const std::filesystem::path& directory) {
    machine_body = body;
    platform::MachineConfig config;
    config.gus_port = test_base;
    config.directory = directory;
    config.console_input = std::string();
    return platform::run_machine(config, platform::Program{install_nothing, run_body}, log);
}

std::filesystem::path fresh_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korva-music-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's own writable buffer.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

std::vector<std::string> from(const std::vector<std::string>& operations,
                              const std::string& first) {
    for (size_t i = 0; i < operations.size(); ++i)
        if (operations[i].starts_with(first))
            return {operations.begin() + static_cast<std::ptrdiff_t>(i), operations.end()};
    return {};
}

}  // namespace music_test
