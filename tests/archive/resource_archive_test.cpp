// The resource archive: finding names, packed and stored entries, damaged directories and reads.
#include "archive/resource_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/spine_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using spine_test::ArchiveEntry;

const std::string heading =
    "         HEAP STATUS\n===========================\n address     size    status\n"
    "---------   ------   ------\n";

// What a body loaded, and what it was asked to load.
Bytes loaded;
// The body handed to run_in_machine takes no arguments, so its inputs and its result pass through
// these variables.
std::string wanted;
// load_resource hands back a block but no length, so the caller states how many bytes to copy out.
// It must not exceed the loaded size, or the copy reads past the block.
size_t wanted_size = 0;

// The bytes are copied out before the block is freed. When opening or loading ends in the fatal
// report, the assignment is not reached and `loaded` stays as load_from left it, empty.
void load_wanted() {
    archive::open_resources(archive::mode_archive, "KORVA.001");
    uint8_t* block = nullptr;
    archive::load_resource(&block, wanted.c_str());
    loaded.assign(block, block + wanted_size);
    platform::dos_free(block);
}

// Clears `loaded` before the run, so bytes from an earlier load cannot satisfy a later comparison.
// The default leaves 630784 bytes free; a test of memory shortage passes less.
support::RunRecord load_from(const Bytes& archive_bytes, const std::string& name, size_t size,
                             uint32_t free_memory = 0x9A000) {
    support::ScratchDirectory directory;
    directory.write("KORVA.001", archive_bytes);
    support::RunOptions options;
    options.config.directory = directory.path();
    options.config.free_memory = free_memory;
    wanted = name;
    wanted_size = size;
    loaded.clear();
    return support::run_in_machine(load_wanted, options);
}

// The report prints its message twice, before the heap listing and again as the very last text, so
// both ends of the console are compared. The listing in between varies with the heap and is left
// alone.
void expect_fatal(const support::RunRecord& run, const std::string& message) {
    EXPECT_EQ(run.exit_status, 255) << message;
    const std::string twice = message + "\n\n";
    EXPECT_EQ(run.console.substr(0, twice.size() + heading.size()), twice + heading) << message;
    // Without this the subtraction below would wrap on a shorter console text and substr would
    // throw.
    ASSERT_GE(run.console.size(), twice.size());
    EXPECT_EQ(run.console.substr(run.console.size() - twice.size()), twice) << message;
}

// At namespace scope, so that the captureless lambdas below can use it too.
const Bytes palette = spine_test::test_palette(5);

// The two CHILD.KVC entries are built from different arguments, 2 and 5, so the comparison with
// `palette` shows which was taken: the directory's later entry wins over the earlier one.
TEST(ResourceArchive, FindsNamesWithoutRegardToCaseAndTheLaterOfTwo) {
    const Bytes archive_bytes = spine_test::build_archive({
        {"OTHER.KVC", spine_test::test_palette(1)},
        {"CHILD.KVC", spine_test::test_palette(2)},
        {"CHILD.KVC", palette},
    });
    for (const char* name : {"CHILD.KVC", "child.kvc", "Child.Kvc"}) {
        const auto run = load_from(archive_bytes, name, 768);
        EXPECT_EQ(run.exit_status, 0) << name;
        EXPECT_EQ(loaded, palette) << name;
    }
}

// A name has to match over its full length: neither a request that is a prefix of the entry's name
// nor one that extends it by a character is accepted. An entry whose offset is 0 counts as absent
// even though its name matches exactly.
TEST(ResourceArchive, NamesThatOnlyNearlyMatchAreInvalid) {
    struct Case {
        std::vector<ArchiveEntry> entries;
        const char* name;
    };
    const Case cases[] = {
        {{{"CHILD.KVC", palette}}, "CHILD.KV"},
        {{{"CHILD.KVC", palette}}, "CHILD.KVCX"},
        {{}, "CHILD.KVC"},                                 // entry_count 0
        {{{"CHILD.KVC", palette, 0, true}}, "CHILD.KVC"},  // offset 0
    };
    for (const Case& c : cases) {
        const auto run = load_from(spine_test::build_archive(c.entries), c.name, 768);
        expect_fatal(run, "Invalid resource file");
        EXPECT_TRUE(loaded.empty());
    }
}

