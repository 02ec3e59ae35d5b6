// The part runner: when each script event becomes current and ends, and the frame tick's flag.
#include "framework/part_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hardware/tick_service.h"
#include "tests/support/spine_kit.h"

namespace {

using framework::EventRecord;

// What the frame routine saw at the start of each call.
struct Sample {
    uint16_t part_ticks;
    uint16_t code;
    uint16_t event_ticks;
    // Memberwise equality lets a whole vector of samples be compared with an expected one in a
    // single check.
    bool operator==(const Sample&) const = default;
};

// The frame routine has no parameters or result, so it reports through these vectors. run()
// empties them before each script.
std::vector<Sample> samples;
std::vector<uint16_t> changes;       // codes seen when event_changed was set
std::vector<uint16_t> change_ticks;  // and part_ticks then
const EventRecord* script = nullptr;
bool frame_waits = true;

// Copied from the runner's variables as soon as run_part returns, so the checks made after the
// machine run see the state at the part's end.
struct EndState {
    uint16_t part_ticks;
    uint16_t event_ticks;
    uint16_t part_running;
    const EventRecord* current;
} end_state{};

void sampling_frame() {
    if (framework::event_changed != 0) {
        // The flag is taken down here, in the frame routine, so that each change is recorded once
        // and not again on every later frame.
        framework::event_changed = 0;
        changes.push_back(framework::current_event.load()->code);
        change_ticks.push_back(framework::part_ticks);
    }
    samples.push_back(
        {framework::part_ticks, framework::current_event.load()->code, framework::event_ticks});
    // Without the wait, the routine is called again within the same tick, so several samples can
    // carry the same part_ticks.
    if (frame_waits) framework::wait_frame_tick();
}

void run_script() {
    hardware::timer_install();
    framework::reset_part_runner();
    // The slot gets its period of one tick and its routine before it is enabled. event_clock is
    // what moves the part on, and run_part is entered only once it is running.
    hardware::set_tick_slot(0, 1, framework::event_clock);
    hardware::enable_tick_slot(0);
    framework::wait_frame_tick();  // start in step with the ticks
    // The flag is cleared just before the part starts, so a change left standing from the setup
    // cannot be recorded as the first one.
    framework::event_changed = 0;
    framework::run_part(script, sampling_frame);
    end_state = {framework::part_ticks, framework::event_ticks, framework::part_running,
                 framework::current_event};
}

support::RunRecord run(const EventRecord* events, bool waits) {
    samples.clear();
    changes.clear();
    change_ticks.clear();
    script = events;
    frame_waits = waits;
    return spine_test::run_with_hooks(run_script);
}

TEST(PartRunner, SixtyFourTickEventRunsFromTick1To64AndEndsAt65) {
    // The start record, code 1, is current at tick 0 only. Code 100 takes over at tick 1 and lasts
    // 64 ticks, so its last tick is 64 and the end record is reached at 65.
    static const EventRecord events[] = {{1, 0, 0}, {100, 0, 64}, {2, 0, 0}};
    run(events, true);
    ASSERT_EQ(samples.size(), 65u);
    EXPECT_EQ(samples[0], (Sample{0, 1, 0}));
    for (uint16_t t = 1; t <= 64; ++t) {
        // event_ticks counts from 0 at the event's own first tick, so here it stays one behind
        // part_ticks.
        EXPECT_EQ(samples[t], (Sample{t, 100, static_cast<uint16_t>(t - 1)})) << t;
    }
    EXPECT_EQ(end_state.part_ticks, 65);
    EXPECT_EQ(end_state.event_ticks, 64);  // left as it stood when the end was reached
    EXPECT_EQ(end_state.part_running, 0);
    // The end record does become current, but the frame routine is not called for it: the 65
    // samples cover ticks 0 to 64.
    EXPECT_EQ(end_state.current, &events[2]);
    EXPECT_EQ(changes, (std::vector<uint16_t>{100}));
}

TEST(PartRunner, StartAndEndOnlyReturnsAfterTheFirstTick) {
    // The 500 in the start record does not delay anything: the part still ends at tick 1.
    static const EventRecord events[] = {{1, 0, 500}, {2, 0, 0}};
    run(events, true);
    EXPECT_EQ(samples, (std::vector<Sample>{{0, 1, 0}}));
    EXPECT_EQ(end_state.part_ticks, 1);
    EXPECT_EQ(end_state.current, &events[1]);
}

TEST(PartRunner, EventsBecomeCurrentAfterTheSumOfEarlierDurations) {
    static const EventRecord events[] = {
        {1, 0, 0}, {100, 0, 3}, {101, 0, 2}, {50, 0, 1}, {2, 0, 0}};
    run(events, true);
    std::vector<uint16_t> codes;
    for (const Sample& s : samples) codes.push_back(s.code);
    // One sample per tick: one for the start record, then 3, 2 and 1 for the events, which makes 7
    // and leaves the end at tick 7.
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 100, 100, 100, 101, 101, 50}));
    EXPECT_EQ(changes, (std::vector<uint16_t>{100, 101, 50}));
    EXPECT_EQ(end_state.part_ticks, 7);
}

