// The machine's record and the steps its two clocks share, for machine.cpp and
// real_time_clock.cpp alone.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gf1.h"
#include "platform/interrupt_controller.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/machine_state.h"
#include "platform/timer_chip.h"
#include "platform/vga.h"

namespace platform {

constexpr uint8_t timer_irq = 0;
constexpr uint8_t keyboard_irq = 1;

extern MachineObserver no_observer;

struct MachineState {
    MachineConfig config;
    MachineObserver* observer = &no_observer;
    bool running = false;
    bool exiting = false;
    bool waited = false;
    std::thread::id main_flow;

    TimerChip pit;
    InterruptController pic;
    KeyboardController keyboard;
    Vga vga;
    std::unique_ptr<Gf1> gf1;
    std::array<std::atomic<InterruptHandler>, 2> vectors{};

    // The steady clock's instant of the machine's time 0 (nanoseconds since its epoch): moved
    // on by a held clock and set anew when the machine comes back from running ahead.
    std::atomic<int64_t> start_ns{0};
    // Real time: on the virtual clock for now (running ahead), and what the front end asks.
    bool running_ahead = false;
    std::atomic<bool> ahead_wanted{false};
    // Running ahead is asked for, but the console waits for the viewer's key.
    std::atomic<bool> viewer_awaited{false};
    std::atomic<bool> hold_wanted{false};
    uint64_t retraces_reported = 0;
    std::mutex keys_mutex;
    std::vector<KeyPress> keys_pressed;  // since power-on
    VideoFrame frame;
    std::vector<int16_t> sound;
    uint64_t sound_frames = 0;

    std::mutex interrupts_disabled;
    std::unique_lock<std::mutex> main_flow_runs{interrupts_disabled, std::defer_lock};
    std::mutex wake_mutex;
    std::condition_variable wake_interrupts;
    std::condition_variable wake_main;
    bool interrupt_served = false;
    bool main_waits_for_handlers = false;
    bool stop_interrupts = false;
    std::thread interrupt_thread;
    Clock largest_lateness = 0;

    // A process that ends while the machine runs (a lost display ends it through exit()) first
    // stops the interrupt thread.
    ~MachineState() {
        if (!interrupt_thread.joinable()) return;
        if (main_flow_runs.owns_lock()) main_flow_runs.unlock();
        {
            std::lock_guard lock(wake_mutex);
            stop_interrupts = true;
        }
        wake_interrupts.notify_all();
        interrupt_thread.join();
    }
};

extern MachineState state;

// ---- machine.cpp ----
void serve_irq(uint8_t irq, Clock time);
void serve_keyboard(Clock time);
void pull_sound(Clock until);
void report_retrace(uint64_t started);

// ---- real_time_clock.cpp ----
int64_t steady_ns();
void idle_real();
void stop_interrupt_thread();
void start_real_clock(Clock time);
void apply_clock_requests();

}  // namespace platform
