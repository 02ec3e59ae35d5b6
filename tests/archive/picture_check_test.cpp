// A picture whose header claims more pixels than came with it is a damaged archive: the parts
// would draw and sample past the block's end, so the load ends in the fatal report instead.
// Bytes after the pixels are harmless and load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/resource_archive.h"
#include "tests/support/archive_builder.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/spine_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string wanted;
bool plain_files = false;

// The four ways to load: from the archive or a plain file, into a new block or the caller's.
void load_wanted() {
    plain_files ? archive::open_resources(archive::mode_plain_files, "")
                : archive::open_resources(archive::mode_archive, "KORVA.001");
    uint8_t* block = nullptr;
    archive::load_resource(&block, wanted.c_str());
    platform::dos_free(block);
}

void load_wanted_into() {
    static uint8_t block[256];
    plain_files ? archive::open_resources(archive::mode_plain_files, "")
                : archive::open_resources(archive::mode_archive, "KORVA.001");
    archive::load_resource_into(block, wanted.c_str());
}

support::RunRecord load(const Bytes& stored, uint8_t packed, const std::string& name,
                        bool from_plain_file, void (*loader)()) {
    support::ScratchDirectory directory;
    directory.write("KORVA.001", spine_test::build_archive({{name, stored, packed}}));
    directory.write(name, stored);
    support::RunOptions options;
    options.config.directory = directory.path();
    wanted = name;
    plain_files = from_plain_file;
    return support::run_in_machine(loader, options);
}

// A height x width picture header followed by `pixels` bytes.
Bytes picture(uint16_t height, uint16_t width, size_t pixels) {
    Bytes bytes = {static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                   static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8)};
    bytes.resize(4 + pixels, 7);
    return bytes;
}

struct PictureCase {
    const char* what;
    Bytes stored;
    uint8_t packed;
    const char* name;
    bool loads;
};

TEST(PictureCheck, HeadersMayNotClaimMoreThanTheirBytes) {
    // 2 x 3 picture packed: unpacked length 10, one literal run of the header, a repeat of 6.
    const Bytes packed_ok = {10, 0, 0x83, 2, 0, 3, 0, 5, 9};
    // The same with two more pixels of 9: 12 bytes unpacked.
    const Bytes packed_over = {12, 0, 0x83, 2, 0, 3, 0, 7, 9};
    const Bytes packed_big = {10, 0, 0x83, 0x7F, 0x7F, 0x7F, 0x7F, 5, 9};
    const std::vector<PictureCase> cases = {
        {"2 x 3 with 6 pixels", picture(2, 3, 6), 0, "A.KVG", true},
        {"lower-case name, 1 x 1", picture(1, 1, 1), 0, "b.kvg", true},
        {"packed 2 x 3", packed_ok, 1, "C.KVG", true},
        {"one pixel short", picture(2, 3, 5), 0, "D.KVG", false},
        {"one byte over", picture(2, 3, 7), 0, "E.KVG", true},
        {"200 bytes over", picture(2, 3, 206), 0, "E2.KVG", true},
        {"packed, two bytes over", packed_over, 1, "E3.KVG", true},
        {"height 0", picture(0, 3, 0), 0, "F.KVG", false},
        {"width 0 with bytes to spare", picture(3, 0, 9), 0, "F2.KVG", false},
        {"shorter than a header", Bytes{1, 0}, 0, "G.KVG", false},
        {"packed with a huge header", packed_big, 1, "H.KVG", false},
        {"not a picture: any bytes load", Bytes{0x7F, 0x7F, 0x7F, 0x7F, 1}, 0, "I.KVC", true},
    };
    struct Way {
        const char* what;
        bool plain;
        void (*loader)();
    };
    const Way ways[] = {{"archive, new block", false, load_wanted},
                        {"archive, caller's block", false, load_wanted_into},
                        {"plain file, new block", true, load_wanted},
                        {"plain file, caller's block", true, load_wanted_into}};
    for (const Way& way : ways) {
        for (const auto& c : cases) {
            // A plain file is never unpacked: only the stored pictures apply.
            if (way.plain && c.packed == 1) continue;
            const std::string what = std::string(way.what) + ": " + c.what;
            const support::RunRecord run = load(c.stored, c.packed, c.name, way.plain, way.loader);
            if (c.loads) {
                EXPECT_EQ(run.exit_status, 0) << what << "\n" << run.console;
            } else {
                EXPECT_EQ(run.exit_status, 255) << what;
                EXPECT_EQ(run.console.rfind("Invalid resource file\n\n", 0), 0u) << what << "\n"
                                                                                 << run.console;
            }
        }
    }
}

}  // namespace
