// The archive writer and reader of the tools: run-length packing, the directory, bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/data/archive_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeated(size_t n, uint8_t v) {
    return Bytes(n, v);
}

// Steps of 7 modulo 256 make neighbouring bytes differ, so this data has no run for the packer to
// use.
Bytes counting(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 1));
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RunLengthPacking, RoundTripsAndPacksRunsCompactly) {
    struct Case {
        const char* what;
        Bytes data;
        // The header is the 2-byte unpacked length. After it a run costs 2 bytes and n literals
        // cost 1 + n, each covering at most 128 bytes: three literals, ten zeros and two literals
        // take 2 + 4 + 2 + 3 = 11.
        size_t packed_size;  // header included
    };
    const Case cases[] = {
        {"one byte", {9}, 2 + 2},
        {"a run of 128", repeated(128, 5), 2 + 2},
        {"a run of 129 splits", repeated(129, 5), 2 + 2 + 2},
        {"128 literals", counting(128), 2 + 1 + 128},
        {"129 literals split", counting(129), 2 + 1 + 128 + 1 + 1},
        {"literals, run, literals", join({counting(3), repeated(10, 0), counting(2)}),
         2 + 4 + 2 + 3},
        {"a pair at the end", join({counting(2), repeated(2, 4)}), 2 + 3 + 2},
    };
    for (const Case& c : cases) {
        Bytes packed = tools::pack_rle(c.data);
        EXPECT_EQ(packed.size(), c.packed_size) << c.what;
        EXPECT_EQ(packed[0] | packed[1] << 8, static_cast<int>(c.data.size())) << c.what;
        EXPECT_EQ(tools::unpack_rle(packed), c.data) << c.what;
    }
}

TEST(RunLengthPacking, UnpacksTheWorkedExample) {
    // 0x07 0x00 is the unpacked length 7. In a control byte the top bit marks literals and the low
    // bits hold the count less one: 0x82 copies three bytes, 0x03 repeats 0x5A four times, and 3 +
    // 4 = 7.
    Bytes stored = {0x07, 0x00, 0x82, 0x41, 0x42, 0x43, 0x03, 0x5A};
    EXPECT_EQ(tools::unpack_rle(stored), (Bytes{0x41, 0x42, 0x43, 0x5A, 0x5A, 0x5A, 0x5A}));
}

TEST(RunLengthPacking, RejectsMalformedStreams) {
    const Bytes cases[] = {
        {0x05},                          // no header
        {0x04, 0x00, 0x05, 0x01},        // a run past the unpacked length
        {0x04, 0x00, 0x83, 0x01, 0x02},  // a literal run past the stored bytes
        {0x04, 0x00, 0x03},              // a repeat run without its value
        {0x04, 0x00, 0x01, 0x07},        // ends two bytes short
    };
    for (const Bytes& c : cases) EXPECT_THROW(tools::unpack_rle(c), tools::ArchiveError);
}

TEST(ArchiveFile, WritesTheDirectoryAndPacksOnlyWhereSmaller) {
    // 300 equal bytes pack to 2 + 3 * 2 = 8, and 768 to 2 + 6 * 2 = 14. The 40 mixed bytes would
    // grow to 2 + 1 + 40 = 43, so they stay stored. The lower-case name must come back unchanged.
    std::vector<tools::ArchiveEntry> entries = {{"FLAT.KVG", repeated(300, 3)},
                                                {"NOISE.BIN", counting(40)},
                                                {"child.kvc", repeated(768, 0)}};
    Bytes file = tools::write_archive(entries);
    ASSERT_GE(file.size(), 3u + 3 * 22);
    EXPECT_EQ(file[0], 3);
    EXPECT_EQ(file[1] | file[2] << 8, 22);
    auto read = tools::read_archive(file);
    ASSERT_EQ(read.size(), 3u);
    const bool packed[] = {true, false, true};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].name, entries[i].name);
        EXPECT_EQ(read[i].data, entries[i].data);
        EXPECT_EQ(read[i].packed, packed[i]) << entries[i].name;
        EXPECT_GE(read[i].offset, 3u + 3 * 22);
    }
    EXPECT_EQ(read[1].length, 40);
}

TEST(ArchiveFile, RefusesEntriesItCannotHold) {
    // A name has 1 to 12 characters, as its 13-byte field also holds the closing NUL. Data has 1
    // to 65535 bytes, the most a 2-byte length can tell.
    const std::vector<tools::ArchiveEntry> cases[] = {
        {{"", {1}}},
        {{"THIRTEENCHARS", {1}}},
        {{"EMPTY.KVG", {}}},
        {{"HUGE.KVG", counting(65536)}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(tools::write_archive(c), tools::ArchiveError) << c[0].name;
}

TEST(ArchiveFile, ReaderRejectsDamagedFiles) {
    Bytes good = tools::write_archive({{"A.KVC", counting(50)}, {"B.KVC", repeated(60, 1)}});
    auto damaged = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // Byte 0 is the entry count, bytes 1 and 2 the entry size. The first entry starts at 3 with
    // its 13-byte name, and its 4-byte offset follows at 16. 200 entries would need 3 + 200 * 22 =
    // 4403 bytes, far more than the file has.
    const Bytes cases[] = {
        Bytes{1, 22},                           // shorter than a header
        damaged([](Bytes& b) { b[1] = 21; }),   // entry size below 22
        damaged([](Bytes& b) { b[0] = 200; }),  // directory past the end
        damaged([](Bytes& b) { std::fill(b.begin() + 3, b.begin() + 16, 'X'); }),  // no NUL
        damaged([](Bytes& b) { std::fill(b.begin() + 16, b.begin() + 20, 0); }),   // offset 0
        damaged([](Bytes& b) { b.resize(b.size() - 1); }),  // truncated entry
    };
    for (const Bytes& c : cases) EXPECT_THROW(tools::read_archive(c), tools::ArchiveError);
}

}  // namespace
