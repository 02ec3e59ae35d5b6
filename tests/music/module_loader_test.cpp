// The module loader: unpacking of pattern cells, samples into the card's memory, pan positions,
// and the silent end of a load at any failed read or past the tables' limits.
#include <gtest/gtest.h>

#include <algorithm>

#include "music/gf1_driver.h"
#include "music/module_loader.h"
#include "platform/pc.h"
#include "tests/support/music_machine.h"
#include "tests/support/s3m_writer.h"

namespace music_test {
namespace {

using music::PatternCell;

bool same(const PatternCell& a, const PatternCell& b) {
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.command == b.command && a.info == b.info;
}

// 255 stands for nothing set in the first four fields, while info is 0 when there is no command.
constexpr PatternCell empty_cell{255, 255, 255, 255, 0};

struct UnpackCase {
    const char* name;
    std::vector<uint8_t> row0;  // packed bytes of row 0, its end byte included
    uint8_t channel;
    PatternCell expected;
};

// The low five bits of a cell's first byte are the channel; 20h announces note and instrument, 40h
// a volume, 80h command and info. Instruments 1 to 31 are stored as 0 to 30 and others as 255;
// volumes stop at 63. F4h is channel 20 with all three groups, so its five data bytes must be
// skipped before 27h can set channel 7: note 50h, instrument 2 stored as 1.
TEST(UnpackPattern, CellsTakeTheirMappedValues) {
    const std::vector<UnpackCase> cases = {
        {"empty row", {0}, 0, empty_cell},
        {"instrument 1", {0x21, 0x40, 1, 0}, 1, {0x40, 0, 255, 255, 0}},
        {"instrument 31", {0x22, 0x41, 31, 0}, 2, {0x41, 30, 255, 255, 0}},
        {"instrument 0", {0x23, 0x42, 0, 0}, 3, {0x42, 255, 255, 255, 0}},
        {"instrument 32", {0x23, 0x42, 32, 0}, 3, {0x42, 255, 255, 255, 0}},
        {"volume 63", {0x44, 63, 0}, 4, {255, 255, 63, 255, 0}},
        {"volume 64", {0x45, 64, 0}, 5, {255, 255, 63, 255, 0}},
        {"volume 200", {0x45, 200, 0}, 5, {255, 255, 63, 255, 0}},
        {"command only", {0x86, 0x01, 0x80, 0}, 6, {255, 255, 255, 0x01, 0x80}},
        {"note off", {0x2F, 254, 0, 0}, 15, {254, 255, 255, 255, 0}},
        {"channel 20 dropped",
         {0xF4, 0x40, 1, 30, 2, 3, 0x27, 0x50, 2, 0},
         7,
         {0x50, 1, 255, 255, 0}},
        {"channel 20 leaves channel 4", {0xF4, 0x40, 1, 30, 2, 3, 0}, 4, empty_cell},
    };
    // One grid serves all cases, so each unpacking must also clear what the last one left. The
    // "volume 63" case fills channel 4, which the last case expects empty.
    music::PatternGrid grid{};
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packed = c.row0;
        // Rows 1 to 63 are one end byte each, which makes the pattern complete at 64 rows.
        packed.resize(packed.size() + 63, 0);
        music::unpack_pattern(packed.data(), static_cast<uint32_t>(packed.size()), &grid);
        EXPECT_TRUE(same(grid.cells[0][c.channel], c.expected));
        for (int row = 1; row < 64; ++row)
            for (int k = 0; k < 16; ++k) ASSERT_TRUE(same(grid.cells[row][k], empty_cell));
    }
}

TEST(UnpackPattern, NeverReadsPastItsLength) {
    // Row 0 sets channel 0; the next bytes would set channel 1 but lie past the length.
    const std::vector<uint8_t> packed = {0x40, 10, 0, 0x41, 20, 0};
    music::PatternGrid grid{};
    music::unpack_pattern(packed.data(), 3, &grid);
    EXPECT_EQ(grid.cells[0][0].volume, 10);
    // The grid began as zeros, so 255 here shows that rows the data never reaches are still set to
    // empty.
    EXPECT_EQ(grid.cells[1][1].volume, 255);
    // A cell cut short by the length is not stored.
    music::unpack_pattern(packed.data(), 4, &grid);
    EXPECT_EQ(grid.cells[1][1].volume, 255);
}

// The 64 end bytes use up all rows. A reader that went on and wrapped round to row 0 would store
// volume 7 in channel 0.
TEST(UnpackPattern, StopsAfterTheSixtyFourthRow) {
    std::vector<uint8_t> packed(64, 0);
    packed.insert(packed.end(), {0x40, 7, 0});
    music::PatternGrid grid{};
    music::unpack_pattern(packed.data(), static_cast<uint32_t>(packed.size()), &grid);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(grid.cells[0][k].volume, 255);
}

// The smallest module with the cases the tests need: a looped sample of 1000 bytes, an empty one,
// and one of 500 bytes with base rate 0. The settings 07h and 08h stand on either side of the pan
// boundary. Tests that need damage or excess start from this module and change one thing.
TestModule small_module() {
    TestModule m;
    m.orders = {0, 255};
    m.samples = {TestSample{std::vector<int8_t>(1000, 5), true, 100, 900, 8363},
                 TestSample{{}, false, 0, 0, 8363},
                 TestSample{std::vector<int8_t>(500, -5), false, 0, 0, 0}};
    m.patterns = {{{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}}};
    m.channel_settings[1] = 0x08;
    m.channel_settings[2] = 0x0F;
    m.channel_settings[3] = 0x07;
    return m;
}

// What one load leaves behind: the card's log, the bytes sent to its memory, whether the first
// pattern existed, and the free heap around the load.
struct Loaded {
    CardLog log;
    std::vector<uint8_t> card_bytes;  // in the order the loader poked them
    bool grid0 = false;
    uint32_t heap_before = 0, heap_after = 0;
};

// Loads `bytes` as a module file (or a missing file when null) and frees its patterns.
void load(const std::vector<uint8_t>* bytes, Loaded& out) {
    const std::filesystem::path dir = fresh_directory();
    if (bytes != nullptr) save(dir / "TEST.S3M", *bytes);
    // The module's tables are global, so values from an earlier load could otherwise satisfy a
    // test whose own load stored nothing.
    music::module_header = {};
    music::instruments = {};
    run_on_machine(
        [&] {
            music::gus_open(test_base);
            // Opening the card logs a whole reset; clearing it leaves just the loader's own
            // operations.
            out.log.operations.clear();
            out.heap_before = platform::dos_free_bytes();
            music::load_module("TEST.S3M");
            // This must be noted before free_patterns. The heap is measured after it, so that
            // equal figures mean the load kept nothing but the patterns.
            out.grid0 = music::pattern_grids[0] != nullptr;
            music::free_patterns();
            out.heap_after = platform::dos_free_bytes();
        },
        out.log, dir);
    std::filesystem::remove_all(dir);
    // An entry such as "dram FB" holds its byte in hexadecimal from the sixth character on.
    for (const std::string& op : out.log.operations)
        if (op.starts_with("dram "))
            out.card_bytes.push_back(static_cast<uint8_t>(std::stoul(op.substr(5), nullptr, 16)));
}

// Counts writes to register 0C. A load that runs to its end makes 16, one that stops early none,
// so the count tells the two apart without any error value.
size_t pan_writes(const Loaded& l) {
    return static_cast<size_t>(
        std::count_if(l.log.operations.begin(), l.log.operations.end(),
                      [](const std::string& op) { return op.starts_with("w8 0C"); }));
}

// The samples take 1000, 0 and 500 bytes, so the third starts at 1000 and the card receives 1500
// in all. The empty sample takes no room.
TEST(LoadModule, SamplesLieBackToBackAndBaseRateZeroBecomesOne) {
    const std::vector<uint8_t> bytes = write_s3m(small_module());
    Loaded l;
    load(&bytes, l);
    EXPECT_EQ(music::instruments[0].sample_address, 0u);
    EXPECT_EQ(music::instruments[2].sample_address, 1000u);
    EXPECT_EQ(music::instruments[0].loop_start, 100u);
    EXPECT_EQ(music::instruments[0].flags & 1, 1);
    EXPECT_EQ(music::instruments[0].base_rate, 8363u);
    EXPECT_EQ(music::instruments[2].base_rate, 1u);
    ASSERT_EQ(l.card_bytes.size(), 1500u);
    EXPECT_EQ(l.card_bytes[999], 5);
    // The first byte of the third sample: -5 as an unsigned byte is FBh.
    EXPECT_EQ(l.card_bytes[1000], 0xFB);
    EXPECT_TRUE(l.grid0);
    EXPECT_EQ(l.heap_after, l.heap_before);
    EXPECT_EQ(music::order_list[0], 0);
    EXPECT_EQ(music::order_list[1], 255);
}

// Format 2 has bit 7 inverted on the way to the card: 80h becomes 00h, 00h becomes 80h and 7Fh
// becomes FFh. Format 1 passes unchanged.
TEST(LoadModule, SampleFormatTwoFlipsTheSignBit) {
    struct Case {
        uint16_t format;
        std::vector<uint8_t> expected;  // for stored bytes 80h, 00h, 7Fh
    };
    for (const Case& c : {Case{2, {0x00, 0x80, 0xFF}}, Case{1, {0x80, 0x00, 0x7F}}}) {
        SCOPED_TRACE(c.format);
        TestModule m = small_module();
        m.samples = {TestSample{{0, 0, 0}}};
        m.sample_format = c.format;
        std::vector<uint8_t> bytes = write_s3m(m);
        // Overwrite the stored sample bytes; the instrument pointer follows the two orders.
        const size_t header = static_cast<size_t>(bytes[0x62] | bytes[0x63] << 8) * 16;
        // Pointers in the file count units of 16 bytes, low byte first, so a stored 0012h means
        // offset 120h.
        const size_t data =
            static_cast<size_t>(bytes[header + 0x0E] | bytes[header + 0x0F] << 8) * 16;
        bytes[data] = 0x80;
        bytes[data + 1] = 0x00;
        bytes[data + 2] = 0x7F;
        Loaded l;
        load(&bytes, l);
        EXPECT_EQ(l.card_bytes, c.expected);
    }
}

// A setting of 07h gives pan 0F, while 08h and 0Fh give 00. Channels 1 to 3 show this boundary
// with settings of their own; the rest keep the defaults of the test module.
TEST(LoadModule, PanFromChannelSettings) {
    const std::vector<uint8_t> bytes = write_s3m(small_module());
    Loaded l;
    load(&bytes, l);
    const std::vector<std::string> pans = from(l.log.operations, "voice 0");
    // Sixteen pairs, each a voice selection followed by its pan write, so channel k sits at 2k and
    // 2k + 1.
    ASSERT_EQ(pans.size(), 32u);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pans[static_cast<size_t>(2 * k)], "voice " + std::to_string(k));
        EXPECT_EQ(pans[static_cast<size_t>(2 * k + 1)],
                  (k == 1 || k == 2 || k >= 8) ? "w8 0C 00" : "w8 0C 0F");
    }
}

