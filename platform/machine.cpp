// The machine: power-on, the two clocks, interrupt delivery, the picture at every retrace and the
// sound pulled from the card as time moves on.
//
// Virtual clock: one thread. Time moves only in idle(), which jumps to the next device event (a
// PIT tick or a retrace edge), renders the sound up to it, captures the picture at a retrace
// start and runs the handler of a tick that is due.
//
// Real time: the main flow runs on the caller's thread; one interrupt thread paced by the PIT
// divisor runs the handlers, one at a time under the "interrupts disabled" lock, with now() set
// to the tick's scheduled instant, and renders the sound. The main flow holds that lock too,
// except while it waits and, when a handler is due, at its next port access: a handler runs
// whole between two of the main flow's steps, never in the middle of one, so the main flow sees
// the words a handler writes as one whole tick left them, as on the PC, where the handler
// interrupts the program and returns before it goes on. The retrace follows the steady clock.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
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
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint8_t timer_vector = 8;
constexpr uint8_t keyboard_vector = 9;
constexpr uint8_t timer_irq = 0;
constexpr uint8_t keyboard_irq = 1;
constexpr uint16_t pic_command_port = 0x20;
constexpr uint8_t end_of_interrupt = 0x20;
// Real time: the sound is rendered at every tick, and between ticks only when they are further
// apart than this (the BIOS's 18.2 Hz), so that the show's 70 Hz timer costs one wake-up a tick.
constexpr Clock longest_sound_step = pit_input_hz / 66;

MachineObserver no_observer;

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

MachineState state;

void bios_timer_handler() {
    outp(pic_command_port, end_of_interrupt);
}

}  // namespace

constinit AccessState access_state;
thread_local constinit bool in_handler = false;
thread_local constinit Clock handler_time = 0;

namespace {

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

}  // namespace

Clock real_now() {
    const int64_t ns = steady_ns() - state.start_ns.load(std::memory_order_relaxed);
    return nanoseconds_to_clocks(static_cast<uint64_t>(std::max<int64_t>(ns, 0)));
}

