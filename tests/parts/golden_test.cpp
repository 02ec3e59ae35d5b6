// The pictures of each part at chosen moments, as hashes of what the monitor showed. A change
// of these is a change of what the part draws: update them only on purpose, saying why.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/warp_pool.h"
#include "tests/parts/part_machine.h"

namespace {

// One checkpoint of a part: the tick is counted from the start of its script, and the hash belongs
// to the first picture shown at or after that tick.
struct Moment {
    uint32_t tick;
    uint64_t hash;
};

struct GoldenCase {
    const char* part;
    void (*entry)();
    std::vector<Moment> moments;
};

TEST(Golden, PicturesOfEachPartStayAsTheyWere) {
    const GoldenCase cases[] = {
        {"logo intro",
         parts::logo_intro_run,
         {{30, 0x135838c5ff168ac2},
          {120, 0xd3261422bd704d58},
          {300, 0x94cda3c1a1195004},
          {1950, 0xc00a0f6df7e8d500}}},
        {"flame title",
         parts::flame_title_run,
         {{2, 0x0ce03d81941ab8aa},
          {40, 0x53735864954713e5},
          {200, 0x628b1899e5bea73f},
          {380, 0x342087388c1244c7}}},
        {"sphere",
         parts::sphere_run,
         {{30, 0x375411ec94abd200},
          {300, 0xfef601304f69754a},
          {1100, 0x35c5588c919ecfae},
          {1600, 0x7ce1641b513b9c01}}},
        {"warp pool",
         parts::warp_pool_run,
         {{30, 0xede06d291e49c7c1},
          {700, 0x8df390362894485e},
          {1400, 0x2de4521ff37a9ed3},
          {1480, 0x9a48f44afad6eb14}}},
    };
    for (const GoldenCase& c : cases) {
        // Each part gets a directory and a machine run of its own, so nothing one part leaves
        // behind can reach the next part's pictures.
        support::ScratchDirectory directory;
        parts_test::write_part_files(directory);
        support::RunOptions options;
        options.config.directory = directory.path();
        options.config.gus_port = std::nullopt;
        const auto run = parts_test::run_with_services(c.entry, options);
        // A failed run ends the whole test here, because its hashes would say nothing about the
        // drawing; the parts later in the table are then not run.
        ASSERT_EQ(run.exit_status, 0) << c.part << run.errors;
        for (const Moment& m : c.moments) {
            const uint64_t hash = parts_test::hash_at_part_tick(run, m.tick);
            // A mismatch does not stop the loop, so one run reports every changed moment of the
            // part. The hash is printed in hex, the form the table uses. A run that ended before
            // the tick yields 0 and fails here too.
            EXPECT_EQ(hash, m.hash)
                << c.part << " at tick " << m.tick << ": 0x" << std::hex << hash;
        }
    }
}

}  // namespace
