// A picture whose header does not describe its bytes is a damaged archive: the parts would
// draw and sample far outside the block, so the load ends in the fatal report instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/resource_archive.h"
#include "tests/framework/archive_builder.h"
#include "tests/framework/spine_kit.h"
#include "tests/support/scratch_directory.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string wanted;

void load_wanted() {
    archive::open_resources(archive::mode_archive, "KORVA.001");
    uint8_t* block = nullptr;
    archive::load_resource(&block, wanted.c_str());
    platform::dos_free(block);
}

support::RunRecord load(const Bytes& stored, uint8_t packed, const std::string& name) {
    support::ScratchDirectory directory;
    directory.write("KORVA.001", spine_test::build_archive({{name, stored, packed}}));
    support::RunOptions options;
    options.config.directory = directory.path();
    wanted = name;
    return support::run_in_machine(load_wanted, options);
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

TEST(PictureCheck, HeadersMustDescribeTheirBytes) {
    // 2 x 3 picture packed: unpacked length 10, one literal run of the header, a repeat of 6.
    const Bytes packed_ok = {10, 0, 0x83, 2, 0, 3, 0, 5, 9};
    const Bytes packed_big = {10, 0, 0x83, 0x7F, 0x7F, 0x7F, 0x7F, 5, 9};
    const std::vector<PictureCase> cases = {
        {"2 x 3 with 6 pixels", picture(2, 3, 6), 0, "A.KVG", true},
        {"lower-case name, 1 x 1", picture(1, 1, 1), 0, "b.kvg", true},
        {"packed 2 x 3", packed_ok, 1, "C.KVG", true},
        {"one pixel short", picture(2, 3, 5), 0, "D.KVG", false},
        {"one pixel over", picture(2, 3, 7), 0, "E.KVG", false},
        {"height 0", picture(0, 3, 0), 0, "F.KVG", false},
        {"shorter than a header", Bytes{1, 0}, 0, "G.KVG", false},
        {"packed with a huge header", packed_big, 1, "H.KVG", false},
        {"not a picture: any bytes load", Bytes{0x7F, 0x7F, 0x7F, 0x7F, 1}, 0, "I.KVC", true},
    };
    for (const auto& c : cases) {
        const support::RunRecord run = load(c.stored, c.packed, c.name);
        if (c.loads) {
            EXPECT_EQ(run.exit_status, 0) << c.what << "\n" << run.console;
        } else {
            EXPECT_EQ(run.exit_status, 255) << c.what;
            EXPECT_EQ(run.console.rfind("Invalid resource file\n\n", 0), 0u) << c.what << "\n"
                                                                             << run.console;
        }
    }
}

}  // namespace
