// The real-time clock: ticks from the interrupt thread at the PIT's rate, each handler seeing its
// tick's scheduled instant, and power_off from another thread ending the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"

namespace {

using platform::Clock;

std::atomic<uint16_t> tick_count{0};
std::vector<Clock> tick_times;  // written by the handler only, read after the run
Clock programmed_at = 0;

void tick_handler() {
    if (tick_times.size() < 1000) tick_times.push_back(platform::now());
    tick_count = static_cast<uint16_t>(tick_count + 1);
    platform::outp(0x20, 0x20);
}

void seventy_hertz_for_half_a_second() {
    platform::set_vector(8, tick_handler);
    programmed_at = platform::now();
    platform::outp(0x43, 0x36);
    platform::outp(0x40, 0x95);
    platform::outp(0x40, 0x42);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        platform::idle();
    }
}

platform::RunResult run_real_time(void (*main)()) {
    platform::MachineConfig config;
    config.real_time = true;
    config.console_input = std::string();
    config.gus_port.reset();
    platform::MachineObserver observer;
    return platform::run_machine(config, {nullptr, main}, observer);
}

TEST(RealTime, TicksComeAtTheDivisorsRateEachAtItsOwnInstant) {
    tick_count = 0;
    tick_times.clear();
    run_real_time(seventy_hertz_for_half_a_second);
    // 70 a second; late ticks are served as soon as the thread runs again.
    EXPECT_GE(tick_count.load(), 30);
    EXPECT_LE(tick_count.load(), 37);
    ASSERT_GE(tick_times.size(), 2u);
    // The first tick is one period after the divisor was written (give or take the instants of
    // the three writes); the others follow at exactly 17045 clocks.
    EXPECT_NEAR(static_cast<double>(tick_times[0] - programmed_at), 17045.0, 1193.0);
    for (size_t i = 1; i < tick_times.size(); ++i) {
        EXPECT_EQ(tick_times[i] - tick_times[i - 1], 17045u) << i;
    }
}

std::atomic<uint16_t> keys_seen{0};
std::vector<uint8_t> key_codes;  // written by the handler only, read after the run

TEST(RealTime, KeysReachTheKeyboardHandlerOnTheInterruptThread) {
    keys_seen = 0;
    key_codes.clear();
    run_real_time([] {
        platform::set_vector(9, [] {
            key_codes.push_back(platform::inp(0x60));
            keys_seen = static_cast<uint16_t>(keys_seen + 1);
            platform::outp(0x20, 0x20);
        });
        for (uint8_t code : {uint8_t{0x1E}, uint8_t{0x9E}}) platform::press_key(code);
        const auto start = std::chrono::steady_clock::now();
        while (keys_seen < 2 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
            platform::idle();
        }
    });
    EXPECT_EQ(key_codes, (std::vector<uint8_t>{0x1E, 0x9E}));
}

TEST(RealTime, PowerOffFromAnotherThreadEndsTheProgramAtItsNextWait) {
    std::thread switch_off([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::power_off();
    });
    const auto start = std::chrono::steady_clock::now();
    const platform::RunResult result = run_real_time([] {
        for (;;) platform::idle();
    });
    switch_off.join();
    EXPECT_TRUE(result.powered_off);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
