// The four parts inside the whole show on the built data: each ends at its script's end tick
// after its script began, and shows the pictures it showed when these hashes were taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "framework/main_routine.h"
#include "tests/parts_a/part_machine.h"

namespace {

struct PartInShow {
    const char* part;
    uint32_t number;
    uint64_t length;                                      // the script's end tick
    std::vector<std::pair<uint32_t, uint64_t>> pictures;  // part tick, hash
};

TEST(Show, PartsLastTheirScriptsAndShowTheirPictures) {
    const char* data = std::getenv("KORVA_DATA");
    const std::filesystem::path directory = data != nullptr ? data : "";
    if (directory.empty() || !std::filesystem::exists(directory / "KORVA.001")) {
        GTEST_SKIP() << "no built data in KORVA_DATA";
    }
    support::RunOptions options;
    options.config.directory = directory;
    options.config.console_input = "2\n";
    std::srand(1);  // the state the C library starts a program with; the show never seeds it
    const auto run =
        support::run_program({framework::install_hooks, framework::main_routine}, options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const PartInShow parts[] = {
        {"logo intro",
         1,
         1985,
         {{30, 0x846ba5f56e1faa17},
          {120, 0xd435881abec9a3a9},
          {300, 0x993f645560b46dd8},
          {1950, 0x1d1f0ac015a037a2}}},
        {"flame title",
         2,
         417,
         {{2, 0xcbeb4b5770de51f4},
          {40, 0x23e3baf4add27bdd},
          {200, 0x22fdcf1f6fdfc977},
          {380, 0xcbb5fbb1c1f0a8cf}}},
        {"sphere",
         3,
         1985,
         {{30, 0xba637dce28097297},
          {300, 0xb644cec21ec5f42f},
          {1100, 0x2b06d62cfebd14c0},
          {1600, 0xeee7f8ac3172d19c}}},
        {"warp pool",
         5,
         1517,
         {{30, 0x35665347d43591f4},
          {700, 0xc7ca278be81679dc},
          {1400, 0x986239d8adbf8e7c},
          {1480, 0x58dbdc5bbcc5b4aa}}},
    };
    for (const PartInShow& p : parts) {
        const uint64_t length = parts_test::part_length_in_ticks(run, p.number);
        EXPECT_GE(length, p.length) << p.part;
        EXPECT_LE(length, p.length + 3) << p.part;  // the frame in progress and the release
        for (const auto& [tick, hash] : p.pictures) {
            const uint64_t shown = parts_test::hash_at_part_tick(run, tick, p.number);
            EXPECT_EQ(shown, hash) << p.part << " at tick " << tick << ": 0x" << std::hex << shown;
        }
    }
}

}  // namespace
