// korva-archive: list, the extract and pack round trip, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <png.h>

#include "tests/support/scratch_directory.h"
#include "tools/archive_tool/archive_tool.h"
#include "tools/archive_tool/png_io.h"
#include "tools/data/archive_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Result {
    int status;
    std::string out, err;
};

Result run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = tools::run_archive_tool(args, out, err);
    return {status, out.str(), err.str()};
}

// Binary mode keeps the bytes untranslated. A file that cannot be opened gives an empty vector,
// not an error.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture block of w x h pixels, all of one colour.
Bytes flat_picture(int w, int h, uint8_t colour) {
    // The header is two 16-bit words, low byte first, height before width: 200 x 1 gives 1, 0,
    // 200, 0.
    Bytes b = {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(w),
               static_cast<uint8_t>(w >> 8)};
    // Growing the vector fills only the new bytes, so the four header bytes stay as they are.
    b.resize(4 + static_cast<size_t>(w * h), colour);
    return b;
}

// A small archive of every form: pictures (two of them ones the show loads, so held to their
// forms), a palette, a font and an entry of no known kind.
Bytes sample_archive() {
    Bytes picture = {2, 0, 3, 0, 0, 1, 2, 3, 4, 5};  // 3 x 2
    Bytes palette(768, 0);
    // Part k of colour n is (3n + k) % 64, so colour 5 is (15, 16, 17). Colour 64 starts at byte
    // 192, a multiple of 64, where the colours begin again. No two neighbouring bytes are equal,
    // which leaves no run to pack.
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
    // After the height byte each glyph takes one byte and then six bytes of rows, so the entry is
    // 1 + 2 x (1 + 6) = 15 bytes long.
    Bytes font = {2, 5, 0x80, 0, 0, 0x40, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0, 0, 1};  // H 2, two glyphs
    return tools::write_archive({{"CHILD.KVC", palette},
                                 {"PIC.KVG", picture},
                                 {"FLAT.KVG", flat_picture(200, 1, 7)},
                                 {"TUNNEL.KVG", flat_picture(128, 128, 15)},
                                 {"ENDING.KVV", font},
                                 {"NOTES.TXT", Bytes{'h', 'i'}}});
}

class ArchiveTool : public ::testing::Test {
  protected:
    void SetUp() override { dir.write("IN.001", sample_archive()); }
    fs::path in() const { return dir.path() / "IN.001"; }
    support::ScratchDirectory dir;
};

