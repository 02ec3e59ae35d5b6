// The machine on the real-time clock.
//
// Real time: the main flow runs on the caller's thread; one interrupt thread paced by the PIT
// divisor runs the handlers, one at a time under the "interrupts disabled" lock, with now() set
// to the tick's scheduled instant, and renders the sound. The main flow holds that lock too,
// except while it waits and, when a handler is due, at its next port access: a handler runs
// whole between two of the main flow's steps, never in the middle of one, so the main flow sees
// the words a handler writes as one whole tick left them, as on the PC, where the handler
// interrupts the program and returns before it goes on. The retrace follows the steady clock.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/machine_record.h"

namespace platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Real time: the sound is rendered at every tick, and between ticks only when they are further
// apart than this (the BIOS's 18.2 Hz), so that the show's 70 Hz timer costs one wake-up a tick.
constexpr Clock longest_sound_step = pit_input_hz / 66;

SteadyClock::time_point steady_time(Clock time) {
    const int64_t start = state.start_ns.load(std::memory_order_relaxed);
    return SteadyClock::time_point(
        std::chrono::nanoseconds(start + static_cast<int64_t>(clocks_to_nanoseconds(time))));
}

void notify_main() {
    bool waiting = false;
    {
        std::lock_guard lock(state.wake_mutex);
        state.interrupt_served = true;
        waiting = state.main_waits_for_handlers;
    }
    if (waiting) state.wake_main.notify_one();
}

// The interrupt thread's way to the handlers' lock: a main flow that is busy lets go of it at
// its next port access.
std::unique_lock<std::mutex> take_handlers_lock() {
    access_state.set(handler_due_detour, true);
    std::unique_lock lock(state.interrupts_disabled);
    access_state.set(handler_due_detour, false);
    return lock;
}

void run_interrupts() {
    for (;;) {
        const Clock tick = state.pit.next_tick();
        const Clock time = real_now();
        if (time >= tick) {
            {
                const auto interrupts = take_handlers_lock();
                pull_sound(tick);
                state.largest_lateness = std::max(state.largest_lateness, time - tick);
                state.pit.advance();
                serve_irq(timer_irq, tick);
                serve_keyboard(tick);
            }
            notify_main();
            continue;
        }
        bool served_keyboard = false;
        {
            const auto interrupts = take_handlers_lock();
            pull_sound(time);
            if (state.keyboard.pending()) {
                serve_keyboard(time);
                served_keyboard = true;
            }
        }
        if (served_keyboard) notify_main();
        std::unique_lock lock(state.wake_mutex);
        state.wake_interrupts.wait_until(
            lock, steady_time(std::min(tick, time + longest_sound_step)),
            [] { return state.stop_interrupts || state.keyboard.pending(); });
        if (state.stop_interrupts) return;
    }
}

// The machine goes on from the present instant on the virtual clock, on the main flow alone.
void stop_real_clock() {
    const Clock time = real_now();
    stop_interrupt_thread();
    access_state.virtual_now = std::max(time, access_state.virtual_now);
    access_state.set(real_clock_detour, false);
    state.vga.set_real_time(false);
}

// The clock stands still while the main flow keeps the handlers' lock: the interrupt thread
// waits for it, so no tick, no sound and no retrace comes. The front end is called on to look
// at its events meanwhile. Afterwards time goes on from where it stood.
void keep_clock_still() {
    const Clock held_at = real_now();
    constexpr auto poll = std::chrono::milliseconds(10);
    while (state.hold_wanted && !access_state.has(power_off_detour)) {
        state.observer->on_idle();
        std::this_thread::sleep_for(poll);
    }
    state.start_ns = steady_ns() - static_cast<int64_t>(clocks_to_nanoseconds(held_at));
}

}  // namespace

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

Clock real_now() {
    const int64_t ns = steady_ns() - state.start_ns.load(std::memory_order_relaxed);
    return nanoseconds_to_clocks(static_cast<uint64_t>(std::max<int64_t>(ns, 0)));
}

// Every wait of the show is for a retrace edge or for a word that a handler sets. A wait that
// reads the status port sleeps to the next edge, and the handlers leave it alone. Any other wait
// sleeps until a handler has run, at most to the second retrace start from now: the handlers
// leave the picture alone, so a retrace that starts meanwhile is captured on waking and shows
// what it showed at its start.
void idle_real() {
    const MainFlowWaits wait;
    state.observer->on_idle();
    const Clock time = real_now();
    report_retrace(Vga::retraces_started(time));
    std::unique_lock lock(state.wake_mutex);
    if (state.vga.take_status_read()) {
        state.wake_main.wait_until(lock, steady_time(Vga::next_edge(time)));
    } else {
        state.main_waits_for_handlers = true;
        const Clock second_start = Vga::retrace_start(Vga::retraces_started(time) + 1);
        state.wake_main.wait_until(lock, steady_time(second_start),
                                   [] { return state.interrupt_served; });
        state.main_waits_for_handlers = false;
    }
    state.interrupt_served = false;
    lock.unlock();
    // The retraces slept through all showed the same picture: each is reported, none missed.
    const uint64_t started = Vga::retraces_started(real_now());
    for (uint64_t retrace = state.retraces_reported + 1; retrace <= started; ++retrace) {
        report_retrace(retrace);
    }
}

void stop_interrupt_thread() {
    if (!state.interrupt_thread.joinable()) return;
    if (state.main_flow_runs.owns_lock()) state.main_flow_runs.unlock();
    {
        std::lock_guard lock(state.wake_mutex);
        state.stop_interrupts = true;
    }
    state.wake_interrupts.notify_all();
    state.interrupt_thread.join();
}

// From `time` on, the machine's time is the steady clock's, and the interrupt thread serves
// the ticks. The main flow holds the handlers' lock from here on.
void start_real_clock(Clock time) {
    state.start_ns = steady_ns() - static_cast<int64_t>(clocks_to_nanoseconds(time));
    state.vga.set_real_time(true);
    access_state.set(real_clock_detour, true);
    state.stop_interrupts = false;
    state.main_flow_runs.lock();
    state.interrupt_thread = std::thread(run_interrupts);
}

// What the front end asked of the clock takes effect here, on the main flow between two steps.
void apply_clock_requests() {
    // Running ahead cannot type what only the viewer can: the screen that waits for it is shown.
    const bool awaited =
        state.ahead_wanted && console_waits_for_key() && !typist_has_keys_to_come();
    state.viewer_awaited = awaited;
    const bool ahead = state.ahead_wanted && !awaited;
    if (ahead != state.running_ahead) {
        state.running_ahead = ahead;
        if (ahead) {
            stop_real_clock();
        } else {
            start_real_clock(access_state.virtual_now);
        }
    }
    if (!state.running_ahead && state.hold_wanted) keep_clock_still();
}

MainFlowWaits::MainFlowWaits() : held_(state.main_flow_runs.owns_lock()) {
    if (held_) state.main_flow_runs.unlock();
}

MainFlowWaits::~MainFlowWaits() {
    if (held_) state.main_flow_runs.lock();
}

void let_due_handler_run() {
    if (std::this_thread::get_id() != state.main_flow) return;
    const MainFlowWaits wait;
    // Until the interrupt thread holds the lock; taking it back then waits for its handler.
    while (access_state.has(handler_due_detour)) std::this_thread::yield();
}

void set_run_ahead(bool on) {
    state.ahead_wanted = on;
}

void set_clock_held(bool held) {
    state.hold_wanted = held;
}

bool running_ahead() {
    return state.config.real_time && state.ahead_wanted && !state.viewer_awaited;
}

}  // namespace platform
