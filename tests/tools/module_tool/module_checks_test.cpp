// korva-module's tuning and click reports: the pitch it reports is the pitch the card plays,
// and it finds the voices restarted or stopped while they sound, and only those.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "tests/support/music_machine.h"
#include "tests/support/s3m_writer.h"
#include "tests/tools/module_tool/programs.h"

namespace music_test {
namespace {

class ModuleChecks : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(dir); }

    int tool(const std::vector<std::string>& args) {
        std::vector<std::string> command = {tool_path().string()};
        command.insert(command.end(), args.begin(), args.end());
        return run(command, dir / "out.txt");
    }
    std::string output() const { return read_text(dir / "out.txt"); }
    // The module, the first instrument's file name field reading `first_name`.
    std::string save_song(const TestModule& m, const std::string& first_name = "") {
        std::vector<uint8_t> bytes = write_s3m(m);
        const size_t pointer = 0x60 + m.orders.size();
        const size_t header = (size_t{bytes[pointer]} | size_t{bytes[pointer + 1]} << 8) * 16;
        std::copy(first_name.begin(), first_name.end(),
                  bytes.begin() + static_cast<long>(header) + 1);
        save(dir / "song.s3m", bytes);
        return (dir / "song.s3m").string();
    }

    std::filesystem::path dir = fresh_directory();
};

// Rising edges of the signal between two instants, by linear interpolation: the pitch.
double measured_hz(const Wav& w, double from, double to) {
    const auto first = static_cast<size_t>(from * w.rate);
    const auto last = static_cast<size_t>(to * w.rate);
    double first_edge = -1.0, last_edge = -1.0;
    int edges = 0;
    for (size_t i = first; i + 1 < last; ++i) {
        if (w.mono[i] < 0.0 && w.mono[i + 1] >= 0.0) {
            const double at = static_cast<double>(i) + w.mono[i] / (w.mono[i] - w.mono[i + 1]);
            if (first_edge < 0.0) first_edge = at;
            last_edge = at;
            ++edges;
        }
    }
    return (edges - 1) * static_cast<double>(w.rate) / (last_edge - first_edge);
}

TEST_F(ModuleChecks, TuningReportsThePitchTheCardPlays) {
    // A looped sine of 100 samples a cycle, played on three notes in octaves 0 to 2, each for
    // 24 rows (2.7 s); and a drum without a period, which is not tuned.
    TestSample sine{{}, true, 0, 5000, 420000};
    for (int n = 0; n < 5000; ++n)
        sine.data.push_back(
            static_cast<int8_t>(std::lround(100.0 * std::sin(2.0 * std::numbers::pi * n / 100.0))));
    TestModule m;
    m.orders = {0, 255};
    TestSample drum;
    drum.data = std::vector<int8_t>(200, 0);
    m.samples = {sine, drum};
    const std::vector<uint8_t> notes = {0x00, 0x19, 0x24};
    m.patterns = {{{.row = 0, .channel = 0, .note = notes[0], .instrument = 1},
                   {.row = 24, .channel = 0, .note = notes[1], .instrument = 1},
                   {.row = 48, .channel = 0, .note = notes[2], .instrument = 1},
                   {.row = 1, .channel = 1, .note = 0x40, .instrument = 2}}};
    const std::string song = save_song(m, "P100");
    ASSERT_EQ(tool({"tuning", song}), 0);
    std::istringstream report(output());
    std::vector<double> reported;
    for (std::string line; std::getline(report, line);) {
        std::istringstream fields(line);
        unsigned instrument = 0, value = 0;
        std::string note;
        double hz = 0;
        if (fields >> instrument >> note >> value >> hz && line.find(" Hz ") != std::string::npos)
            reported.push_back(hz);
    }
    ASSERT_EQ(reported.size(), notes.size()) << output();
    EXPECT_NE(output().find("not tuned): 2\n"), std::string::npos) << output();

    ASSERT_EQ(tool({"render", song, (dir / "song.wav").string()}), 0);
    const Wav wav = read_wav(dir / "song.wav");
    const double row_seconds = 8 * 17045.0 / 1193182.0;
    for (size_t k = 0; k < notes.size(); ++k) {
        SCOPED_TRACE(k);
        // From a row after the note starts to a row before the next: the voice sounds alone.
        const double start = (24.0 * static_cast<double>(k) + 2.0) * row_seconds;
        const double hz = measured_hz(wav, start, start + 20.0 * row_seconds);
        EXPECT_LT(std::fabs(1200.0 * std::log2(hz / reported[k])), 0.5) << hz << " Hz";
    }
}

TEST_F(ModuleChecks, ClicksFindVoicesRestartedOrStoppedWhileTheySound) {
    // A looped sawtooth from 0: restarting it at its start while it sounds steps down to 0;
    // restarting it a row after its volume fell to 0 does not.
    TestSample saw{{}, true, 0, 1000, 8363};
    for (int n = 0; n < 1000; ++n) saw.data.push_back(static_cast<int8_t>(n * 120 / 1000));
    struct Case {
        const char* name;
        std::vector<TestCell> cells;
        const char* kind;  // expected above -50 dBFS, or nullptr for none
    };
    const std::vector<Case> cases = {
        {"restarted while sounding",
         {{.row = 0, .note = 0x40, .instrument = 1}, {.row = 5, .note = 0x40, .instrument = 1}},
         "move"},
        {"cut while sounding",
         {{.row = 0, .note = 0x40, .instrument = 1}, {.row = 5, .note = 254}},
         "stop"},
        {"restarted after a row at volume 0",
         {{.row = 0, .note = 0x40, .instrument = 1},
          {.row = 4, .volume = 0},
          {.row = 5, .note = 0x40, .instrument = 1}},
         nullptr},
        {"cut after a row at volume 0",
         {{.row = 0, .note = 0x40, .instrument = 1},
          {.row = 4, .volume = 0},
          {.row = 5, .note = 254}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestModule m;
        m.orders = {0, 255};
        m.samples = {saw};
        m.patterns = {c.cells};
        const std::string song = save_song(m);
        ASSERT_EQ(tool({"clicks", song}), 0);
        const std::string report = output();
        const bool found = c.kind != nullptr;
        EXPECT_NE(report.find(found ? "\n1 of " : "\n0 of "), std::string::npos) << report;
        if (found) {
            EXPECT_NE(report.find(std::string(c.kind) + " "), std::string::npos) << report;
        }
        EXPECT_EQ(tool({"check", song}), found ? 1 : 0) << output();
    }
}

TEST_F(ModuleChecks, RefuseBadCommandLines) {
    TestModule m;
    m.orders = {0, 255};
    m.samples = {TestSample{std::vector<int8_t>(100, 0), false, 0, 0, 8363}};
    m.patterns = {{{.row = 0, .note = 0x40, .instrument = 1}}};
    const std::string song = save_song(m);
    const std::string missing = (dir / "missing.s3m").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Case> cases = {
        {{"tuning"}, 2},
        {{"tuning", song, "--ticks-per-row", "8"}, 2},
        {{"clicks", song, "--threshold", "loud"}, 2},
        {{"clicks", song, "--threshold", "3"}, 2},
        {{"check", song, "--ticks-per-row"}, 2},
        {{"check", song, "--threshold", "-40"}, 2},
        {{"tuning", missing}, 1},
        {{"check", missing}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(tool(c.args), c.status);
        EXPECT_TRUE(output().starts_with("korva-module: ")) << output();
    }
}

}  // namespace
}  // namespace music_test
