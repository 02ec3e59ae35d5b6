// The virtual PC's own costs: one port access, one step of the virtual clock and the hash of
// one frame.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/screen_picture.h"

namespace {

benchmark::State* running_state = nullptr;
void (*running_body)(benchmark::State&) = nullptr;

void run_body() {
    running_body(*running_state);
}

// Runs `body` as the main routine of a headless machine, without the sound card unless asked.
void on_machine(benchmark::State& state, void (*body)(benchmark::State&), bool card = false) {
    running_state = &state;
    running_body = body;
    platform::MachineConfig config;
    config.console_input = std::string();
    if (!card) config.gus_port.reset();
    platform::MachineObserver observer;
    platform::run_machine(config, {nullptr, run_body}, observer);
}

void port_write(benchmark::State& state) {
    on_machine(state, [](benchmark::State& s) {
        platform::outp(0x3C8, 0);
        for (auto _ : s) platform::outp(0x3C9, 21);
    });
}
BENCHMARK(port_write);

void port_read(benchmark::State& state) {
    on_machine(state, [](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(platform::inp(0x3DA));
    });
}
BENCHMARK(port_read);

// One GF1 register write as the music driver makes it: the register select and the data byte
// (voice 0's pan), at the instant the card has rendered up to.
void gf1_register_write(benchmark::State& state) {
    on_machine(
        state,
        [](benchmark::State& s) {
            for (auto _ : s) {
                platform::outp(0x323, 0x0C);
                platform::outp(0x325, 7);
            }
        },
        true);
}
BENCHMARK(gf1_register_write);

// Each step moves to the next tick of the 70 Hz timer or retrace edge, serves the tick (the
// power-on handler acknowledges it) and captures the picture at a retrace start.
void idle_step(benchmark::State& state) {
    on_machine(state, [](benchmark::State& s) {
        platform::outp(0x43, 0x36);
        platform::outp(0x40, 0x95);
        platform::outp(0x40, 0x42);
        for (auto _ : s) platform::idle();
    });
}
BENCHMARK(idle_step);

// The recorder's hash of a mode 13h frame (one pixel changed each time), at the maximum scan
// line the argument gives: 1 shows each row once, 3 each of the first 100 rows twice.
void frame_hash(benchmark::State& state) {
    platform::StoredFrame frame;
    frame.mode = 0x13;
    frame.max_scan_line = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        ++frame.pixels[1000];
        benchmark::DoNotOptimize(platform::frame_hash(frame.view()));
    }
}
BENCHMARK(frame_hash)->Arg(1)->Arg(3);

}  // namespace
