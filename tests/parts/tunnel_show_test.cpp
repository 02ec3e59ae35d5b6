// The tunnel inside the whole show on the built data: it ends at its script's end tick after its
// script began and shows the pictures it showed when these hashes were taken (looked at then:
// the straight flight, the twist, the bio square sinking away, the fade).
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "framework/main_routine.h"
#include "hardware/tick_service.h"
#include "tests/support/machine_run.h"
#include "tests/support/show_data.h"

namespace {

constexpr auto tunnel_part = static_cast<uint32_t>(framework::PartNumber::tunnel);
constexpr platform::Clock clocks_per_tick = hardware::timer_divisor_70hz;

// The script's start: the first script mark after the part's begin mark.
const support::Mark* script_start(const support::RunRecord& run) {
    bool in_part = false;
    for (const support::Mark& mark : run.marks) {
        if (mark.what == platform::Trace::part_begin) in_part = mark.value == tunnel_part;
        if (in_part && mark.what == platform::Trace::script_begin) return &mark;
    }
    return nullptr;
}

uint64_t part_end_tick(const support::RunRecord& run) {
    for (const support::Mark& mark : run.marks) {
        if (mark.what == platform::Trace::part_end && mark.value == tunnel_part) return mark.tick;
    }
    return 0;
}

// The hash of the first retrace at or after the given tick of the script.
uint64_t hash_at(const support::RunRecord& run, const support::Mark& start, uint64_t tick) {
    const platform::Clock time = start.time + tick * clocks_per_tick;
    for (const support::FrameHash& frame : run.hashes) {
        if (frame.time >= time) return frame.hash;
    }
    return 0;
}

TEST(TunnelShow, LastsItsScriptAndShowsItsPictures) {
    const std::filesystem::path directory = support::show_data_directory();
    if (directory.empty()) GTEST_SKIP() << "no built data in KORVA_DATA";
    support::RunOptions options = support::whole_show_options(directory);
    const auto run =
        support::run_program({framework::install_hooks, framework::main_routine}, options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const support::Mark* start = script_start(run);
    ASSERT_NE(start, nullptr);
    const uint64_t length = part_end_tick(run) - start->tick;
    EXPECT_GE(length, 1010u);
    EXPECT_LE(length, 1013u);  // the frame in progress and the release
    const std::pair<uint64_t, uint64_t> pictures[] = {
        {30, 0x2ea1d69952cb262b},  {200, 0x3458eadd27798c33},  {600, 0x4c6de3ca4245f60f},
        {930, 0xe3b8aaa328394a84}, {1000, 0xd2539acaf0ad9e89},
    };
    for (const auto& [tick, hash] : pictures) {
        const uint64_t shown = hash_at(run, *start, tick);
        EXPECT_EQ(shown, hash) << "at tick " << tick << ": 0x" << std::hex << shown;
    }
}

}  // namespace
