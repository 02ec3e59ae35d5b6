// korva-module's commands as musicians use them: what `info` reports, how long `render` plays,
// and its answers to bad command lines.
#include <gtest/gtest.h>

#include <cmath>

#include "hardware/tick_service.h"
#include "music_machine.h"
#include "programs.h"
#include "s3m_writer.h"

namespace music_test {
namespace {

using hardware::tick_hz;

// Gives each test a directory of its own holding song.s3m, and runs the tool on it as a separate
// command. What the tool prints goes to out.txt there, so a test calls tool() first and then reads
// output().
class ModuleTool : public ::testing::Test {
  protected:
    void SetUp() override {
        TestModule m;
        // The 255 closes the song: info still lists it as one of three orders, but render plays
        // only patterns 0 and 1.
        m.orders = {0, 1, 255};
        m.samples = {TestSample{std::vector<int8_t>(300, 30), true, 10, 300, 16000},
                     TestSample{std::vector<int8_t>(100, -30)}};
        // Only a cell with both a command and info 80h is a sync mark. The one on row 9 has the
        // info byte but no command, so info reports two marks, not three.
        m.patterns = {
            {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
             {.row = 5, .channel = 3, .command = 2, .info = 0x80}},
            {{.row = 63, .channel = 15, .note = 0x30, .instrument = 2, .command = 1, .info = 0x80},
             {.row = 9, .channel = 2, .info = 0x80}}};
        save(dir / "song.s3m", write_s3m(m));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string output() const { return read_text(dir / "out.txt"); }
    int tool(const std::vector<std::string>& args) {
        std::vector<std::string> command = {tool_path().string()};
        command.insert(command.end(), args.begin(), args.end());
        return run(command, dir / "out.txt");
    }
    std::string song() const { return (dir / "song.s3m").string(); }
    std::string wav() const { return (dir / "song.wav").string(); }
    double wav_seconds() const {
        const Wav w = read_wav(dir / "song.wav");
        return static_cast<double>(w.mono.size()) / w.rate;
    }

    std::filesystem::path dir = fresh_directory();
};

TEST_F(ModuleTool, InfoListsTablesAndSyncMarks) {
    ASSERT_EQ(tool({"info", song()}), 0);
    const std::string text = output();
    // The 0012C is 300, the length of the first sample: the second one's data starts right behind
    // it. Changing that length in SetUp changes this line too.
    for (const char* line :
         {"orders: 3\n  0 1 255\n", "instruments: 2 (samples unsigned)",
          "  1     300  10..300                16000  00000\n",
          "  2     100  none                    8363  0012C\n", "patterns: 2 (2 unpacked)",
          "  order   0  pattern  0  row  5  channel  3\n",
          "  order   1  pattern  1  row 63  channel 15\n", "  2 in all\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
}

TEST_F(ModuleTool, RenderPlaysToTheSongsEndOrTheCap) {
    struct Case {
        std::vector<std::string> options;
        double seconds;
    };
    // Two patterns of 64 rows end with the last row's tick, then a second of tail.
    const std::vector<Case> cases = {
        {{}, (2 * 64 * 8 + 70) / tick_hz},
        {{"--ticks-per-row", "3"}, (2 * 64 * 3 + 70) / tick_hz},
        {{"--seconds", "1.5"}, std::ceil(1.5 * tick_hz) / tick_hz},
        {{"--loop", "--seconds", "20"}, std::ceil(20 * tick_hz) / tick_hz},
        {{"--rate", "22050", "--seconds", "1"}, std::ceil(tick_hz) / tick_hz},
    };
    // At 8 ticks a row the song lasts 2 * 64 * 8 + 70 = 1094 ticks, a little under 16 seconds. The
    // looped case of 20 seconds therefore lies beyond its natural end, and the case of 1.5 seconds
    // well inside it.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"render", song(), wav()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(tool(args), 0);
        // A tick lasts about 14 ms, so this tolerance fails a render that is one tick too long or
        // too short.
        EXPECT_NEAR(wav_seconds(), c.seconds, 0.002);
    }
}

TEST_F(ModuleTool, RenderTracesThePortsOnRequest) {
    const std::string ports = (dir / "ports.txt").string();
    ASSERT_EQ(tool({"render", song(), wav(), "--seconds", "0.5", "--trace-ports", ports}), 0);
    const std::string trace = read_text(ports);
    // The voice select register of the card at 220h, written while the song plays.
    EXPECT_NE(trace.find(" out8 322 "), std::string::npos) << trace.substr(0, 300);
}

// Status 2 means a command line that cannot be used, 1 a well-formed one whose file cannot be read
// or written. --loop is refused here because it comes without --seconds; the render test passes
// both and succeeds.
TEST_F(ModuleTool, RefusesBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::string missing = (dir / "missing.s3m").string();
    const std::vector<Case> cases = {
        {{}, 2},
        {{"play", song()}, 2},
        {{"render", song()}, 2},
        {{"render", song(), wav(), "--ticks-per-row", "0"}, 2},
        {{"render", song(), wav(), "--seconds", "-1"}, 2},
        {{"render", song(), wav(), "--rate", "fast"}, 2},
        {{"render", song(), wav(), "--loop"}, 2},
        {{"render", song(), wav(), "--frob"}, 2},
        {{"render", missing, wav()}, 1},
        {{"render", song(), (dir / "no/such/dir.wav").string()}, 1},
        {{"info", missing}, 1},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(tool(c.args), c.status);
        if (c.status != 0) {
            EXPECT_TRUE(output().starts_with("korva-module: ")) << output();
        }
    }
    // Reads the output of the loop's last run, so the --help case must stay at the end of the
    // table.
    EXPECT_NE(output().find("korva-module render IN.S3M OUT.WAV"), std::string::npos);
}

}  // namespace
}  // namespace music_test