TEST(PartRunner, ScriptTicksAreThoseAtWhichTheRunnerReachesEachRecord) {
    static constexpr EventRecord events[] = {{1, 0, 0},   {100, 0, 3}, {101, 0, 2},
                                             {100, 0, 4}, {50, 0, 1},  {2, 0, 0}};
    run(events, true);
    EXPECT_EQ(changes, (std::vector<uint16_t>{100, 101, 100, 50}));
    // By the durations the changes fall at ticks 1, 4, 6 and 10, and the end at 11. Code 100
    // occurs twice, and the extra argument 1 asks for its second occurrence, at tick 6.
    EXPECT_EQ(change_ticks,
              (std::vector<uint16_t>{
                  framework::event_tick(events, 100), framework::event_tick(events, 101),
                  framework::event_tick(events, 100, 1), framework::event_tick(events, 50)}));
    EXPECT_EQ(end_state.part_ticks, framework::script_ticks(events));
}

TEST(PartRunner, FrameRoutineThatNeverWaitsStillEndsOnTime) {
    static const EventRecord events[] = {{1, 0, 0}, {100, 0, 10}, {2, 0, 0}};
    const auto record = run(events, false);
    EXPECT_EQ(end_state.part_ticks, 11);
    ASSERT_FALSE(samples.empty());
    // Tick 10 is the last one belonging to the event, so even a routine that is called
    // continuously must not see tick 11.
    EXPECT_EQ(samples.back().part_ticks, 10);
    // The runner marks the script's start and every frame for the recorder.
    size_t begins = 0;
    size_t frames = 0;
    for (const support::Mark& mark : record.marks) {
        // Each comparison adds 1 when it holds and 0 otherwise.
        begins += mark.what == platform::Trace::script_begin;
        frames += mark.what == platform::Trace::frame_drawn;
    }
    EXPECT_EQ(begins, 1u);
    EXPECT_EQ(frames, samples.size());
}

TEST(PartRunner, FrameTickIsAFlagNotACounter) {
    // Static, because the lambda below captures nothing and can reach only variables of static
    // duration.
    static std::vector<uint64_t> returns;
    returns.clear();
    spine_test::run_with_hooks([] {
        hardware::timer_install();
        hardware::set_tick_slot(0, 1, framework::event_clock);
        hardware::enable_tick_slot(0);
        framework::wait_frame_tick();
        // The ticks that pass here raise the same flag again and leave no backlog. A counter would
        // let the second wait below return at once too, giving {0, 0} in place of {0, 1}.
        hardware::tick_delay(3);  // a slow frame: three ticks pass
        const uint64_t start = platform::timer_ticks();
        framework::wait_frame_tick();  // at once
        returns.push_back(platform::timer_ticks() - start);
        framework::wait_frame_tick();  // waits for the next tick
        returns.push_back(platform::timer_ticks() - start);
    });
    EXPECT_EQ(returns, (std::vector<uint64_t>{0, 1}));
}

}  // namespace
