// Start-up and exit hooks around the main routine, and the exit with a status.
#include <algorithm>
#include <vector>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

struct HookEntry {
    Hook hook;
    uint8_t priority;
};

std::vector<HookEntry> startup_hooks;
std::vector<HookEntry> exit_hooks;

// The run time's own clean-up, below every program hook: files closed, output flushed.
constexpr uint8_t runtime_cleanup_priority = 16;

void runtime_cleanup() {
    files_close_all();
    console_flush();
}

}  // namespace

void hooks_power_on() {
    startup_hooks.clear();
    exit_hooks.clear();
    add_exit_hook(runtime_cleanup, runtime_cleanup_priority);
}

void add_startup_hook(Hook hook, uint8_t priority) {
    startup_hooks.push_back({hook, priority});
}

void add_exit_hook(Hook hook, uint8_t priority) {
    exit_hooks.push_back({hook, priority});
}

void run_startup_hooks() {
    std::vector<HookEntry> order = startup_hooks;
    std::stable_sort(order.begin(), order.end(), [](const HookEntry& a, const HookEntry& b) {
        return a.priority < b.priority;
    });
    for (const HookEntry& entry : order) entry.hook();
}

void run_exit_hooks(int& status) {
    // Falling priority; among equal priorities the one registered last runs first.
    std::vector<HookEntry> order(exit_hooks.rbegin(), exit_hooks.rend());
    std::stable_sort(order.begin(), order.end(), [](const HookEntry& a, const HookEntry& b) {
        return a.priority > b.priority;
    });
    for (const HookEntry& entry : order) {
        try {
            entry.hook();
        } catch (const ProgramExit& exit) {
            status = exit.status;
        }
    }
}

void dos_exit(int status) {
    throw ProgramExit{status, false};
}

void trace(Trace what, uint32_t value) {
    if (machine_running()) observer().on_trace(what, value, now());
}

}  // namespace platform
