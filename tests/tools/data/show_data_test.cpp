// The built KORVA.001: every entry in the form the show reads, the palettes the parts share,
// and a builder that gives the same bytes on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <sys/wait.h>

#include "tests/support/scratch_directory.h"
#include "tools/data/archive_file.h"
#include "tools/data/show_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The data file on disk is unpacked once for the suite, and its pictures, palettes and font are
// checked against the forms that the show's parts depend on. Tables list the expected entries, and
// small helpers decode picture sizes, pixels and brightness from the raw bytes. A second group of
// tests runs the builder, in this process and as a separate program, and compares its output with
// itself and with the files on disk. The data directory comes from the KORVA_DATA variable, or is
// "data" under the current directory when that is unset.
std::filesystem::path data_dir() {
    const char* dir = std::getenv("KORVA_DATA");
    return dir ? dir : "data";
}

// A file that cannot be opened gives an empty vector and no error, so callers must check for
// emptiness where two missing files could otherwise compare equal.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ShowArchive : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite; the tests then share the unpacked entries and
    // only read them.
    static void SetUpTestSuite() {
        file_ = new Bytes(read_file(data_dir() / "KORVA.001"));
        entries_ = new std::map<std::string, tools::StoredEntry>;
        order_ = new std::vector<std::string>;
        for (auto& e : tools::read_archive(*file_)) {
            // The name is copied before the entry is moved into the map. A repeated name would be
            // overwritten in the map but stays twice in this list, which is how the entry count
            // can reveal it.
            order_->push_back(e.name);
            (*entries_)[e.name] = std::move(e);
        }
    }
    static void TearDownTestSuite() {
        delete file_;
        delete entries_;
        delete order_;
    }
    // A missing entry is recorded as a failure and the test goes on with an empty block. Callers
    // therefore assert the size before they index into the result. The reference stays valid until
    // the suite is torn down.
    static const Bytes& data(const std::string& name) {
        auto it = entries_->find(name);
        if (it == entries_->end()) {
            ADD_FAILURE() << name << " missing";
            static const Bytes none;
            return none;
        }
        return it->second.data;
    }
    static inline Bytes* file_ = nullptr;
    static inline std::map<std::string, tools::StoredEntry>* entries_ = nullptr;
    static inline std::vector<std::string>* order_ = nullptr;
};

struct Size {
    int w, h;
};

// The block starts with two little-endian words, height first and width second, while Size holds
// the width first. A width of 320 is stored as 64 and 1, since 64 + 256 = 320. The caller must
// have made sure of at least four bytes.
Size picture_size(const Bytes& b) {
    return {b[2] | b[3] << 8, b[0] | b[1] << 8};
}

// The pixels of a picture block, in row order.
Bytes pixels(const Bytes& b) {
    return {b.begin() + 4, b.end()};
}

// The pixel values a picture may hold: title allows 0 to 3, tunnel 0 to 15, and creature 0 or 128
// to 143. The last range matches the sixteen palette entries compared between CHILD.KVC and
// TUNNEL.KVC.
enum class Values { any, title, tunnel, creature };
enum class Holes { none, some, any };

struct PictureForm {
    const char* name;
    int w, h;  // exact size; for the ending pictures the largest allowed
    bool exact;
    Values values;
    Holes holes;  // colour 0: none (opaque), some (at least one hole), any
};

