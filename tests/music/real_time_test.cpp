// The music on the real-time clock: the tick runs on the machine's interrupt thread while the
// main flow loads modules, starts and stops the sequencer and waits for sync marks.
#include <gtest/gtest.h>

#include <mutex>

#include "hardware/tick_service.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "tests/support/music_machine.h"
#include "tests/support/s3m_writer.h"

namespace music_test {
namespace {

// The sound only: in real time it arrives from the interrupt thread.
class SoundLog : public platform::MachineObserver {
  public:
    void on_sound(const int16_t* stereo, size_t frames) override {
        const std::lock_guard lock(mutex);
        for (size_t i = 0; i < frames * 2; ++i) peak = std::max(peak, std::abs(int{stereo[i]}));
    }
    std::mutex mutex;
    int peak = 0;
};

struct Seen {
    platform::Clock start_at = 0;
    platform::Clock sync_at = 0;
    platform::Clock end_at = 0;
    uint16_t running_after_end = 1;
};
Seen seen;

void real_time_main() {
    hardware::timer_install();
    music::music_open(test_base);
    hardware::set_tick_slot(1, 1, music::music_tick);
    hardware::enable_tick_slot(1);
    music::load_module("TEST.S3M");
    music::ticks_per_row = 2;
    seen.start_at = platform::now();
    music::start_music(0);
    music::wait_music_sync();
    seen.sync_at = platform::now();
    music::stop_music();
    music::free_patterns();
    music::load_module("TEST.S3M");
    music::ticks_per_row = 1;
    music::music_loop = 0;
    music::start_music(0);
    music::wait_music_sync();  // the first row's mark
    music::wait_music_sync();  // no further mark: returns when the song ends
    seen.end_at = platform::now();
    seen.running_after_end = music::music_running;
    hardware::disable_tick_slot(1);
    music::free_patterns();
    music::music_close();
    hardware::timer_clear();
}

void install() {
    platform::add_startup_hook(hardware::save_vectors, 64);
    platform::add_exit_hook(hardware::restore_vectors, 64);
}

TEST(RealTimeMusic, SyncAndSongEndReachTheMainFlow) {
    TestModule m;
    m.orders = {0, 255};
    m.samples = {TestSample{std::vector<int8_t>(400, 40), true, 0, 400, 8363}};
    m.patterns = {
        {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1, .command = 1, .info = 0x80},
         {.row = 3, .channel = 1, .note = 0x44, .instrument = 1}}};
    const std::filesystem::path dir = fresh_directory();
    save(dir / "TEST.S3M", write_s3m(m));
    platform::MachineConfig config;
    config.gus_port = test_base;
    config.directory = dir;
    config.real_time = true;
    config.console_input = std::string();
    SoundLog log;
    platform::run_machine(config, platform::Program{install, real_time_main}, log);
    std::filesystem::remove_all(dir);

    constexpr double tick = hardware::timer_divisor_70hz;
    // The mark stands on the first row, 2 ticks after the start.
    EXPECT_NEAR(static_cast<double>(seen.sync_at - seen.start_at) / tick, 2.0, 2.0);
    EXPECT_EQ(seen.running_after_end, 0);
    EXPECT_GE(static_cast<double>(seen.end_at - seen.sync_at) / tick, 63.0);
    EXPECT_GT(log.peak, 100);
}

}  // namespace
}  // namespace music_test