TEST_F(ArchiveTool, ListsOneLinePerEntry) {
    Result r = run({"list", in().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // FLAT.KVG is 204 bytes with its header. Packed, it takes a 2-byte length, 1 + 4 bytes for the
    // header as literals, and runs of 128 and 72 at 2 bytes each, together 11. TUNNEL.KVG needs 2
    // + 5 + 128 runs x 2 = 263.
    EXPECT_EQ(r.out,
              "CHILD.KVC     768 stored 768\n"
              "PIC.KVG       10 stored 10 3x2\n"
              "FLAT.KVG      11 packed 204 200x1\n"
              "TUNNEL.KVG    263 packed 16388 128x128\n"
              "ENDING.KVV    15 stored 15\n"
              "NOTES.TXT     2 stored 2\n");
}

// As in the show, a picture may carry bytes after its pixels; one short of them is refused.
TEST(ArchiveToolPictures, MayCarryBytesAfterTheirPixels) {
    support::ScratchDirectory dir;
    // 3 x 2 pixels need 4 + 6 = 10 bytes: this archive's picture has 12, the next one's 9. Neither
    // archive holds a palette, and extracting this one must still succeed.
    dir.write("LONG.001",
              tools::write_archive({{"PIC.KVG", {2, 0, 3, 0, 0, 1, 2, 3, 4, 5, 9, 9}}}));
    dir.write("SHORT.001", tools::write_archive({{"PIC.KVG", {2, 0, 3, 0, 0, 1, 2, 3, 4}}}));
    Result r = run({"list", (dir.path() / "LONG.001").string()});
    EXPECT_EQ(r.out, "PIC.KVG       12 stored 12 3x2\n") << r.err;
    ASSERT_EQ(
        run({"extract", (dir.path() / "LONG.001").string(), (dir.path() / "x").string()}).status,
        0);
    EXPECT_EQ(tools::read_colour_png((dir.path() / "x" / "PIC.KVG.png").string()).indices,
              (Bytes{0, 1, 2, 3, 4, 5}));
    r = run({"list", (dir.path() / "SHORT.001").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("picture PIC.KVG does not hold 3 x 2 pixels"), std::string::npos) << r.err;
}

TEST_F(ArchiveTool, ExtractThenPackLoadsTheSameEntries) {
    fs::path out = dir.path() / "out";
    ASSERT_EQ(run({"extract", in().string(), out.string()}).status, 0);
    for (const char* f :
         {"index.txt", "CHILD.KVC", "CHILD.KVC.png", "PIC.KVG.png", "ENDING.KVV.png", "NOTES.TXT"})
        EXPECT_TRUE(fs::exists(out / f)) << f;
    // The picture is shown with the shared palette: colour 5 is (15, 16, 17) in 6 bits.
    tools::ColourImage pic = tools::read_colour_png((out / "PIC.KVG.png").string());
    EXPECT_EQ(pic.width, 3);
    EXPECT_EQ(pic.height, 2);
    EXPECT_EQ(pic.indices, (Bytes{0, 1, 2, 3, 4, 5}));
    // Six bits widen to eight by v << 2 | v >> 4, so the top two bits also fill the low ones: 15
    // gives 60, 16 gives 65 and 17 gives 69.
    EXPECT_EQ(pic.palette[5], (std::array<uint8_t, 3>{15 << 2, 16 << 2 | 1, 17 << 2 | 1}));
    fs::path repacked = dir.path() / "OUT.001";
    Result r = run({"pack", out.string(), repacked.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    auto a = tools::read_archive(read_file(in()));
    auto b = tools::read_archive(read_file(repacked));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
    }
}

// Paint programs write the colours of a picture in an order of their own, or as RGB: pack
// finds each pixel's index by its colour in the palette the extract used. The sample palette
// repeats every 64 colours, so index 65 has index 1's colour.
TEST_F(ArchiveTool, PackFindsEachPixelsIndexByItsColour) {
    const fs::path out = dir.path() / "out";
    ASSERT_EQ(run({"extract", in().string(), out.string()}).status, 0);
    const fs::path png = out / "PIC.KVG.png";
    const std::vector<tools::Rgb> palette = tools::read_colour_png(png.string()).palette;
    ASSERT_EQ(palette.size(), 256u);
    // The cases with 65 and 64 rely on repeated colours: without them a kept index could not be
    // told from one found by colour.
    ASSERT_EQ(palette[65], palette[1]);
    // Reversing the palette and turning each p into 255 - p leaves the picture looking the same: 5
    // becomes 250, and entry 250 of the reversed palette is the old entry 5.
    const auto indexed = [&](const Bytes& pixels, bool reversed) {
        tools::IndexedImage img{3, 2, pixels, palette};
        if (reversed) {
            std::reverse(img.palette.begin(), img.palette.end());
            for (uint8_t& p : img.pixels) p = static_cast<uint8_t>(255 - p);
        }
        tools::write_indexed_png(png.string(), img);
    };
    const auto rgb = [&](const Bytes& pixels) {
        Bytes bytes;
        for (uint8_t p : pixels) bytes.insert(bytes.end(), palette[p].begin(), palette[p].end());
        tools::write_rgb_png(png.string(), 3, 2, bytes);
    };
    const struct {
        const char* what;
        std::function<void()> write;
        Bytes packed;
    } cases[] = {
        {"palette reversed",
         [&] {
             indexed({0, 1, 2, 3, 4, 5}, true);
         },
         {0, 1, 2, 3, 4, 5}},
        {"RGB",
         [&] {
             rgb({0, 1, 2, 3, 4, 5});
         },
         {0, 1, 2, 3, 4, 5}},
        {"indices of one colour kept",
         [&] {
             // The file's palette still matches the extract's entry for entry, so 65 stays 65 and
             // is not folded into 1.
             indexed({65, 1, 64, 0, 4, 5}, false);
         },
         {65, 1, 64, 0, 4, 5}},
        {"RGB: the lowest index of a colour",
         [&] {
             // Colours 65 and 64 equal 1 and 0, and with no index to go by the lowest match wins:
             // 65, 1, 64, 0 becomes 1, 1, 0, 0.
             rgb({65, 1, 64, 0, 4, 5});
         },
         {1, 1, 0, 0, 4, 5}},
        {"palette reversed: the lowest index of a colour",
         [&] {
             // The file holds 190, 254, 191, 255, 251, 250, which are places in the reversed
             // palette and cannot be kept, so the lowest index is taken again.
             indexed({65, 1, 64, 0, 4, 5}, true);
         },
         {1, 1, 0, 0, 4, 5}},
    };
    for (const auto& c : cases) {
        c.write();
        const fs::path packed = dir.path() / "OUT.001";
        const Result r = run({"pack", out.string(), packed.string()});
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        for (const auto& e : tools::read_archive(read_file(packed))) {
            if (e.name != "PIC.KVG") continue;
            EXPECT_EQ(Bytes(e.data.begin() + 4, e.data.end()), c.packed) << c.what;
        }
    }
}

TEST(ArchiveToolShow, RoundTripsTheShowArchive) {
    const char* data = std::getenv("KORVA_DATA");
    // KORVA_DATA names the folder of the show's archive; without it the path is data under the
    // working directory. A missing archive fails the test, it does not skip it.
    fs::path show = fs::path(data ? data : "data") / "KORVA.001";
    support::ScratchDirectory dir;
    ASSERT_EQ(run({"extract", show.string(), (dir.path() / "x").string()}).status, 0);
    ASSERT_EQ(run({"pack", (dir.path() / "x").string(), (dir.path() / "Y.001").string()}).status,
              0);
    Bytes original = read_file(show);
    auto a = tools::read_archive(original);
    auto b = tools::read_archive(read_file(dir.path() / "Y.001"));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
    // Stricter than the loop above, which names the entry that differs: the directory, the offsets
    // and the choice of packed or stored must match too.
    EXPECT_EQ(read_file(dir.path() / "Y.001"), original);

    // Pictures come out with the palette their part shows them with: the logos with the intro's,
    // the title's values with a colour of the fire ramp each selects, the rest with the shared one.
    auto palette_of = [&](const std::string& name) {
        for (const auto& e : a)
            if (e.name == name) return e.data;
        return Bytes{};
    };
    // Takes colour i from its three 6-bit parts and widens them to the form the PNG holds: 0 stays
    // 0, 20 becomes 81 and 63 becomes 255.
    auto eight_bit = [](const Bytes& p, int i) {
        std::array<uint8_t, 3> c{};
        for (size_t k = 0; k < 3; ++k) {
            int v = p[static_cast<size_t>(i) * 3 + k];
            c[k] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
        return c;
    };
    // value is an index into the PNG's palette, colour one into the archive's. They differ only
    // for KORVA.KVG, where value 2 has to show colour 2 * 64 + 40 = 168.
    const struct {
        const char* picture;
        const char* palette;
        int value, colour;
    } views[] = {{"AND.KVG", "INTRO.KVC", 70, 70},       {"KORVA.KVG", "KORVA.KVC", 2, 2 * 64 + 40},
                 {"TUNNEL.KVG", "TUNNEL.KVC", 9, 9},     {"BIO1.KVG", "CHILD.KVC", 130, 130},
                 {"ENDING2.KVG", "ENDING2.KVC", 20, 20}, {"GREETZ3.KVG", "CHILD.KVC", 100, 100}};
    for (const auto& v : views) {
        tools::ColourImage img =
            tools::read_colour_png((dir.path() / "x" / (std::string(v.picture) + ".png")).string());
        ASSERT_EQ(img.palette.size(), 256u) << v.picture;
        EXPECT_EQ(img.palette[static_cast<size_t>(v.value)],
                  eight_bit(palette_of(v.palette), v.colour))
            << v.picture;
    }
}

// An edit in ImageMagick, which writes the picture's colours in an order of its own, packs
// back with the right colours; a colour the picture's palette lacks is refused.
TEST(ArchiveToolShow, ImageMagickEditPacksBackWithItsColours) {
    const char* data = std::getenv("KORVA_DATA");
    const fs::path show = fs::path(data ? data : "data") / "KORVA.001";
    support::ScratchDirectory dir;
    const fs::path x = dir.path() / "x";
    ASSERT_EQ(run({"extract", show.string(), x.string()}).status, 0);
    const fs::path png = x / "TUNNEL.KVG.png";
    const tools::ColourImage extracted = tools::read_colour_png(png.string());
    // In six bits this is (63, 58, 40), so a palette of 6-bit parts can hold it exactly.
    const tools::Rgb fill = {0xFF, 0xEB, 0xA2};
    const auto found = std::find(extracted.palette.begin(), extracted.palette.end(), fill);
    ASSERT_NE(found, extracted.palette.end()) << "the tunnel's palette lacks #FFEBA2";
    const auto fill_index = static_cast<uint8_t>(found - extracted.palette.begin());
    // Draws over the PNG in place. The single quotes keep the shell from taking the # as a comment
    // and from splitting the draw command at its spaces.
    const auto edit = [&png](const std::string& colour) {
        const std::string command = "convert '" + png.string() + "' -fill '" + colour +
                                    "' -draw 'rectangle 40,40 88,88' '" + png.string() + "'";
        return std::system(command.c_str());
    };

    ASSERT_EQ(edit("#FFEBA2"), 0) << "ImageMagick's convert is needed";
    const tools::ColourImage edited = tools::read_colour_png(png.string());
    ASSERT_FALSE(edited.indices.empty());
    // The premise of the test: had the palette kept its order, the indices could be taken as they
    // stand and the search by colour would go untried.
    EXPECT_NE(edited.palette, extracted.palette) << "ImageMagick kept the palette's order";
    Bytes expected = extracted.indices;
    // The rectangle includes both corners, so it covers 49 x 49 pixels. Rows are 128 wide: pixel
    // (40, 40) is at 40 * 128 + 40 = 5160.
    for (int y = 40; y <= 88; ++y)
        for (int xx = 40; xx <= 88; ++xx) expected[static_cast<size_t>(y * 128 + xx)] = fill_index;
    const fs::path packed = dir.path() / "Y.001";
    Result r = run({"pack", x.string(), packed.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& e : tools::read_archive(read_file(packed))) {
        if (e.name != "TUNNEL.KVG") continue;
        EXPECT_TRUE(Bytes(e.data.begin() + 4, e.data.end()) == expected);
    }

    // No 6-bit part widens to 0x12: its top six bits, 4, give 0x10. So this colour cannot be in
    // the palette.
    ASSERT_EQ(edit("#123457"), 0);
    // Removes the archive of the first pack, so that the last check sees only what the refused one
    // leaves.
    fs::remove(packed);
    r = run({"pack", x.string(), packed.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korva-archive: " + png.string() +
                         ": pixel (40, 40) has the colour #123457, which the palette of "
                         "TUNNEL.KVG (from TUNNEL.KVC) lacks\n");
    EXPECT_FALSE(fs::exists(packed));
}

// Every sample is 90, hence the #5A5A5A in the message expected below; the sample palette has no
// grey, as the parts of a colour there are successive values. A row stride of 0 lets libpng work
// it out from the width. A failed ASSERT here leaves the helper, not the test that called it.
void write_rgb_png(const fs::path& path, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(static_cast<size_t>(w * h * 3), 90);
    ASSERT_TRUE(png_image_write_to_file(&image, path.string().c_str(), 0, rgb.data(), 0, nullptr));
}

TEST_F(ArchiveTool, BadInputNamesTheFileAndLeavesNoOutput) {
    fs::path good = dir.path() / "good";
    ASSERT_EQ(run({"extract", in().string(), good.string()}).status, 0);
    // Read as a header, the first three letters announce 106 entries of 29557 bytes, far past the
    // end.
    dir.write("text.001", std::string("just some text, not an archive"));
    Bytes archive = read_file(in());
    // The directory of six entries takes 3 + 6 * 22 = 135 bytes, so the cut at 40 falls inside the
    // second entry.
    dir.write("short.001", Bytes(archive.begin(), archive.begin() + 40));

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;  // applied to a copy of the extraction
        std::string blamed;                          // file named in the message
        std::string why;                             // and what it says is wrong
    };
    const Case cases[] = {
        {"RGB picture in a colour the palette lacks",
         [](const fs::path& d) { write_rgb_png(d / "PIC.KVG.png", 3, 2); }, "PIC.KVG.png",
         "pixel (0, 0) has the colour #5A5A5A, which the palette of PIC.KVG (from CHILD.KVC) "
         "lacks"},
        {"picture too large",
         [](const fs::path& d) {
             // Both colours are in the sample palette, as its entries 0 and 1, so only the size is
             // wrong: 4 + 90000 bytes are more than the 65535 an entry may have.
             tools::write_indexed_png((d / "PIC.KVG.png").string(),
                                      {300, 300, Bytes(90000, 1), {{{0, 4, 8}}, {{12, 16, 20}}}});
         },
         "PIC.KVG.png", "too large"},
        {"not a PNG", [](const fs::path& d) { std::ofstream(d / "PIC.KVG.png") << "nope"; },
         "PIC.KVG.png", "not a PNG"},
        {"palette of the wrong size",
         [](const fs::path& d) { std::ofstream(d / "CHILD.KVC") << "short"; }, "CHILD.KVC",
         "768 bytes"},
        {"missing picture", [](const fs::path& d) { fs::remove(d / "PIC.KVG.png"); }, "PIC.KVG.png",
         "cannot open"},
        {"show picture of the wrong size",
         [](const fs::path& d) {
             tools::write_indexed_png((d / "TUNNEL.KVG.png").string(),
                                      {100, 100, Bytes(10000, 0), {{{0, 0, 0}}}});
         },
         "TUNNEL.KVG.png", "100"},
        {"show picture with a colour its part cannot draw",
         [](const fs::path& d) {
             // The size is right, and 17 palette entries make index 16 valid in the PNG. The
             // sample's 15 is accepted for this picture, 16 is not.
             tools::write_indexed_png((d / "TUNNEL.KVG.png").string(),
                                      {128, 128, Bytes(16384, 16),
                                       std::vector<std::array<uint8_t, 3>>(17, {{0, 0, 0}})});
         },
         "TUNNEL.KVG.png", "16"},
        {"font sheet of the wrong width",
         [](const fs::path& d) {
             tools::write_indexed_png((d / "ENDING.KVV.png").string(),
                                      {24, 8, Bytes(192, 0), {{{16, 20, 40}}}});
         },
         "ENDING.KVV.png", "not a font sheet"},
    };
    for (const Case& c : cases) {
        fs::path copy = dir.path() / "copy";
        // Starts from the good extraction again, so each case carries only its own fault.
        fs::remove_all(copy);
        fs::copy(good, copy);
        c.spoil(copy);
        fs::path target = dir.path() / "OUT.001";
        Result r = run({"pack", copy.string(), target.string()});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.blamed), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(target)) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "OUT.001.part")) << c.what;
    }
    for (const char* bad : {"text.001", "short.001", "missing.001"}) {
        fs::path target = dir.path() / "extracted";
        Result r = run({"extract", (dir.path() / bad).string(), target.string()});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
        // The three archives share one target, so a file left by one of them would show here. The
        // folder itself may exist if it is empty.
        EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target)) << bad;
        r = run({"list", (dir.path() / bad).string()});
        EXPECT_EQ(r.status, 1) << bad;
        // The error must come before the first line is printed, so that no half list appears.
        EXPECT_TRUE(r.out.empty()) << bad;
    }
    EXPECT_EQ(run({"frobnicate"}).status, 1);
}

}  // namespace
