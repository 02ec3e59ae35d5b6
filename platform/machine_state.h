// The running machine's internals shared by the platform's own modules (not part of the show's
// or the front ends' interface).
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/machine.h"

namespace platform {

class Vga;

// Thrown by dos_exit and by a powered-off machine; run_machine catches it and runs the exit path.
struct ProgramExit {
    int status = 0;
    bool powered_off = false;
};

// Ends the program at once when the machine has been powered off (only on the main flow, and
// not while the exit path runs).
void check_power();
MachineObserver& observer();
// The observer's wants_ports(), asked once at power-on.
bool ports_watched();
Vga& vga();
bool machine_running();

// Power-on resets of the machine's parts.
void heap_power_on(uint32_t free_memory);
void ports_power_on();
void files_power_on(const std::filesystem::path& directory);
void files_close_all();
void console_power_on(const MachineConfig& config);
void console_flush();
void hooks_power_on();
void run_startup_hooks();
// Runs the exit hooks in falling order of priority; a dos_exit inside one sets the status.
void run_exit_hooks(int& status);

}  // namespace platform
