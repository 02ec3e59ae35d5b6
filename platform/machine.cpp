// The machine: power-on, the two clocks, interrupt delivery, the picture at every retrace and the
// sound pulled from the card as time moves on. The real-time clock is in real_time_clock.cpp.
//
// Virtual clock: one thread. Time moves only in idle(), which jumps to the next device event (a
// PIT tick or a retrace edge), renders the sound up to it, captures the picture at a retrace
// start and runs the handler of a tick that is due.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/machine_record.h"

namespace platform {
namespace {

constexpr uint8_t timer_vector = 8;
constexpr uint8_t keyboard_vector = 9;

void bios_timer_handler() {
    outp(pic_command_port, end_of_interrupt);
}

}  // namespace

MachineObserver no_observer;
MachineState state;

constinit AccessState access_state;
thread_local constinit bool in_handler = false;
thread_local constinit Clock handler_time = 0;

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

namespace {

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