// Joins two bytes, low byte first. The caller must make sure that at + 1 lies inside the vector.
size_t read16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<size_t>(b[at] | b[at + 1] << 8);
}

// Any failed read ends the load silently: no pan positions are set and the scratch buffer and
// the file are released.
TEST(LoadModule, EndsSilentlyOnAFailedRead) {
    const std::vector<uint8_t> good = write_s3m(small_module());
    // The two orders at 60h push the pointers to 62h. Three instrument pointers of two bytes
    // follow, so the first pattern pointer is at 68h.
    const size_t header = read16(good, 0x62) * 16;
    const size_t pattern = read16(good, 0x68) * 16;
    const size_t sample = read16(good, header + 0x0E) * 16;
    struct Case {
        const char* name;
        size_t cut_at;               // the file ends here
        uint16_t zero_count_at = 0;  // or: this count in the header becomes 0
    };
    // Each cut falls inside the item it names: 61h leaves one of two orders, 64h one of four
    // pointers, and pattern + 1 half of the two-byte length. The last three keep the whole file
    // and clear a count instead.
    const std::vector<Case> cases = {
        {"header", 50},
        {"order list", 0x61},
        {"pointers", 0x64},
        {"instrument header", header + 40},
        {"pattern length", pattern + 1},
        {"pattern data", pattern + 20},
        {"sample data", sample + 10},
        {"no orders", good.size(), 0x20},
        {"no instruments", good.size(), 0x22},
        {"no patterns", good.size(), 0x24},
    };
    {
        Loaded l;
        load(&good, l);
        ASSERT_EQ(pan_writes(l), 16u);  // the undamaged module loads
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(good.begin(),
                                   good.begin() + static_cast<std::ptrdiff_t>(c.cut_at));
        // Offset 0 means that no count is to be cleared. Otherwise both bytes go to zero, since
        // the count is 16 bits wide.
        if (c.zero_count_at != 0) bytes[c.zero_count_at] = bytes[c.zero_count_at + 1] = 0;
        Loaded l;
        load(&bytes, l);
        EXPECT_EQ(pan_writes(l), 0u);
        // Stopping halfway must still give back all memory, including patterns that were already
        // loaded.
        EXPECT_EQ(l.heap_after, l.heap_before);
    }
    Loaded missing;
    load(nullptr, missing);
    // Without a file the loader does not touch the card at all, not even to select a voice.
    EXPECT_TRUE(missing.log.operations.empty());
    EXPECT_EQ(missing.heap_after, missing.heap_before);
}

