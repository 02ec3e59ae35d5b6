// The tick service: the timer's rate, slot rates and order, enabling, clearing and the exit hook.
#include "hardware/tick_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/keyboard.h"
#include "tests/support/spine_kit.h"

namespace {

using hardware::disable_tick_slot;
using hardware::enable_tick_slot;
using hardware::set_tick_slot;
using hardware::tick_delay;

// What the callbacks saw: ticks counted by a rate-1 slot, and calls in order.
uint32_t ticks_seen = 0;
std::string call_order;
std::vector<uint32_t> slow_calls;  // ticks at which the slow slot was called

void count_tick() {
    // Counted before slot 1 runs in the same tick, so note_slow_call records the number of the
    // current tick, starting from 1.
    ++ticks_seen;
    call_order += '0';
}
void note_slow_call() {
    slow_calls.push_back(ticks_seen);
    call_order += '1';
}

// The log is global and outlives a test, so each test that reads it starts here.
void reset_log() {
    ticks_seen = 0;
    call_order.clear();
    slow_calls.clear();
}

TEST(TickService, InstallProgramsSeventyHertzAndExitHookRestoresDivisor65535) {
    const auto run = spine_test::run_with_hooks([] {
        hardware::timer_install();
        tick_delay(2);
    });
    const std::vector<uint16_t> control{0x36, 0x36};
    // Each divisor goes out low byte first: 0x4295 is 17045, and the timer's 1193182 Hz divided by
    // that is about 70 Hz. The second pair, 65535, comes from the exit hook, as does the second
    // 0x36.
    const std::vector<uint16_t> divisor{0x95, 0x42, 0xFF, 0xFF};
    EXPECT_EQ(spine_test::writes_to(run, 0x43), control);
    EXPECT_EQ(spine_test::writes_to(run, 0x40), divisor);
}

TEST(TickService, RatesOneAndThreeAndSlotOrder) {
    reset_log();
    spine_test::run_with_hooks([] {
        hardware::timer_install();
        // Slot 1 is set and enabled before slot 0, so the expected order can come only from the
        // slot numbers, not from the order of these calls.
        set_tick_slot(1, 3, note_slow_call);
        set_tick_slot(0, 1, count_tick);
        enable_tick_slot(1);
        enable_tick_slot(0);
        tick_delay(8);
    });
    EXPECT_EQ(ticks_seen, 8u);
    EXPECT_EQ(slow_calls, (std::vector<uint32_t>{1, 4, 7}));
    // Tick by tick: 01, 0, 0, 01, 0, 0, 01, 0. The slow slot is called on its first tick and then
    // on every third.
    EXPECT_EQ(call_order, "01000100010");
}

TEST(TickService, ReEnablingResumesTheCountdown) {
    reset_log();
    spine_test::run_with_hooks([] {
        hardware::timer_install();
        set_tick_slot(0, 1, count_tick);
        set_tick_slot(1, 4, note_slow_call);
        enable_tick_slot(0);
        enable_tick_slot(1);
        tick_delay(2);  // called at tick 1, countdown now 3
        disable_tick_slot(1);
        tick_delay(5);
        enable_tick_slot(1);
        // Slot 0 kept counting through the pause, so these are ticks 8 to 11, enough to tell a
        // resumed countdown from either kind of fresh one.
        tick_delay(4);
    });
    // Resumed with 3 ticks left: called at tick 10; a fresh countdown of 1 or 4 gives 8 or 11.
    EXPECT_EQ(slow_calls, (std::vector<uint32_t>{1, 10}));
}

TEST(TickService, SetSlotLeavesItDisabled) {
    reset_log();
    spine_test::run_with_hooks([] {
        hardware::timer_install();
        set_tick_slot(0, 1, count_tick);
        tick_delay(3);
    });
    EXPECT_EQ(ticks_seen, 0u);
}

TEST(TickService, AfterClearNothingIsCalledButTicksAreAcknowledged) {
    reset_log();
    const auto run = spine_test::run_with_hooks([] {
        hardware::timer_install();
        set_tick_slot(0, 1, count_tick);
        enable_tick_slot(0);
        tick_delay(3);
        hardware::timer_clear();
        // The delay still has to end with the slots cleared, so it can't depend on a slot being
        // called.
        tick_delay(10);
    });
    EXPECT_EQ(ticks_seen, 3u);
    size_t acknowledged = 0;
    for (const uint16_t value : spine_test::writes_to(run, 0x20)) acknowledged += value == 0x20;
    // 3 ticks before the clear and 10 after it; other acknowledgements may add to the count, so
    // this is a lower bound.
    EXPECT_GE(acknowledged, 13u);
}

// Seen by an exit hook that runs after the tick service's own.
platform::InterruptHandler vector8_at_start = nullptr;
platform::InterruptHandler vector9_at_start = nullptr;
bool vectors_restored = false;

void remember_vectors() {
    vector8_at_start = platform::get_vector(8);
    vector9_at_start = platform::get_vector(9);
}
void check_vectors() {
    vectors_restored =
        platform::get_vector(8) == vector8_at_start && platform::get_vector(9) == vector9_at_start;
}
void install_vector_checks() {
    // The vectors must be remembered before the body installs its handlers, or there would be
    // nothing original to compare with at exit.
    platform::add_startup_hook(remember_vectors, 40);
    platform::add_exit_hook(check_vectors, 40);
}

TEST(TickService, ExitHookPutsBackBothVectors) {
    struct Case {
        const char* name;
        void (*body)();
    };
    const Case cases[] = {
        {"handlers installed",
         [] {
             hardware::timer_install();
             hardware::install_keyboard();
             tick_delay(2);
         }},
        {"nothing installed", [] {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a check that never ran can't pass on the result of the
        // case before.
        vectors_restored = false;
        const auto run = spine_test::run_with_hooks(c.body, {}, install_vector_checks);
        EXPECT_TRUE(vectors_restored) << c.name;
        // Guards the comparison itself: had tick_isr been in place when the vectors were
        // remembered, finding it there again at exit would look like a restore.
        EXPECT_NE(vector8_at_start, hardware::tick_isr) << c.name;
        const std::vector<uint16_t> divisor = spine_test::writes_to(run, 0x40);
        ASSERT_GE(divisor.size(), 2u) << c.name;
        // Only the last two writes count, as an installed timer has written its own divisor
        // earlier. With nothing installed the exit hook still has to write 65535.
        EXPECT_EQ(divisor[divisor.size() - 2], 0xFF) << c.name;
        EXPECT_EQ(divisor.back(), 0xFF) << c.name;
    }
}

}  // namespace