// Unpacked, the bytes read: length 7 (low byte first), 0x82 copies the next 3 bytes, 0x03 repeats
// 0x5A 4 times, 3 + 4 = 7. With flag 0 or 2 the same 8 bytes arrive untouched, length word
// included, so only the value 1 means packed.
TEST(ResourceArchive, PackedFlagOneExpandsAnyOtherLoadsAsStored) {
    const Bytes stored{0x07, 0x00, 0x82, 0x41, 0x42, 0x43, 0x03, 0x5A};
    struct Case {
        uint8_t packed;
        Bytes expected;
    };
    const Case cases[] = {
        {1, {0x41, 0x42, 0x43, 0x5A, 0x5A, 0x5A, 0x5A}},
        {2, stored},
        {0, stored},
    };
    for (const Case& c : cases) {
        const auto run = load_from(spine_test::build_archive({{"RUN.DAT", stored, c.packed}}),
                                   "RUN.DAT", c.expected.size());
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(loaded, c.expected) << int{c.packed};
    }
}

// The entry takes 7 bytes stored but only 2 unpacked. Unpacking works in place, so the block must
// be sized for the larger of the two. 0x81 copies 'a' and 'b', which reaches the length of 2, and
// the run 0x00 0x7A after it must add nothing.
TEST(ResourceArchive, IncompressibleEntryLoadsIntoABlockOfItsStoredLength) {
    const Bytes stored{0x02, 0x00, 0x81, 'a', 'b', 0x00, 0x7A};  // runs after the length end
    const auto run = load_from(spine_test::build_archive({{"TINY.DAT", stored, 1}}), "TINY.DAT", 2);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(loaded, (Bytes{'a', 'b'}));
}

TEST(ResourceArchive, DirectoryClaimingMoreEntriesThanTheFileHoldsIsScannedOverWhatWasRead) {
    Bytes archive_bytes = spine_test::build_archive({{"ONE.KVC", palette}});
    // Byte 0 is the entry count. At 22 bytes each, 255 entries would need 5610 bytes, far more
    // than this file with its one 768-byte entry has, so the directory read comes up short without
    // being an error.
    archive_bytes[0] = 255;
    auto run = load_from(archive_bytes, "ONE.KVC", 768);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(loaded, palette);
    // A name that is not there forces the scan through to its end, which must be the end of the
    // bytes read and must give the ordinary report for an unknown name.
    run = load_from(archive_bytes, "NONE.KVC", 768);
    expect_fatal(run, "Invalid resource file");
}

// Freed memory full of directory entries named GHOST.KVC, where the next directory buffer will
// be allocated: entries past the bytes read must not be found there.
void load_after_ghosts() {
    auto* stale = static_cast<uint8_t*>(platform::dos_alloc(archive::directory_buffer_size));
    // Zeroes leave the fields not set below, such as the packed flag and the upper bytes of offset
    // and length, at 0.
    std::memset(stale, 0, archive::directory_buffer_size);
    // The bound keeps the last 22-byte entry wholly inside the buffer. The 10 bytes copied are the
    // nine characters of the name and its terminating zero.
    for (size_t at = 3; at + 22 <= archive::directory_buffer_size; at += 22) {
        std::memcpy(stale + at, "GHOST.KVC", 10);
        // The offset must not be 0, or the entry would count as absent and the test would pass
        // even if stale entries were scanned. With offset 3 and length 1 a ghost that is found
        // loads normally, and the missing fatal report gives it away.
        stale[at + 13] = 3;  // offset 3, length 1, not packed
        stale[at + 17] = 1;
    }
    // Freed before the load, so that the directory buffer of the same size can take this block
    // with the ghosts still in it.
    platform::dos_free(stale);
    load_wanted();
}

TEST(ResourceArchive, EntriesBeyondTheBytesReadAreNotScanned) {
    Bytes archive_bytes = spine_test::build_archive({{"ONE.KVC", palette}});
    // The false count is what brings the ghosts into reach: with the true count of 1 the scan
    // would stop before them whatever was read.
    archive_bytes[0] = 255;
    support::ScratchDirectory directory;
    directory.write("KORVA.001", archive_bytes);
    support::RunOptions options;
    options.config.directory = directory.path();
    wanted = "GHOST.KVC";
    wanted_size = 1;
    expect_fatal(support::run_in_machine(load_after_ghosts, options), "Invalid resource file");
}

