// The timeline the recorder writes from the show's trace marks, on a small program.
#include <gtest/gtest.h>

#include "framework/main_routine.h"
#include "host/recorder.h"
#include "platform/pc.h"
#include "tests/support/scratch_directory.h"

namespace {

void ticks(int n) {
    const uint64_t until = platform::timer_ticks() + static_cast<uint64_t>(n);
    while (platform::timer_ticks() < until) platform::idle();
}

// A part as the show runs one: loading with two sync waits (the second finds its mark), the
// script with three frames, a peak of two blocks on the heap; then the ending without script.
constexpr auto intro = static_cast<uint32_t>(framework::PartNumber::logo_intro);
constexpr auto ending = static_cast<uint32_t>(framework::PartNumber::ending);

void two_parts() {
    platform::outp(0x43, 0x36);
    platform::outp(0x40, 0x95);
    platform::outp(0x40, 0x42);
    ticks(2);
    platform::trace(platform::Trace::part_begin, intro);
    void* picture = platform::dos_alloc(64000);
    platform::trace(platform::Trace::sync_wait_begin);
    ticks(5);
    platform::trace(platform::Trace::sync_wait_end, 0);
    platform::trace(platform::Trace::sync_wait_begin);
    platform::trace(platform::Trace::sync_wait_end, 1);
    ticks(1);
    platform::trace(platform::Trace::script_begin);
    void* buffer = platform::dos_alloc(1000);
    for (int i = 0; i < 3; ++i) {
        ticks(1);
        platform::trace(platform::Trace::frame_drawn);
    }
    platform::dos_free(buffer);
    platform::dos_free(picture);
    platform::trace(platform::Trace::part_end, intro);
    ticks(4);
    platform::trace(platform::Trace::part_begin, ending);
    void* roll = platform::dos_alloc(16);
    ticks(2);
    platform::trace(platform::Trace::frame_drawn);
    platform::dos_free(roll);
    platform::trace(platform::Trace::part_end, ending);
}

TEST(Timeline, RowsFollowTheMarksInTicksOfTheTimer) {
    support::ScratchDirectory dir;
    host::Options options;
    options.headless = true;
    options.timeline = (dir.path() / "timeline").string();
    {
        host::Recorder recorder(options);
        ASSERT_TRUE(recorder.open_outputs());
        platform::MachineConfig config;
        config.console_input = std::string();
        platform::run_machine(config, {nullptr, two_parts}, recorder);
        EXPECT_TRUE(recorder.close_outputs());
    }
    EXPECT_EQ(dir.read("timeline"),
              "part\tstart\twait\tearly\tend\tframes\tpeak_heap\n"
              "intro\t8\t5\t1\t11\t3\t65008\n"
              "ending\t15\t0\t0\t17\t1\t16\n");
}

}  // namespace
