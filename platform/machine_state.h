// The running machine's internals shared by the platform's own modules (not part of the show's
// or the front ends' interface).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/machine.h"

namespace platform {

class Vga;
class KeyboardController;

// Thrown by dos_exit and by a powered-off machine; run_machine catches it and runs the exit path.
struct ProgramExit {
    int status = 0;
    bool powered_off = false;
};

// What sends a port access the long way round instead of straight to its device at the virtual
// clock's time: bits of AccessState::detours. A plain headless run has none, so each of its
// accesses tests one word.
enum AccessDetour : uint8_t {
    power_off_detour = 1,    // power_off() was asked (any thread, also a signal handler)
    watch_detour = 2,        // the observer's wants_ports(), asked once at power-on
    real_clock_detour = 4,   // running on the real-time clock: the time is the steady clock's
    handler_due_detour = 8,  // real time: the interrupt thread waits for the handlers' lock
};

// The words that every port access reads, kept here so that the port bus reads them inline.
struct AccessState {
    std::atomic<uint8_t> detours{0};
    Clock virtual_now = 0;
    bool has(AccessDetour detour) const {
        return (detours.load(std::memory_order_relaxed) & detour) != 0;
    }
    void set(AccessDetour detour, bool on) {
        if (on) {
            detours.fetch_or(detour, std::memory_order_relaxed);
        } else {
            detours.fetch_and(static_cast<uint8_t>(~detour), std::memory_order_relaxed);
        }
    }
};
extern constinit AccessState access_state;
// True on the thread running an interrupt handler, whose accesses all carry handler_time, the
// instant of its interrupt.
extern thread_local constinit bool in_handler;
extern thread_local constinit Clock handler_time;

Clock real_now();
// The program's end after a power-off, when the caller is the main flow outside the exit path.
void end_if_main_flow();

// Ends the program at once when the machine has been powered off (only on the main flow, and
// not while the exit path runs).
inline void check_power() {
    if (access_state.has(power_off_detour)) end_if_main_flow();
}
// Real time: for as long as it lives, the main flow waits and the handlers may run (the main
// flow holds their lock at all other times). Made on the main flow only.
class MainFlowWaits {
  public:
    MainFlowWaits();
    ~MainFlowWaits();
    MainFlowWaits(const MainFlowWaits&) = delete;
    MainFlowWaits& operator=(const MainFlowWaits&) = delete;

  private:
    bool held_;
};

// Real time: lets the handler that is due run before the main flow goes on.
void let_due_handler_run();
inline void check_due_handler() {
    if (access_state.has(handler_due_detour) && !in_handler) let_due_handler_run();
}

MachineObserver& observer();
inline bool ports_watched() {
    return access_state.has(watch_detour);
}
// now(), inline.
inline Clock access_time() {
    if (in_handler) return handler_time;
    return access_state.has(real_clock_detour) ? real_now() : access_state.virtual_now;
}
Vga& vga();
KeyboardController& keyboard();
bool machine_running();
bool machine_real_time();

// ---- BIOS and DOS console ----
// int 10h, function 0Eh, on page 0 of the text screen; '\n' is a line end (carriage return and
// line feed) and '\t' moves to the next tab stop, as the console writes them.
void bios_teletype(char c);
void bios_cursor_home();
uint8_t bios_cursor_column();

void bios_keyboard_power_on();
// The handler at vector 9 at power-on.
void bios_keyboard_handler();
struct BiosKey {
    uint8_t scan = 0;
    uint8_t ascii = 0;   // 0 for a key that types no character
    bool quiet = false;  // typed from redirected input: not echoed
};
bool bios_key_waiting();
// int 16h, function 00h without the wait: the oldest key of the buffer.
std::optional<BiosKey> bios_take_key();
// The scan codes (make and break, Shift or Alt with the keypad around them) that type a
// character on a US keyboard; none for a NUL.
std::vector<uint8_t> scan_codes_typing(uint8_t c);

// The longest line DOS's buffered input takes; further keys are refused.
constexpr size_t dos_line_length = 127;

// The typist at the keyboard, who types the configured text at a human pace from power-on.
void typist_power_on(const MachineConfig& config);
// Types the keys that are due at `time` (the main flow's idle()).
void type_due_keys(Clock time);
// Whether every key of the text has reached the keyboard and nothing will follow.
bool typist_finished();
// Whether the typist has keys of its own still to type (replayed ones, or the configured text);
// a live source, which the viewer feeds, has none to come.
bool typist_has_keys_to_come();
// The console's buffered input waits for a key.
bool console_waits_for_key();

// Power-on resets of the machine's parts.
void heap_power_on(uint32_t free_memory);
void ports_power_on();
// Every device off the bus; what the run missed stays to be asked.
void ports_detach_all();
void files_power_on(const std::filesystem::path& directory);
void files_close_all();
void console_power_on(const MachineConfig& config);
void console_flush();
void c_library_power_on();
void hooks_power_on();
void run_startup_hooks();
// Runs the exit hooks in falling order of priority; a dos_exit inside one sets the status.
void run_exit_hooks(int& status);

}  // namespace platform