// A picture added to the archive needs a row here and a higher entry count in the first test.
const PictureForm picture_forms[] = {
    {"VORELIN.KVG", 160, 100, true, Values::any, Holes::none},
    {"AND.KVG", 160, 100, true, Values::any, Holes::none},
    {"QUINTARO.KVG", 160, 100, true, Values::any, Holes::none},
    {"PRESENT.KVG", 160, 100, true, Values::any, Holes::none},
    {"KORVA.KVG", 200, 90, true, Values::title, Holes::some},
    {"TUNNEL.KVG", 128, 128, true, Values::tunnel, Holes::some},
    {"BIO1.KVG", 71, 70, true, Values::creature, Holes::some},
    {"BIO2.KVG", 71, 70, true, Values::creature, Holes::some},
    {"BIO3.KVG", 71, 70, true, Values::creature, Holes::some},
    {"BIO4.KVG", 71, 70, true, Values::creature, Holes::some},
    {"PLASMA.KVG", 320, 200, true, Values::any, Holes::any},
    {"SMALL1.KVG", 60, 30, true, Values::any, Holes::some},
    {"SMALL2.KVG", 60, 30, true, Values::any, Holes::some},
    {"SMALL3.KVG", 60, 30, true, Values::any, Holes::some},
    {"SMALL4.KVG", 60, 30, true, Values::any, Holes::some},
    {"SMALL5.KVG", 60, 60, true, Values::any, Holes::some},
    {"SPIRAL1.KVG", 160, 160, true, Values::any, Holes::some},
    {"SPIRAL2.KVG", 160, 160, true, Values::any, Holes::some},
    {"GREETZ1.KVG", 320, 200, true, Values::any, Holes::any},
    {"GREETZ2.KVG", 320, 200, true, Values::any, Holes::any},
    {"GREETZ3.KVG", 320, 200, true, Values::any, Holes::any},
    {"GREETZ4.KVG", 320, 200, true, Values::any, Holes::any},
    {"CUBE1.KVG", 256, 192, true, Values::any, Holes::some},
    {"CUBE2.KVG", 256, 192, true, Values::any, Holes::any},
    {"BLOCK1.KVG", 256, 192, true, Values::any, Holes::some},
    {"BLOCK2.KVG", 256, 192, true, Values::any, Holes::some},
    {"TUBE1.KVG", 160, 160, true, Values::any, Holes::some},
    {"TUBE2.KVG", 160, 160, true, Values::any, Holes::some},
    {"JAIL1.KVG", 160, 150, true, Values::any, Holes::some},
    {"JAIL2.KVG", 160, 150, true, Values::any, Holes::none},
    {"ENDING1.KVG", 160, 200, false, Values::any, Holes::some},
    {"ENDING2.KVG", 166, 122, false, Values::any, Holes::some},
};

const char* const palette_names[] = {"INTRO.KVC", "KORVA.KVC",   "TUNNEL.KVC",
                                     "CHILD.KVC", "ENDING1.KVC", "ENDING2.KVC"};

TEST_F(ShowArchive, HoldsEveryEntryOnceWithinTheSizeLimits) {
    std::set<std::string> expected;
    for (const auto& f : picture_forms) expected.insert(f.name);
    for (const char* p : palette_names) expected.insert(p);
    expected.insert("ENDING.KVV");
    // 32 pictures, 6 palettes and the font make 39. The set comparison below cannot see a name
    // that occurs twice, but this count can.
    EXPECT_EQ(order_->size(), 39u);
    EXPECT_EQ(std::set<std::string>(order_->begin(), order_->end()), expected);
    for (const auto& [name, e] : *entries_) {
        // The largest pictures fit: 320 by 200 pixels and the four size bytes make 64004.
        EXPECT_LE(e.data.size(), 65535u) << name;
        // Packed exactly where packing makes the entry smaller.
        EXPECT_EQ(e.packed, tools::pack_rle(e.data).size() < e.data.size()) << name;
    }
}

