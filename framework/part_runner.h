// The engine every part runs on: an event script advanced by the tick clock in slot 0, and a
// per-frame routine called until the script reaches its end record.
#pragma once

#include <atomic>
#include <cstdint>

namespace framework {

struct EventRecord {
    uint16_t code;      // 1 starts a script, 2 ends it; the rest belong to the part
    uint16_t param;     // unused
    uint16_t duration;  // ticks
};
static_assert(sizeof(EventRecord) == 6);

constexpr uint16_t event_start = 1;
constexpr uint16_t event_end = 2;

using FrameRoutine = void (*)();

// Shared with the tick clock: read afresh on every test.
extern std::atomic<const EventRecord*> current_event;
extern std::atomic<uint16_t> event_ticks;      // ticks since the current event began
extern std::atomic<uint16_t> event_countdown;  // ticks until the script advances
extern std::atomic<uint16_t> part_ticks;       // ticks since run_part began
extern std::atomic<uint16_t> part_running;
extern std::atomic<uint16_t> event_changed;  // cleared by the per-frame routines
extern std::atomic<uint16_t> frame_tick;     // cleared by wait_frame_tick

void reset_part_runner();
// Calls frame_routine until the script's end record is reached.
void run_part(const EventRecord* script, FrameRoutine frame_routine);
// The tick slot 0 callback.
void event_clock();
// Returns after the next tick, at once if one has passed since the last call.
void wait_frame_tick();

}  // namespace framework