// With one byte cut off, the directory is whole and CUT.KVC is found, but its data ends a byte
// early. An empty file already fails at the directory. Both give the read error, not the one for
// an unknown name.
TEST(ResourceArchive, ReadFailures) {
    Bytes truncated = spine_test::build_archive({{"CUT.KVC", palette}});
    truncated.pop_back();
    expect_fatal(load_from(truncated, "CUT.KVC", 768), "Unable to read from resource file");
    expect_fatal(load_from(Bytes{}, "CUT.KVC", 768), "Unable to read from resource file");
}

// The 768-byte entry would fit easily in 40000 bytes; it is the directory buffer, allocated first,
// that does not.
TEST(ResourceArchive, DirectoryBufferThatDoesNotFitIsNotEnoughMemory) {
    const auto run =
        load_from(spine_test::build_archive({{"A.KVC", palette}}), "A.KVC", 768, 40000);
    expect_fatal(run, "Not enough memory");
}

// Unpacks `stored` in a block of `room` bytes followed by guard bytes.
Bytes unpack_input;
size_t unpack_room = 0;
// Goes in as the stored length and comes back as the unpacked length, since unpack_rle uses one
// variable for both.
uint16_t unpacked_length = 0;
bool guard_intact = false;

// Stored bytes and result share the block, as unpack_rle works in place. The 16 bytes of 0xEE
// behind the room show a write past its end; one inside the room goes unnoticed here and shows up
// only in the unpacked bytes.
void unpack_in_block() {
    auto* block =
        static_cast<uint8_t*>(platform::dos_alloc(static_cast<uint32_t>(unpack_room + 16)));
    std::memset(block, 0xEE, unpack_room + 16);
    std::memcpy(block, unpack_input.data(), unpack_input.size());
    unpacked_length = static_cast<uint16_t>(unpack_input.size());
    archive::unpack_rle(block, &unpacked_length);
    loaded.assign(block, block + unpacked_length);
    guard_intact = true;
    for (size_t i = unpack_room; i < unpack_room + 16; ++i) guard_intact &= block[i] == 0xEE;
    platform::dos_free(block);
}

// After the two length bytes, a control byte with the top bit set copies its low seven bits + 1
// bytes, and one without it repeats the next byte value + 1 times. The cases take both ends of
// each range: 0x80 and 0xFF copy 1 and 128 bytes, 0x00 and 0x7F repeat 1 and 128 times.
TEST(ResourceArchive, RunLengthRuns) {
    Bytes literal128{0x80, 0x00, 0xFF};
    // Steps of 3, kept to 8 bits, give 128 different values, so a byte lost or out of place
    // changes the result.
    for (int i = 0; i < 128; ++i) literal128.push_back(static_cast<uint8_t>(i * 3));
    struct Case {
        const char* what;
        Bytes stored;
        Bytes expected;
    };
    // In the malformed cases the length that comes back is what was really produced: a repeat of
    // 128 is cut to the 3 bytes announced, while two streams announcing 10 bytes end after 2
    // because their input runs out.
    const Case cases[] = {
        {"worked example",
         {0x07, 0x00, 0x82, 0x41, 0x42, 0x43, 0x03, 0x5A},
         {0x41, 0x42, 0x43, 0x5A, 0x5A, 0x5A, 0x5A}},
        {"repeat 0x7F", {0x80, 0x00, 0x7F, 0x33}, Bytes(128, 0x33)},
        {"literal 0xFF", literal128, Bytes(literal128.begin() + 3, literal128.end())},
        {"literal 0x80", {0x02, 0x00, 0x80, 0x44, 0x00, 0x55}, {0x44, 0x55}},
        {"repeat 0x00", {0x01, 0x00, 0x00, 0x66}, {0x66}},
        // Malformed: a repeat past the unpacked length, a literal past the stored bytes, a
        // repeat without its value byte.
        {"repeat too long", {0x03, 0x00, 0x7F, 0x11}, {0x11, 0x11, 0x11}},
        {"literal cut short", {0x0A, 0x00, 0x85, 0x01, 0x02}, {0x01, 0x02}},
        {"repeat without value", {0x0A, 0x00, 0x81, 0x01, 0x02, 0x05}, {0x01, 0x02}},
    };
    for (const Case& c : cases) {
        unpack_input = c.stored;
        const auto unpacked = static_cast<size_t>(c.stored[0] | c.stored[1] << 8);
        // The block has to hold the stored bytes first and the unpacked ones afterwards, and
        // either can be longer: 4 stored bytes grow to 128 for the repeat 0x7F, 6 shrink to 2 for
        // the literal 0x80.
        unpack_room = std::max(unpacked, c.stored.size());
        const auto run = support::run_in_machine(unpack_in_block);
        EXPECT_EQ(run.exit_status, 0) << c.what;
        EXPECT_EQ(loaded, c.expected) << c.what;
        EXPECT_TRUE(guard_intact) << c.what;
    }
}