TEST_F(ShowArchive, PicturesHaveTheirSizesValuesAndHoles) {
    for (const PictureForm& f : picture_forms) {
        const Bytes& b = data(f.name);
        ASSERT_GE(b.size(), 4u) << f.name;
        Size s = picture_size(b);
        if (f.exact) {
            EXPECT_EQ(s.w, f.w) << f.name;
            EXPECT_EQ(s.h, f.h) << f.name;
        } else {
            EXPECT_TRUE(s.w >= 1 && s.w <= f.w && s.h >= 1 && s.h <= f.h) << f.name;
        }
        // The size must match exactly, with no bytes after the last pixel. It is fatal because the
        // pixel checks below would mean little on a block of another shape.
        ASSERT_EQ(b.size(), 4 + static_cast<size_t>(s.w * s.h)) << f.name;
        Bytes px = pixels(b);
        for (uint8_t v : px) {
            bool ok = f.values == Values::any || (f.values == Values::title && v <= 3) ||
                      (f.values == Values::tunnel && v <= 15) ||
                      (f.values == Values::creature && (v == 0 || (v >= 128 && v <= 143)));
            ASSERT_TRUE(ok) << f.name << " holds value " << int{v};
        }
        // Colour 0 is the transparent one, so counting zeros counts the holes.
        size_t zeros = static_cast<size_t>(std::count(px.begin(), px.end(), 0));
        if (f.holes == Holes::none) {
            EXPECT_EQ(zeros, 0u) << f.name;
        }
        if (f.holes == Holes::some) {
            EXPECT_GT(zeros, 0u) << f.name;
        }
        // Opaque parts too: a picture is never all holes.
        EXPECT_LT(zeros, px.size()) << f.name;
    }
}

TEST_F(ShowArchive, TransparentPartsLieWhereThePartsNeedThem) {
    // Counts the holes in a rectangle whose corners are both included, so 32 to 95 spans 64
    // pixels. Pixel (32, 32) of a picture 128 wide lies at 4 + 32 * 128 + 32 = 4132. Nothing is
    // clipped: the rectangle must lie inside the picture.
    auto count_zero = [](const Bytes& b, int x0, int y0, int x1, int y1) {
        Size s = picture_size(b);
        int zeros = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) zeros += b[static_cast<size_t>(4 + y * s.w + x)] == 0;
        return zeros;
    };
    // The tunnel square's middle is mostly open.
    EXPECT_GT(count_zero(data("TUNNEL.KVG"), 32, 32, 95, 95), 64 * 64 * 3 / 4);
    // The sprites' corners are transparent, so they are not drawn as rectangles.
    for (const char* s : {"SMALL1.KVG", "SMALL2.KVG", "SMALL3.KVG", "SMALL4.KVG", "SMALL5.KVG"}) {
        const Bytes& b = data(s);
        Size sz = picture_size(b);
        // Each call looks at a single pixel, the top left and the bottom right corner, and both
        // must be holes to make 2.
        EXPECT_EQ(count_zero(b, 0, 0, 0, 0) + count_zero(b, sz.w - 1, sz.h - 1, sz.w - 1, sz.h - 1),
                  2)
            << s;
    }
    // The creature's frames have a transparent border.
    for (const char* s : {"BIO1.KVG", "BIO2.KVG", "BIO3.KVG", "BIO4.KVG"}) {
        const Bytes& b = data(s);
        // The side columns run from row 1 to row 68 because the top and bottom rows already hold
        // the corners. That gives 2 * 71 + 2 * 68 = 278 pixels, and every one must be a hole.
        int border = count_zero(b, 0, 0, 70, 0) + count_zero(b, 0, 69, 70, 69) +
                     count_zero(b, 0, 1, 0, 68) + count_zero(b, 70, 1, 70, 68);
        EXPECT_EQ(border, 2 * 71 + 2 * 68) << s;
    }
    // The cage's bars have open space between them; its walls are solid.
    EXPECT_GT(count_zero(data("JAIL1.KVG"), 60, 100, 100, 130), 400);
}

