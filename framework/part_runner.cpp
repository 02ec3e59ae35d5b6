#include "framework/part_runner.h"

#include "platform/pc.h"

namespace framework {

std::atomic<const EventRecord*> current_event{nullptr};
std::atomic<uint16_t> event_ticks{0};
std::atomic<uint16_t> part_ticks{0};
std::atomic<uint16_t> part_running{0};
std::atomic<uint16_t> event_changed{0};

namespace {

std::atomic<uint16_t> event_countdown{0};  // ticks until the script advances
std::atomic<uint16_t> frame_tick{0};       // cleared by wait_frame_tick

}  // namespace

void reset_part_runner() {
    part_running = 0;
}

void run_part(const EventRecord* script, FrameRoutine frame_routine) {
    part_running = 0;  // the clock leaves the state alone while it is set
    current_event = script;
    event_ticks = 0;
    part_ticks = 0;
    event_countdown = 1;
    part_running = 1;
    platform::trace(platform::Trace::script_begin);
    while (part_running != 0) {
        platform::waited_since_last_check();  // forget the waits made before this frame
        frame_routine();
        platform::trace(platform::Trace::frame_drawn);
        // A routine that drew without waiting costs no time on the virtual clock: let the
        // clock move on so the script still reaches its end.
        if (!platform::waited_since_last_check()) platform::idle();
    }
    part_running = 0;
}

void event_clock() {
    if (part_running != 0) {
        ++event_ticks;
        ++part_ticks;
        const auto left = static_cast<uint16_t>(event_countdown - 1);
        event_countdown = left;
        if (left == 0) {
            event_changed = 1;
            const EventRecord* next = current_event.load() + 1;
            current_event = next;
            if (next->code == event_end) {
                part_running = 0;
            } else {
                event_ticks = 0;
                event_countdown = next->duration;
            }
        }
    }
    frame_tick = 1;
}

void wait_frame_tick() {
    while (frame_tick == 0) platform::idle();
    frame_tick = 0;
}

}  // namespace framework
