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
Clock programmed_before = 0;    // the instants around the three writes that set the divisor
Clock programmed_after = 0;

void tick_handler() {
    if (tick_times.size() < 1000) tick_times.push_back(platform::now());
    tick_count = static_cast<uint16_t>(tick_count + 1);
    platform::outp(0x20, 0x20);
}

// The PIT's channel 0 at divisor 17045: 70 ticks a second.
void program_seventy_hertz() {
    platform::outp(0x43, 0x36);
    platform::outp(0x40, 0x95);
    platform::outp(0x40, 0x42);
}

void seventy_hertz_for_half_a_second() {
    platform::set_vector(8, tick_handler);
    programmed_before = platform::now();
    program_seventy_hertz();
    programmed_after = platform::now();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        platform::idle();
    }
}

platform::RunResult run_real_time(void (*main)(), platform::MachineObserver& observer) {
    platform::MachineConfig config;
    config.real_time = true;
    config.console_input = std::string();
    config.gus_port.reset();
    return platform::run_machine(config, {nullptr, main}, observer);
}

platform::RunResult run_real_time(void (*main)()) {
    platform::MachineObserver observer;
    return run_real_time(main, observer);
}

TEST(RealTime, TicksComeAtTheDivisorsRateEachAtItsOwnInstant) {
    tick_count = 0;
    tick_times.clear();
    run_real_time(seventy_hertz_for_half_a_second);
    // 70 a second; late ticks are served as soon as the thread runs again.
    EXPECT_GE(tick_count.load(), 30);
    EXPECT_LE(tick_count.load(), 37);
    ASSERT_GE(tick_times.size(), 2u);
    // The first tick is one period after the divisor was written, somewhere between the
    // instants before and after the three writes; the others follow at exactly 17045 clocks.
    EXPECT_GE(tick_times[0], programmed_before + 17045);
    EXPECT_LE(tick_times[0], programmed_after + 17045);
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

// Watches the retraces the machine reports.
class RetraceLog : public platform::MachineObserver {
  public:
    void on_retrace(const platform::VideoFrame& frame) override { indices.push_back(frame.index); }
    std::vector<uint64_t> indices;
};

std::atomic<uint16_t> ticks_left{0};

void seventy_hertz_counting_down() {
    platform::set_vector(8, [] {
        if (ticks_left != 0) ticks_left = static_cast<uint16_t>(ticks_left - 1);
        platform::outp(0x20, 0x20);
    });
    program_seventy_hertz();
}

void thirty_five_retraces_on_the_status_port() {
    seventy_hertz_counting_down();
    for (int i = 0; i < 35; ++i) {
        while ((platform::inp(0x3DA) & 8) != 0) platform::idle();
        while ((platform::inp(0x3DA) & 8) == 0) platform::idle();
    }
}

void thirty_five_ticks_on_a_handler_word() {
    ticks_left = 35;
    seventy_hertz_counting_down();
    while (ticks_left != 0) platform::idle();
}

// Half a second of the 70 Hz timer, waiting on the status port or on a word the handler counts
// down: every retrace comes to the observer once and in order either way, and no more of them
// than the run's real time holds (a loaded machine may take longer to start and stop the run).
TEST(RealTime, EveryRetraceIsReportedWhetherTheWaitIsOnTheStatusPortOrOnAHandler) {
    for (void (*main)() :
         {thirty_five_retraces_on_the_status_port, thirty_five_ticks_on_a_handler_word}) {
        SCOPED_TRACE(main == thirty_five_ticks_on_a_handler_word ? "handler word" : "status port");
        RetraceLog log;
        const auto start = std::chrono::steady_clock::now();
        run_real_time(main, log);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ASSERT_GE(log.indices.size(), 30u);
        EXPECT_LE(static_cast<double>(log.indices.size()), took.count() * 70.086 + 2)
            << took.count() << " s";
        for (size_t i = 1; i < log.indices.size(); ++i) {
            ASSERT_EQ(log.indices[i], log.indices[i - 1] + 1) << i;
        }
    }
}

std::atomic<uint16_t> first_word{0};
std::atomic<uint16_t> second_word{0};
int torn_reads = 0;

void clear_two_words() {
    first_word = 0;
    second_word = 0;
    torn_reads = 0;
}

// A handler that takes its time between its two stores.
void slow_two_word_handler() {
    const auto n = static_cast<uint16_t>(first_word + 1);
    first_word = n;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (std::chrono::steady_clock::now() < until) {
    }
    second_word = n;
    platform::outp(0x20, 0x20);
}

// The main flow works 20 ms at a time between its waits (longer than a tick), reading both
// words over and over.
void busy_main_flow_reading_two_words() {
    platform::set_vector(8, slow_two_word_handler);
    program_seventy_hertz();
    for (int round = 0; round < 25; ++round) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < until) {
            const uint16_t second = second_word;
            if (first_word != second) ++torn_reads;
        }
        platform::idle();
    }
}

// As on the PC, a handler runs whole between two steps of the main flow: the main flow never
// sees one half done, however long the handler takes, and the ticks still come.
TEST(RealTime, TheMainFlowNeverSeesAHandlerHalfDone) {
    clear_two_words();
    run_real_time(busy_main_flow_reading_two_words);
    EXPECT_GE(first_word.load(), 20);
    EXPECT_EQ(torn_reads, 0);
}

// A main flow that works without waiting but talks to the ports (as the loading of samples
// into the sound card does) lets each tick in at an access soon after it is due.
TEST(RealTime, TicksComeDuringWorkThatAccessesThePorts) {
    clear_two_words();
    static uint16_t ticks_while_working = 0;
    const platform::RunResult result = run_real_time([] {
        platform::set_vector(8, slow_two_word_handler);
        program_seventy_hertz();
        const uint16_t before = first_word;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) {
            platform::outp(0x80, 0);
            const uint16_t second = second_word;
            if (first_word != second) ++torn_reads;
        }
        ticks_while_working = static_cast<uint16_t>(first_word - before);
    });
    EXPECT_GE(ticks_while_working, 15);
    EXPECT_EQ(torn_reads, 0);
    EXPECT_LT(result.largest_tick_lateness, platform::pit_input_hz / 20);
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
