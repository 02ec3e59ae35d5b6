// Render speed of a whole 16-channel module: korva-module (the show's loader, sequencer and
// virtual GF1 on the virtual PC) beside openmpt123 on the same file, both as whole runs of the
// programs. The counter x_real_time is seconds of music rendered per second of wall time.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gf1.h"

extern char** environ;

namespace {

std::filesystem::path build_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

std::filesystem::path module_path() {
    const char* data = std::getenv("KORVA_DATA");
    return (data != nullptr ? std::filesystem::path(data) : build_dir() / "data") / "KORVA.002";
}

bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", 0, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", 0, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The song's length as the show plays it: rows of 8 ticks of the 70.0019 Hz clock, taken from
// the length of the WAV that korva-module writes (less its second of tail).
double song_seconds(const std::filesystem::path& wav) {
    const auto bytes = std::filesystem::file_size(wav);
    return static_cast<double>(bytes - 44) / (44100.0 * 4) - 1.0;
}

void render_with(benchmark::State& state, const std::vector<std::string>& command, double seconds) {
    for (auto _ : state) {
        if (!run(command)) {
            state.SkipWithError("the renderer failed");
            return;
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(
        seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const std::string out_wav = "/tmp/korva-bench-" + std::to_string(getpid()) + ".wav";

std::vector<std::string> korva_command() {
    return {(build_dir() / "tools/module_tool/korva-module").string(), "render",
            module_path().string(), out_wav};
}

void korva_module_render(benchmark::State& state) {
    if (!run(korva_command())) {
        state.SkipWithError("korva-module or the show's KORVA.002 is missing");
        return;
    }
    render_with(state, korva_command(), song_seconds(out_wav));
    std::filesystem::remove(out_wav);
}
BENCHMARK(korva_module_render)->Unit(benchmark::kMillisecond)->UseRealTime();

void openmpt123_render(benchmark::State& state) {
    if (!run(korva_command())) {
        state.SkipWithError("korva-module or the show's KORVA.002 is missing");
        return;
    }
    const double seconds = song_seconds(out_wav);
    const std::vector<std::string> command = {"openmpt123",   "-q",    "--batch",
                                              "--samplerate", "44100", "--force",
                                              "-o",           out_wav, module_path().string()};
    if (!run(command)) {
        state.SkipWithError("openmpt123 is not installed");
        return;
    }
    render_with(state, command, seconds);
    std::filesystem::remove(out_wav);
}
BENCHMARK(openmpt123_render)->Unit(benchmark::kMillisecond)->UseRealTime();

// The card alone: 16 looped voices at different pitches, rendered a second at a time, with the
// second split by as many register accesses as the argument (the sequencer writes at every
// tick, 70 a second), so that the cost of a short run shows. The time per call is that of one
// second of sound.
void gf1_sixteen_voices(benchmark::State& state) {
    constexpr uint16_t base = 0x220;
    const auto card = platform::Gf1::create(base);
    platform::Clock now = 0;
    auto reg8 = [&](uint8_t reg, uint8_t value) {
        card->write8(base + 0x103, reg, now);
        card->write8(base + 0x105, value, now);
    };
    auto reg16 = [&](uint8_t reg, uint16_t value) {
        card->write8(base + 0x103, reg, now);
        card->write16(base + 0x104, value, now);
    };
    for (uint32_t i = 0; i < 4096; ++i) {
        reg16(0x43, static_cast<uint16_t>(i));
        reg8(0x44, 0);
        card->write8(base + 0x107, static_cast<uint8_t>((i * 7) & 0xFF), now);
    }
    reg8(0x4C, 0x07);
    reg8(0x0E, 0xCF);
    card->write8(base, 0x01, now);
    for (uint8_t v = 0; v < 16; ++v) {
        card->write8(base + 0x102, v, now);
        reg16(0x0B, 0);
        reg16(0x0A, 0);
        reg16(0x03, 0);
        reg16(0x02, 0);
        reg16(0x05, 0);
        reg16(0x04, 4096 >> 7);
        reg16(0x09, static_cast<uint16_t>(0xC000 + v * 0x100));
        reg8(0x0C, static_cast<uint8_t>(v));
        reg16(0x01, static_cast<uint16_t>(200 + 37 * v));
        reg8(0x00, 0x08);
    }
    std::vector<int16_t> out;
    const auto splits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int tick = 0; tick < splits; ++tick) {
            now += platform::pit_input_hz / static_cast<uint32_t>(splits);
            card->write8(base + 0x102, 0, now);
        }
        card->render_until(now, 44100, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(gf1_sixteen_voices)
    ->Unit(benchmark::kMillisecond)
    ->Arg(70)
    ->Arg(210)
    ->Arg(630)
    ->Arg(1890);

}  // namespace
