// The four parts inside the whole show on the built data: each ends at its script's end tick
// after its script began, whatever the sync waits before it took. (Their pictures are pinned by
// the golden test on made-up data: in the show they also follow the music's sync marks and the
// art, which change for reasons of their own.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "framework/main_routine.h"
#include "framework/part_runner.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/warp_pool.h"
#include "tests/parts/part_machine.h"
#include "tests/support/show_data.h"

namespace {

TEST(Show, PartsLastTheirScripts) {
    const std::filesystem::path directory = support::show_data_directory();
    if (directory.empty()) GTEST_SKIP() << "no built data in KORVA_DATA";
    support::RunOptions options = support::whole_show_options(directory);
    options.hash_frames = false;
    const auto run =
        support::run_program({framework::install_hooks, framework::main_routine}, options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const struct {
        const char* part;
        framework::PartNumber number;
        uint64_t end_tick;
    } parts[] = {
        {"logo intro", framework::PartNumber::logo_intro,
         framework::script_ticks(parts::logo_intro_script)},
        {"flame title", framework::PartNumber::flame_title,
         framework::script_ticks(parts::flame_title_script)},
        {"sphere", framework::PartNumber::sphere, framework::script_ticks(parts::sphere_script)},
        {"warp pool", framework::PartNumber::warp_pool,
         framework::script_ticks(parts::warp_pool_script)},
    };
    for (const auto& p : parts) {
        const uint64_t length =
            parts_test::part_length_in_ticks(run, static_cast<uint32_t>(p.number));
        EXPECT_GE(length, p.end_tick) << p.part;
        EXPECT_LE(length, p.end_tick + 3) << p.part;  // the frame in progress and the release
    }
}

}  // namespace