// Modules that are whole but too big for the tables are turned away like a failed read.
TEST(LoadModule, RejectsModulesBeyondTheLimits) {
    struct Case {
        const char* name;
        std::function<void(TestModule&)> grow;
    };
    // Each case pushes one quantity over its limit. The last one adds 64 × 170 cells of 6 bytes,
    // 65280 in all: over 64000, yet still small enough for the two-byte length in the file.
    const std::vector<Case> cases = {
        {"257 orders", [](TestModule& m) { m.orders.assign(257, 0); }},
        {"32 instruments", [](TestModule& m) { m.samples.resize(32, m.samples[0]); }},
        {"65 patterns", [](TestModule& m) { m.patterns.resize(65, m.patterns[0]); }},
        {"a sample of 64001 bytes", [](TestModule& m) { m.samples[0].data.resize(64001, 1); }},
        {"a packed pattern of over 64000 bytes",
         [](TestModule& m) {
             // Cells for channel 20 take 6 bytes each and are dropped by the unpacking.
             for (uint8_t row = 0; row < 64; ++row)
                 for (int i = 0; i < 170; ++i)
                     m.patterns[0].push_back({.row = row,
                                              .channel = 20,
                                              .note = 0x40,
                                              .instrument = 1,
                                              .volume = 9,
                                              .command = 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m = small_module();
        c.grow(m);
        const std::vector<uint8_t> bytes = write_s3m(m);
        Loaded l;
        load(&bytes, l);
        EXPECT_EQ(pan_writes(l), 0u);
        EXPECT_EQ(l.heap_after, l.heap_before);
    }
    // Right at the limits the module loads.
    TestModule m = small_module();
    // The copies are made before the first sample grows, so only that one reaches 64000 bytes and
    // the 28 added ones stay at 1000.
    m.samples.resize(31, m.samples[0]);
    m.patterns.resize(64, m.patterns[0]);
    m.samples[0].data.resize(64000, 1);
    const std::vector<uint8_t> bytes = write_s3m(m);
    Loaded l;
    load(&bytes, l);
    EXPECT_EQ(pan_writes(l), 16u);
}

}  // namespace
}  // namespace music_test
