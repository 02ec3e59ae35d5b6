/*
 * Checks a module's bytes by following its counts, pointers and lengths from the header onwards,
 * and stages an accepted file for the virtual PC. The check stops at the first problem and returns
 * it as text, empty for none, while warnings gather on the side. The staging constructor reads the
 * file, runs that check, prints the warnings, and only then copies the file into a new temporary
 * directory. A failure leaves a message and an empty directory path, which also tells the
 * destructor that there is nothing to delete.
 */
#include "tools/module_tool/module_loading.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "music/module_loader.h"
#include "platform/gf1.h"
#include "tools/module_tool/module_tool.h"

namespace tools {
namespace {

constexpr size_t header_bytes = sizeof(music::ModuleHeader);
constexpr size_t instrument_bytes = sizeof(music::InstrumentHeader);

// Text past 199 characters is cut, and vsnprintf still ends it with the zero that the conversion
// to std::string needs.
__attribute__((format(printf, 1, 2))) std::string format(const char* text, ...) {
    char line[200];
    va_list args;
    va_start(args, text);
    std::vsnprintf(line, sizeof line, text, args);
    va_end(args);
    return line;
}

// The file as the loader reads it: little-endian fields, paragraph pointers.
class ModuleBytes {
  public:
    explicit ModuleBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t size() const { return bytes_.size(); }
    // The readers below do no bounds check of their own, so find_problem asks this before it
    // follows a pointer.
    bool holds(size_t at, size_t count) const { return at + count <= bytes_.size(); }
    uint8_t byte(size_t at) const { return bytes_[at]; }
    uint16_t word(size_t at) const {
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    // The high word is widened before the shift: as a plain int, 8000h or more shifted by 16 would
    // not fit.
    uint32_t dword(size_t at) const { return word(at) | static_cast<uint32_t>(word(at + 2)) << 16; }
    // Pointers count 16-byte units: a word of 0123h means offset 1230h.
    size_t paragraph(size_t at) const { return static_cast<size_t>(word(at)) * 16; }
    bool has_signature() const { return std::memcmp(bytes_.data() + 0x2C, "SCRM", 4) == 0; }

  private:
    std::span<const uint8_t> bytes_;
};

// A count the loader takes only from 1 up to its table's size (it reads a table of none as a
// failed read).
std::string count_problem(unsigned count, unsigned most, const char* what) {
    if (count == 0) return format("no %s: the show's loader needs 1 to %u", what, most);
    if (count > most)
        return format("%u %s, more than the %u the show's loader takes", count, what, most);
    return {};
}

std::string bytes_problem(uint32_t length, const char* what, unsigned number) {
    if (length <= music::scratch_bytes) return {};
    return format("%s %u is %u bytes, more than the %u the show's loader takes", what, number,
                  unsigned{length}, unsigned{music::scratch_bytes});
}

// The show uploads every sample's bytes as 8-bit mono data, whatever its header says.
void instrument_warnings(const ModuleBytes& m, size_t at, unsigned number,
                         std::vector<std::string>& warnings) {
    const uint8_t type = m.byte(at);
    const uint8_t flags = m.byte(at + 0x1F);
    if (type >= 2) {
        warnings.push_back(
            format("instrument %u is an AdLib instrument, which the show plays "
                   "as 8-bit sample data",
                   number));
        // The sample flags and length are not looked at for this type, so this is its only
        // warning.
        return;
    }
    // Without sample bytes the flags have nothing to apply to. With them, flags of 06h give both
    // warnings below.
    if (m.dword(at + 0x10) == 0) return;
    if (flags & 0x04)
        warnings.push_back(format(
            "instrument %u has a 16-bit sample, which the show plays as 8-bit data", number));
    if (flags & 0x02)
        warnings.push_back(format(
            "instrument %u has a stereo sample, which the show plays as 8-bit mono data", number));
}

// The loader's own order: header, counts, tables, instrument headers, patterns, samples.
std::string find_problem(const ModuleBytes& m, std::vector<std::string>& warnings) {
    // This comes first because the signature and the counts are read at fixed header offsets
    // without further tests.
    if (m.size() < header_bytes)
        return format("not a module: %zu bytes, fewer than a module's %zu-byte header", m.size(),
                      header_bytes);
    if (!m.has_signature())
        warnings.push_back("no SCRM signature at 2Ch: this may not be a Scream Tracker 3 module");
    const unsigned orders = m.word(0x20), instruments = m.word(0x22), patterns = m.word(0x24);
    for (const std::string& problem :
         {count_problem(orders, music::max_orders, "orders"),
          count_problem(instruments, music::max_instruments, "instruments"),
          count_problem(patterns, music::max_patterns, "patterns")}) {
        if (!problem.empty()) return problem;
    }
    // An order takes one byte and a pointer two: with 32 orders and 10 instruments, the pattern
    // pointers start 32 + 20 = 52 bytes after the header.
    const size_t instrument_pointers = header_bytes + orders;
    const size_t pattern_pointers = instrument_pointers + 2 * instruments;
    // The pattern pointers come last, so this one test also covers the orders and the instrument
    // pointers.
    if (!m.holds(pattern_pointers, 2 * patterns))
        return "the file ends inside its order list or its pointers";
    for (unsigned i = 0; i < instruments; ++i) {
        const size_t at = m.paragraph(instrument_pointers + 2 * i);
        if (!m.holds(at, instrument_bytes))
            return format("instrument %u's header lies past the end of the file", i + 1);
        instrument_warnings(m, at, i + 1, warnings);
    }
    for (unsigned i = 0; i < patterns; ++i) {
        const size_t at = m.paragraph(pattern_pointers + 2 * i);
        if (!m.holds(at, 2)) return format("pattern %u lies past the end of the file", i);
        const uint16_t length = m.word(at);
        if (length == 0) return format("pattern %u has a length of 0, which the loader refuses", i);
        if (std::string problem = bytes_problem(length, "pattern", i); !problem.empty())
            return problem;
        // The length word does not count itself, so the data is tested from at + 2.
        if (!m.holds(at + 2, length)) return format("pattern %u runs past the end of the file", i);
    }
    size_t sample_bytes = 0;
    // The first loop has already shown that each instrument header lies in the file, so its fields
    // are read here without a test.
    for (unsigned i = 0; i < instruments; ++i) {
        const size_t header = m.paragraph(instrument_pointers + 2 * i);
        const uint32_t length = m.dword(header + 0x10);
        if (length == 0) continue;
        // The total is judged only after the loop, so a sample that is too long by itself or runs
        // past the file is named first.
        sample_bytes += length;
        if (std::string problem = bytes_problem(length, "the sample of instrument", i + 1);
            !problem.empty())
            return problem;
        if (!m.holds(m.paragraph(header + 0x0E), length))
            return format("the sample of instrument %u runs past the end of the file", i + 1);
    }
    // The samples lie back to back from address 0; past the card's memory they would wrap
    // onto the first ones.
    if (sample_bytes > platform::gf1_memory_size)
        return format("the samples are %zu bytes in all, more than the card's %u", sample_bytes,
                      unsigned{platform::gf1_memory_size});
    return {};
}

}  // namespace

LoadCheck check_loading(std::span<const uint8_t> bytes) {
    LoadCheck check;
    check.problem = find_problem(ModuleBytes(bytes), check.warnings);
    return check;
}

StagedModule::StagedModule(const std::filesystem::path& input) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(input, error)) {
        error_ = "cannot read " + input.string() + ": not a readable file";
        return;
    }
    std::ifstream in(input, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // An unopened stream yields no bytes, so this test comes before the check, which would call
    // the file too short.
    if (!in.is_open() || in.bad()) {
        error_ = "cannot read " + input.string();
        return;
    }
    const LoadCheck check = check_loading(bytes);
    // Warnings are printed even when a problem then refuses the module.
    for (const std::string& warning : check.warnings)
        std::fprintf(stderr, "korva-module: warning: %s: %s\n", input.c_str(), warning.c_str());
    if (!check.problem.empty()) {
        error_ = input.string() + ": " + check.problem;
        return;
    }
    // mkdtemp overwrites the six X characters in place, so `pattern` holds the real directory name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "korva-module-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot create a temporary directory";
        return;
    }
    directory_ = pattern;
    if (!std::filesystem::copy_file(input, directory_ / dos_name, error)) {
        error_ = "cannot read " + input.string() + ": " + error.message();
        // The message is built first because remove_all overwrites `error`.
        std::filesystem::remove_all(directory_, error);
        directory_.clear();
    }
}

StagedModule::~StagedModule() {
    std::error_code error;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, error);
}

}  // namespace tools
