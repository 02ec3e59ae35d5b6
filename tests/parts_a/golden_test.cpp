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
#include "tests/parts_a/part_machine.h"

namespace {

// A tick of the part's run and the hash expected of the picture shown then.
struct Moment {
    uint32_t tick;
    uint64_t hash;
};

// The entry is a plain function pointer, so each part runs whole, through the same call its table
// row names.
struct GoldenCase {
    const char* part;
    void (*entry)();
    std::vector<Moment> moments;
};

TEST(Golden, PicturesOfEachPartStayAsTheyWere) {
    const GoldenCase cases[] = {
        {"logo intro",
         parts::logo_intro_run,
         {{30, 0x10c5ad3f38590d58},
          {120, 0xb195a9a02569d980},
          {300, 0xc3c211d868feeb22},
          {1950, 0xe4c06007dadf2192}}},
        {"flame title",
         parts::flame_title_run,
         {{2, 0x8fed60f59ee391aa},
          {40, 0xd7ccc8cc00e3c6b0},
          {200, 0x36c0ed263529c849},
          {380, 0x472dd3f70ffa7e63}}},
        {"sphere",
         parts::sphere_run,
         {{30, 0xba637dce28097297},
          {300, 0xb644cec21ec5f42f},
          {1100, 0x2b06d62cfebd14c0},
          {1600, 0xeee7f8ac3172d19c}}},
        {"warp pool",
         parts::warp_pool_run,
         {{30, 0x10c363a2ed5777da},
          {700, 0x7113c80c5e97a68f},
          {1400, 0xaaf3dce1f144389f},
          {1480, 0x94b07064ae30a8c8}}},
    };
    // Each part gets its own directory, files and machine run, so nothing written for one case
    // reaches the next.
    for (const GoldenCase& c : cases) {
        support::ScratchDirectory directory;
        parts_test::write_part_files(directory);
        support::RunOptions options;
        options.config.directory = directory.path();
        options.config.gus_port = std::nullopt;
        // Reseeding inside the loop starts the std::rand sequence alike for each part, whichever
        // cases ran before it.
        std::srand(1);
        const auto run = parts_test::run_with_services(c.entry, options);
        // A failed run ends the whole test, later parts included, since its hashes would mean
        // nothing.
        ASSERT_EQ(run.exit_status, 0) << c.part << run.errors;
        for (const Moment& m : c.moments) {
            const uint64_t hash = parts_test::hash_at_part_tick(run, m.tick);
            // A mismatch doesn't stop the loop, so one run reports each changed moment. The tick
            // is printed before std::hex takes effect and stays decimal, while the hash appears in
            // the table's own notation.
            EXPECT_EQ(hash, m.hash)
                << c.part << " at tick " << m.tick << ": 0x" << std::hex << hash;
        }
    }
}

}  // namespace