namespace {

SteadyClock::time_point steady_time(Clock time) {
    const int64_t start = state.start_ns.load(std::memory_order_relaxed);
    return SteadyClock::time_point(
        std::chrono::nanoseconds(start + static_cast<int64_t>(clocks_to_nanoseconds(time))));
}

// Handlers never overlap: one runs only when none is running and the controller lets it.
void serve_irq(uint8_t irq, Clock time) {
    const InterruptHandler handler = state.vectors[irq].load();
    if (handler == nullptr || in_handler || !state.pic.may_serve(irq)) return;
    state.pic.begin_service(irq);
    struct Scope {
        explicit Scope(Clock time) {
            in_handler = true;
            handler_time = time;
        }
        ~Scope() { in_handler = false; }
    } scope(time);
    handler();
}

void serve_keyboard(Clock time) {
    if (in_handler || state.vectors[keyboard_irq].load() == nullptr ||
        !state.pic.may_serve(keyboard_irq) || !state.keyboard.load_next()) {
        return;
    }
    serve_irq(keyboard_irq, time);
}

void pull_sound(Clock until) {
    std::vector<int16_t>& sound = state.sound;
    sound.clear();
    if (state.gf1) {
        state.gf1->render_until(until, state.config.audio_rate, sound);
    } else {
        const uint64_t target = rescale(until, pit_input_hz, state.config.audio_rate);
        if (target > state.sound_frames)
            sound.assign(static_cast<size_t>((target - state.sound_frames) * 2), 0);
    }
    const size_t frames = sound.size() / 2;
    state.sound_frames += frames;
    if (frames > 0) state.observer->on_sound(sound.data(), frames);
}

void report_retrace(uint64_t started) {
    if (started <= state.retraces_reported) return;
    state.retraces_reported = started;
    const uint64_t index = started - 1;
    state.vga.capture(state.frame, index, Vga::retrace_start(index));
    state.observer->on_retrace(state.frame);
}

// The sound is handed on at the ticks, before their handler, and at the end: the card renders
// up to every access of its own, so fewer, longer pieces give the same samples for less work.
void idle_virtual() {
    const Clock tick = std::max(state.pit.next_tick(), access_state.virtual_now);
    const Clock next = std::min(tick, Vga::next_edge(access_state.virtual_now));
    access_state.virtual_now = next;
    const uint64_t reported = state.retraces_reported;
    report_retrace(Vga::retraces_started(next));
    // Running ahead the front end still looks at its events, once a retrace.
    if (state.running_ahead && state.retraces_reported != reported) state.observer->on_idle();
    if (tick == next) {
        pull_sound(next);
        state.pit.advance();
        serve_irq(timer_irq, next);
    }
    serve_keyboard(next);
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

void attach_card() {
    if (!state.config.gus_port) return;
    const uint16_t base = *state.config.gus_port;
    state.gf1 =
        Gf1::create(base, state.config.real_time ? Gf1::Threads::several : Gf1::Threads::one);
    attach_ports(base, static_cast<uint16_t>(base + 0x0F), *state.gf1);
    attach_ports(static_cast<uint16_t>(base + 0x100), static_cast<uint16_t>(base + 0x10F),
                 *state.gf1);
}

void power_on(const MachineConfig& config, MachineObserver& observer) {
    state.config = config;
    state.observer = &observer;
    access_state.set(watch_detour, observer.wants_ports());
    state.exiting = false;
    state.waited = false;
    state.main_flow = std::this_thread::get_id();
    access_state.virtual_now = 0;
    state.start_ns = steady_ns();
    state.running_ahead = config.real_time && config.run_ahead;
    state.ahead_wanted = state.running_ahead;
    state.viewer_awaited = false;
    state.hold_wanted = false;
    {
        const std::lock_guard lock(state.keys_mutex);
        state.keys_pressed.clear();
    }
    state.retraces_reported = 0;
    state.sound_frames = 0;
    state.interrupt_served = false;
    state.main_waits_for_handlers = false;
    state.stop_interrupts = false;
    state.largest_lateness = 0;
    std::memset(memory(), 0, memory_size);
    heap_power_on(config.free_memory);
    ports_power_on();
    files_power_on(config.directory);
    console_power_on(config);
    c_library_power_on();
    bios_keyboard_power_on();
    typist_power_on(config);
    hooks_power_on();
    state.pit.power_on();
    state.pic.power_on();
    state.keyboard.power_on();
    state.vga.power_on(config.real_time && !state.running_ahead);
    access_state.set(real_clock_detour, false);
    attach_ports(0x20, 0x21, state.pic);
    attach_ports(0x40, 0x43, state.pit);
    attach_ports(0x60, 0x61, state.keyboard);
    attach_ports(0x3C0, 0x3DF, state.vga);
    attach_card();
    state.vectors[0] = bios_timer_handler;
    state.vectors[1] = bios_keyboard_handler;
    state.running = true;
    if (config.real_time && !state.running_ahead) start_real_clock(0);
}

constexpr std::string_view dos_prompt = "C:\\KORVA>";

// What COMMAND.COM leaves on the screen: the prompt and the command that was typed.
void show_prompt(std::string_view command) {
    if (bios_cursor_column() != 0) bios_teletype('\n');
    for (const char c : dos_prompt) bios_teletype(c);
    for (const char c : command) bios_teletype(c);
}

// The prompt back on the screen for the configured time, less when a key comes in real time.
void hold_final_screen() {
    if (state.config.command.empty() || access_state.has(power_off_detour)) return;
    show_prompt("");
    const Clock until = now() + state.config.final_hold;
    while (now() < until && !access_state.has(power_off_detour)) {
        if (state.config.real_time && (bios_key_waiting() || state.keyboard.pending())) break;
        idle();
    }
}

// Everything that must happen however the run ended.
struct PowerDown {
    ~PowerDown() {
        stop_interrupt_thread();
        files_close_all();
        state.gf1.reset();
        ports_detach_all();
        state.running = false;
        access_state.detours = 0;
        state.observer = &no_observer;
    }
};

}  // namespace

RunResult run_machine(const MachineConfig& config, const Program& program,
                      MachineObserver& observer) {
    power_on(config, observer);
    PowerDown power_down;
    RunResult result;
    if (!config.command.empty()) {
        show_prompt(config.command);
        bios_teletype('\n');
    }
    try {
        if (program.install != nullptr) program.install();
        run_startup_hooks();
        if (program.main != nullptr) program.main();
    } catch (const ProgramExit& exit) {
        result.exit_status = exit.status;
        result.powered_off = exit.powered_off;
    }
    state.exiting = true;
    run_exit_hooks(result.exit_status);
    if (config.program_ended) config.program_ended();
    hold_final_screen();
    stop_interrupt_thread();
    if (!config.real_time || state.running_ahead) pull_sound(access_state.virtual_now);
    result.end_time = now();
    result.largest_tick_lateness = state.largest_lateness;
    return result;
}

void end_if_main_flow() {
    // Only the main flow reads the exit flag: the interrupt thread asks here too.
    if (in_handler || std::this_thread::get_id() != state.main_flow || state.exiting) return;
    throw ProgramExit{0, true};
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

MachineObserver& observer() {
    return *state.observer;
}
Vga& vga() {
    return state.vga;
}
KeyboardController& keyboard() {
    return state.keyboard;
}
bool machine_real_time() {
    return state.config.real_time;
}
bool machine_running() {
    return state.running;
}

void power_off() {
    access_state.set(power_off_detour, true);
}

Clock now() {
    return access_time();
}

void idle() {
    if (!state.running) return;
    check_power();
    state.waited = true;
    if (in_handler) return;
    type_due_keys(now());
    if (!state.config.real_time) {
        idle_virtual();
        return;
    }
    apply_clock_requests();
    if (state.running_ahead) {
        idle_virtual();
    } else {
        idle_real();
    }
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

std::vector<KeyPress> keys_pressed() {
    const std::lock_guard lock(state.keys_mutex);
    return state.keys_pressed;
}

bool waited_since_last_check() {
    const bool waited = state.waited;
    state.waited = false;
    return waited;
}

InterruptHandler get_vector(uint8_t vector) {
    if (vector == timer_vector) return state.vectors[0].load();
    if (vector == keyboard_vector) return state.vectors[1].load();
    return nullptr;
}

void set_vector(uint8_t vector, InterruptHandler handler) {
    if (vector == timer_vector) state.vectors[0] = handler;
    if (vector == keyboard_vector) state.vectors[1] = handler;
}

void press_key(uint8_t scan_code, bool quiet) {
    {
        const std::lock_guard lock(state.keys_mutex);
        state.keys_pressed.push_back({now(), scan_code, quiet});
    }
    state.keyboard.queue_scan_code(scan_code, quiet);
    state.wake_interrupts.notify_all();
}

uint64_t timer_ticks() {
    return state.pit.ticks_since_programmed();
}

}  // namespace platform