// Each body ends in the fatal report with the message given.
struct FatalCase {
    const char* message;
    void (*body)();
};

TEST(ResourceArchive, EveryFatalMessageEndsWithStatus255) {
    // Static, so that the lambdas can take its address without a capture and still convert to the
    // plain function pointer in FatalCase.
    static uint8_t* nowhere = nullptr;
    const FatalCase cases[] = {
        {"Unable to locate resource file",
         [] { archive::open_resources(archive::mode_archive, "MISSING.001"); }},
        {"Unknown media device", [] { archive::open_resources(2, "KORVA.001"); }},
        {"P001: Unknown media type",
         [] {
             // Set directly because open_resources itself refuses an unknown mode, as the case
             // above shows, and load_resource's own check would not be reached.
             archive::resource_mode = 7;
             archive::load_resource(&nowhere, "A.KVC");
         }},
        {"Unable to open data file",
         [] {
             archive::open_resources(archive::mode_plain_files, "");
             archive::load_resource(&nowhere, "MISSING.KVC");
         }},
        {"Buffer not allocated",
         [] {
             archive::resource_mode = 7;  // tested before the mode
             archive::load_resource_into(nullptr, "A.KVC");
         }},
        {"Unknown media device",
         [] {
             archive::resource_mode = 7;
             // A real block gets past the null test, so the mode is what fails here.
             uint8_t block[4];
             archive::load_resource_into(block, "A.KVC");
         }},
        {"Cannot save to resource file",
         [] {
             archive::open_resources(archive::mode_archive, "KORVA.001");
             archive::save_resource(palette.data(), "NEW.KVC", 768);
         }},
        {"Unknown media device",
         [] {
             archive::resource_mode = 7;
             archive::save_resource(palette.data(), "NEW.KVC", 768);
         }},
    };
    for (const FatalCase& c : cases) {
        support::ScratchDirectory directory;
        directory.write("KORVA.001", spine_test::build_archive({{"A.KVC", palette}}));
        support::RunOptions options;
        options.config.directory = directory.path();
        expect_fatal(support::run_in_machine(c.body, options), c.message);
    }
}

// One run covers the round trip: out of the archive into the caller's block, saved as a plain
// file, then loaded into a new block. The file is also compared on disk, so a save and a load that
// went wrong in matching ways would still be caught.
TEST(ResourceArchive, PlainFilesAndLoadingIntoTheCallersBlock) {
    support::ScratchDirectory directory;
    directory.write("KORVA.001", spine_test::build_archive({{"A.KVC", palette}}));
    support::RunOptions options;
    options.config.directory = directory.path();
    // Static for the lambda, which has no captures and must leave its results where the test can
    // read them after the run.
    static Bytes from_archive;
    static Bytes from_plain;
    const auto run = support::run_in_machine(
        [] {
            static uint8_t block[768];
            archive::open_resources(archive::mode_archive, "KORVA.001");
            archive::load_resource_into(block, "a.kvc");
            from_archive.assign(block, block + 768);
            archive::open_resources(archive::mode_plain_files, "");
            archive::save_resource(block, "SAVED.KVC", 768);
            uint8_t* loaded_block = nullptr;
            archive::load_resource(&loaded_block, "SAVED.KVC");
            from_plain.assign(loaded_block, loaded_block + 768);
        },
        options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(from_archive, palette);
    EXPECT_EQ(from_plain, palette);
    EXPECT_EQ(directory.read("SAVED.KVC"), std::string(palette.begin(), palette.end()));
}

}  // namespace