TEST_F(ShowArchive, PalettesHoldDacValuesAndShareTheCreatureColours) {
    for (const char* name : palette_names) {
        const Bytes& p = data(name);
        ASSERT_EQ(p.size(), 768u) << name;
        // The VGA DAC takes six bits for each of red, green and blue, so 63 is full strength; 256
        // colours of three bytes make the 768.
        EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v <= 63; })) << name;
    }
    const Bytes& child = data("CHILD.KVC");
    const Bytes& tunnel = data("TUNNEL.KVC");
    ASSERT_EQ(child.size(), 768u);
    ASSERT_EQ(tunnel.size(), 768u);
    // Three bytes per colour put byte 384 at colour 128, and 48 bytes cover colours 128 to 143.
    // These are the values the BIO pictures use, so the creature looks the same under either
    // palette.
    EXPECT_TRUE(std::equal(child.begin() + 384, child.begin() + 432, tunnel.begin() + 384));
    for (const char* name :
         {"CHILD.KVC", "ENDING1.KVC", "ENDING2.KVC", "TUNNEL.KVC", "KORVA.KVC"}) {
        const Bytes& p = data(name);
        // The values are unsigned, so a sum of 0 means that all three are 0. INTRO.KVC is left out
        // of this rule.
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << name << ": colour 0 is black";
    }
}

// A weighted sum with green counted most and blue least, from 0 for black to 6 * 63 = 378 for
// white. It serves only to compare colours with each other and with fixed thresholds.
int brightness(const Bytes& p, int i) {
    size_t k = static_cast<size_t>(i) * 3;
    return 2 * p[k] + 3 * p[k + 1] + p[k + 2];
}

TEST_F(ShowArchive, TitleFireRunsFromBlackToWhiteHot) {
    const Bytes& p = data("KORVA.KVC");
    ASSERT_EQ(p.size(), 768u);
    // Neighbours may be equally bright, but no step may get darker.
    for (int i = 1; i < 64; ++i)
        EXPECT_GE(brightness(p, i), brightness(p, i - 1)) << "fire colour " << i;
    // The three parts of colour 63 must add up to at least 165 of the possible 189.
    EXPECT_GE(p[63 * 3] + p[63 * 3 + 1] + p[63 * 3 + 2], 3 * 55) << "colour 63 is near white";
    // The letters' blocks differ from the plain fire, so the title is visible.
    for (int block = 1; block < 4; ++block) {
        int differ = 0;
        // Each block of 64 is compared with the first at the same position. Colours that differ in
        // hue but have equal brightness do not count, and at least 49 of the 64 must differ.
        for (int i = 0; i < 64; ++i) differ += brightness(p, 64 * block + i) != brightness(p, i);
        EXPECT_GT(differ, 48) << "block " << block;
    }
}

TEST_F(ShowArchive, EndingPicturesLeaveTheTextColoursToTheText) {
    for (const char* name : {"ENDING1", "ENDING2"}) {
        const Bytes& pic = data(std::string(name) + ".KVG");
        const Bytes& pal = data(std::string(name) + ".KVC");
        ASSERT_EQ(pal.size(), 768u);
        EXPECT_GT(brightness(pal, 5), 100) << name << ": text colour";
        EXPECT_GT(brightness(pal, 255), 100) << name << ": heading colour";
        EXPECT_NE(brightness(pal, 5), brightness(pal, 255)) << name;
        // Colours 5 and 255 are kept for the text and the headings, so a picture pixel using
        // either would change along with them.
        for (uint8_t v : pixels(pic)) {
            ASSERT_TRUE(v != 5 && v != 255) << name;
            // Every colour the picture uses is one its palette defines.
            if (v != 0) {
                // A palette entry left at black counts as undefined, so a picture that needs black
                // must use a very dark colour or colour 0.
                ASSERT_GT(brightness(pal, v), 0) << name << " colour " << int{v};
            }
        }
    }
}

