// korva-rom-font OUT.cpp FONT.psf.gz...: writes the 256 glyphs of the VGA's ROM character set
// (8 x 16, code page 437 order) as a C++ table. Each code is looked up by its Unicode character
// in the fonts' Unicode tables, the first font that has it winning.
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each glyph row is one byte, eight pixels wide, so a glyph takes 16 bytes.
constexpr size_t glyph_height = 16;
using Glyph = std::array<uint8_t, glyph_height>;

// Code page 437 shows pictures for the control codes 01h..1Fh and for 7Fh, which the C
// library's IBM437 table leaves as controls.
constexpr std::array<char32_t, 32> control_pictures = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t house = 0x2302;
// Shapes some fonts carry under a neighbouring character only.
const std::map<char32_t, char32_t> stand_ins = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

// gzread passes a file that is not compressed through unchanged, so a plain PSF file is read too.
// No value means that opening or decompressing failed.
std::optional<std::vector<uint8_t>> read_gzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 65536> block;
    // Kept outside the loop because its last value tells the end of the file (0) from an error
    // (negative).
    int got = 0;
    while ((got = gzread(file, block.data(), block.size())) > 0) {
        bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    }
    gzclose(file);
    if (got < 0) return std::nullopt;
    return bytes;
}

// A PC Screen Font (version 1) of 8 x 16 glyphs with a Unicode table: each character's glyph.
bool read_psf1(const std::vector<uint8_t>& font, std::map<char32_t, Glyph>& glyphs) {
    constexpr uint8_t has_512 = 1;
    constexpr uint8_t has_table = 2;
    if (font.size() < 4 || font[0] != 0x36 || font[1] != 0x04 || font[3] != glyph_height ||
        (font[2] & has_table) == 0) {
        return false;
    }
    const size_t count = (font[2] & has_512) != 0 ? 512 : 256;
    // The Unicode table follows the 4-byte header and the shapes: at 4 + 256 * 16 = 4100, or at
    // 8196 with 512 glyphs.
    size_t at = 4 + count * glyph_height;
    if (font.size() < at) return false;
    // The table holds a list of 16-bit units for each glyph in turn, closed by FFFFh, so that mark
    // moves on to the next glyph. A table that ends early just leaves the remaining glyphs without
    // characters.
    for (size_t glyph = 0; glyph < count && at + 1 < font.size(); at += 2) {
        const char32_t unit = static_cast<char32_t>(font[at] | font[at + 1] << 8);
        if (unit == 0xFFFF) {
            ++glyph;
        } else if (unit != 0xFFFE && !glyphs.contains(unit)) {  // FFFEh starts sequences
            Glyph shape;
            // Glyph 65, for example, starts at 4 + 65 * 16 = 1044.
            std::copy_n(font.begin() + static_cast<std::ptrdiff_t>(4 + glyph * glyph_height),
                        glyph_height, shape.begin());
            glyphs[unit] = shape;
        }
    }
    return true;
}

std::optional<std::array<char32_t, 256>> code_page_437() {
    std::array<char32_t, 256> characters{};
    // Naming the byte order fixes how the four bytes are joined below and keeps a byte order mark
    // out of the output.
    iconv_t convert = iconv_open("UTF-32LE", "IBM437");
    if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    for (size_t code = 0; code < 256; ++code) {
        char in = static_cast<char>(code);
        std::array<uint8_t, 4> out{};
        char* in_at = &in;
        char* out_at = reinterpret_cast<char*>(out.data());
        size_t in_left = 1;
        size_t out_left = out.size();
        if (iconv(convert, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
            iconv_close(convert);
            return std::nullopt;
        }
        // Code 80h, for example, converts to C7h 00h 00h 00h, joined as U+00C7.
        characters[code] =
            static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }
    iconv_close(convert);
    // This runs after the conversion to overwrite its results for 00h..1Fh; entry 0 is only a
    // filler, as main draws code 0 blank.
    for (size_t code = 0; code < control_pictures.size(); ++code) {
        characters[code] = control_pictures[code];
    }
    characters[0x7F] = house;
    return characters;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: korva-rom-font OUT.cpp FONT.psf.gz...\n");
        return 2;
    }
    std::map<char32_t, Glyph> glyphs;
    for (int i = 2; i < argc; ++i) {
        const auto font = read_gzip(argv[i]);
        // The fonts add to one map in argument order, and one unusable font stops the run.
        if (!font || !read_psf1(*font, glyphs)) {
            std::fprintf(stderr,
                         "korva-rom-font: %s is not an 8x16 PSF font with a Unicode table\n",
                         argv[i]);
            return 1;
        }
    }
    const auto characters = code_page_437();
    if (!characters) {
        std::fprintf(stderr, "korva-rom-font: the C library has no IBM437 table\n");
        return 1;
    }
    // The whole table is built in memory, so a missing glyph ends the run before the output file
    // is opened, and an existing one is left as it was.
    std::string text =
        "// Written by korva-rom-font from the system's console fonts.\n"
        "#include \"platform/rom_font.h\"\n\nnamespace platform {\n\n"
        "const std::array<uint8_t, rom_font_codes * rom_font_height> rom_font = {\n";
    for (size_t code = 0; code < 256; ++code) {
        Glyph shape{};  // code 0 is blank
        if (code != 0) {
            char32_t c = (*characters)[code];
            if (!glyphs.contains(c) && stand_ins.contains(c)) c = stand_ins.at(c);
            if (!glyphs.contains(c)) {
                std::fprintf(stderr, "korva-rom-font: no font has U+%04X (code %02zXh)\n",
                             static_cast<unsigned>(c), code);
                return 1;
            }
            shape = glyphs.at(c);
        }
        text += "   ";
        // to_string takes the byte as an int, so a row of 255 is written as the number 255, not as
        // a character.
        for (const uint8_t row : shape) text += " " + std::to_string(row) + ",";
        text += "\n";
    }
    text += "};\n\n}  // namespace platform\n";
    std::FILE* out = std::fopen(argv[1], "w");
    // Buffered text may reach the disk only at fclose, so its result is tested as well as that of
    // fputs.
    if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
        std::fprintf(stderr, "korva-rom-font: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
