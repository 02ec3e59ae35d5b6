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

// The part's tick at which the runner enters record `index` of `script`: it leaves the start
// record at the first tick, each later record after its duration.
constexpr uint16_t record_tick(const EventRecord* script, uint16_t index) {
    uint16_t tick = index == 0 ? 0 : 1;
    for (uint16_t k = 0; k < index; ++k) tick = static_cast<uint16_t>(tick + script[k].duration);
    return tick;
}

// The tick at which the n-th record (from 0) with `code` begins.
constexpr uint16_t event_tick(const EventRecord* script, uint16_t code, uint16_t n = 0) {
    uint16_t index = 0;
    while (script[index].code != code || n-- != 0) ++index;
    return record_tick(script, index);
}

// The tick at which the end record is reached, where the part ends.
constexpr uint16_t script_ticks(const EventRecord* script) {
    return event_tick(script, event_end);
}

using FrameRoutine = void (*)();

// Shared with the tick clock: read afresh on every test.
extern std::atomic<const EventRecord*> current_event;
extern std::atomic<uint16_t> event_ticks;  // ticks since the current event began
extern std::atomic<uint16_t> part_ticks;   // ticks since run_part began
extern std::atomic<uint16_t> part_running;
extern std::atomic<uint16_t> event_changed;  // cleared by the per-frame routines

void reset_part_runner();
// Calls frame_routine until the script's end record is reached.
void run_part(const EventRecord* script, FrameRoutine frame_routine);
// The tick slot 0 callback.
void event_clock();
// Returns after the next tick, at once if one has passed since the last call.
void wait_frame_tick();

}  // namespace framework