TEST_F(ShowArchive, FontCoversThePrintableCodesWithinTheLinePitch) {
    const Bytes& f = data("ENDING.KVV");
    ASSERT_FALSE(f.empty());
    int h = f[0];
    EXPECT_GE(h, 14);
    EXPECT_LE(h, 18);
    // A glyph record is one width byte and three bytes for each row. A height of 16 gives 49
    // bytes, and the whole font is then 1 + 95 * 49 = 4656.
    size_t record = static_cast<size_t>(3 * h + 1);
    // The exact size is asserted first because the loop below reads through a bare pointer with no
    // bounds check.
    ASSERT_EQ(f.size(), 1 + 95 * record);
    for (int code = 32; code <= 126; ++code) {
        // Records follow the character codes from 32 up. At a height of 16, code 65 starts at 1 +
        // 33 * 49 = 1618.
        const uint8_t* g = f.data() + 1 + static_cast<size_t>(code - 32) * record;
        int w = g[0];
        EXPECT_GE(w, 1) << code;
        // Columns 0 to w are drawn, the last one included, so 23 is the greatest width that three
        // bytes of 24 columns can hold.
        EXPECT_LE(w, 23) << code;
        int ink = 0, beyond = 0;
        // The leftmost column is the highest bit of the first byte: column 10 is tested in the
        // second byte with the mask 0x20. Set bits are counted apart, inside the drawn columns and
        // beyond them.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < 24; ++c)
                if (g[1 + 3 * r + c / 8] & (0x80 >> (c % 8))) (c <= w ? ink : beyond)++;
        EXPECT_EQ(beyond, 0) << "glyph " << code << " has ink the drawing never reaches";
        if (code == 32) {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 0) << "glyph " << code;
        }
    }
    // Proportional: "i" is narrower than "W".
    auto width = [&](char c) { return f[1 + static_cast<size_t>(c - 32) * record]; };
    EXPECT_LT(width('i'), width('W'));
}

TEST_F(ShowArchive, CreatureFramesAllDiffer) {
    // A set keeps equal blocks once, so two identical frames would leave fewer than four.
    std::set<Bytes> frames;
    for (const char* s : {"BIO1.KVG", "BIO2.KVG", "BIO3.KVG", "BIO4.KVG"}) frames.insert(data(s));
    EXPECT_EQ(frames.size(), 4u);
}

TEST(ShowBuilder, GivesTheSameBytesOnEveryRunAndMatchesTheBuiltFile) {
    Bytes first = tools::write_archive(tools::build_show_entries());
    Bytes second = tools::write_archive(tools::build_show_entries());
    EXPECT_EQ(first, second);
    // After a change to a builder the data file has to be built again before this passes. A
    // missing file reads as empty and fails here too.
    EXPECT_EQ(first, read_file(data_dir() / "KORVA.001"));
}

TEST(ShowBuilder, WritesTheSameDataFilesOnEveryRun) {
    support::ScratchDirectory dir;
    // Each run is a new process writing to its own directory, which shows up differences that two
    // calls within one process might share. The directories are not made here, so the builder has
    // to create them.
    for (const char* run : {"a", "b"}) {
        std::string command = std::string(KORVA_DATA_BUILDER) + " " + (dir.path() / run).string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    for (const auto& file : std::filesystem::directory_iterator(data_dir())) {
        std::string name = file.path().filename().string();
        // Only names that start with "KORVA." are compared; anything else in the data directory is
        // ignored.
        if (name.rfind("KORVA.", 0) != 0) continue;
        Bytes a = read_file(dir.path() / "a" / name);
        // Without this check, a file that neither run wrote would read as empty twice and pass the
        // comparison of the two runs.
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, read_file(dir.path() / "b" / name)) << name;
        EXPECT_EQ(a, read_file(file.path())) << name << " differs from the built one";
    }
}

TEST(ShowBuilder, TakesOptionsForOptionsNotForDirectories) {
    support::ScratchDirectory dir;
    for (const auto& [option, status] : {std::pair{"--help", 0}, std::pair{"--frob", 2}}) {
        // The builder runs from inside the scratch directory, so an option mistaken for an output
        // path would create its directory there and not in the source tree.
        const std::string command = "cd " + dir.path().string() + " && " + KORVA_DATA_BUILDER +
                                    " " + option + " >/dev/null 2>&1";
        // std::system returns a wait status and not the exit code, so the 2 expected for an
        // unknown option has to be taken out with WEXITSTATUS.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), status) << option;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / option)) << option;
    }
}

}  // namespace
