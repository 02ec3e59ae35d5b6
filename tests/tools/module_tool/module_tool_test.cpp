// korva-module's commands as musicians use them: what `info` reports, how long `render` plays,
// and its answers to bad command lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "hardware/tick_service.h"
#include "tests/support/music_machine.h"
#include "tests/support/s3m_writer.h"
#include "tests/tools/module_tool/programs.h"

namespace music_test {
namespace {

using hardware::tick_hz;

// GoogleTest builds a new fixture object for each test, so `dir` is a directory of its own holding
// the song that SetUp writes, and whatever a test renders or traces there goes with it in
// TearDown.
class ModuleTool : public ::testing::Test {
  protected:
    void SetUp() override {
        TestModule m;
        m.orders = {0, 1, 255};
        // Sample 1 is 300 bytes long and loops from 10 to 300; sample 2 leaves its loop and rate
        // at the defaults. The last column of `info` must then read 0012C for sample 2, which is
        // 300, the length of sample 1.
        m.samples = {TestSample{std::vector<int8_t>(300, 30), true, 10, 300, 16000},
                     TestSample{std::vector<int8_t>(100, -30)}};
        // Three cells carry info 0x80, but the one at row 9 sets no command, and the `info` test
        // expects 2 marks in all: the value alone must not count as one.
        m.patterns = {
            {{.row = 0, .channel = 0, .note = 0x40, .instrument = 1},
             {.row = 5, .channel = 3, .command = 2, .info = 0x80}},
            {{.row = 63, .channel = 15, .note = 0x30, .instrument = 2, .command = 1, .info = 0x80},
             {.row = 9, .channel = 2, .info = 0x80}}};
        save(dir / "song.s3m", write_s3m(m));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string output() const { return read_text(dir / "out.txt"); }
    // Output and errors both land in out.txt, which is overwritten by the next run, so output()
    // shows the latest run alone.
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
    // Spaces and line ends inside the fragments are compared too, so a change to the column widths
    // of `info` fails here even when the numbers are right.
    for (const char* line :
         {"orders: 3\n  0 1 255\n", "instruments: 2 (samples unsigned)",
          "  1     300  10..300                16000  00000\n",
          "  2     100  none                    8363  0012C\n", "patterns: 2 (2 unpacked)",
          "  order   0  pattern  0  row  5  channel  3\n",
          "  order   1  pattern  1  row 63  channel 15\n", "  2 in all\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
}

// By default a row lasts 8 ticks, so the song takes 2 * 64 * 8 + 70 = 1094 ticks, about 15.6 s at
// 70 Hz; at 3 ticks a row it takes 454. Caps in seconds round up to a whole tick. The 20 s asked
// of `--loop` lie beyond 15.6 s, so that case fails if playback stops at the song's end.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> args = {"render", song(), wav()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(tool(args), 0);
        // A tick is about 14 ms, so a tolerance of 2 ms still catches a render that is one tick
        // too long or too short.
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

// Little-endian fields of a written module, and where its tables lie.
uint16_t word_at(const std::vector<uint8_t>& m, size_t at) {
    return static_cast<uint16_t>(m[at] | m[at + 1] << 8);
}
void put_word(std::vector<uint8_t>& m, size_t at, uint16_t value) {
    m[at] = static_cast<uint8_t>(value);
    m[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Pointers count units of 16 bytes, and their table follows the order list, which starts at 0x60
// and has its length at 0x20. With two orders the first pointer is the word at 0x62; a value of
// 0x10 there means byte 0x100.
size_t instrument_header(const std::vector<uint8_t>& m, size_t i) {
    return word_at(m, 0x60 + word_at(m, 0x20) + 2 * i) * size_t{16};
}
// Pattern pointers follow those of the instruments, so the instrument count at 0x22 is skipped
// first: with two orders and one instrument, pattern 0's pointer is at 0x60 + 2 + 2 = 0x64.
size_t pattern_start(const std::vector<uint8_t>& m, size_t i) {
    return word_at(m, 0x60 + word_at(m, 0x20) + 2 * (word_at(m, 0x22) + i)) * size_t{16};
}

// One sample, one pattern of one note, or as many as a case asks for.
TestModule small_module(size_t samples = 1, size_t patterns = 1, size_t sample_bytes = 200) {
    TestModule m;
    // Pattern 0 is the one pattern in the order list, however many are asked for; the others just
    // raise the count that the loader checks.
    m.orders = {0, 255};
    for (size_t i = 0; i < samples; ++i)
        m.samples.push_back(TestSample{std::vector<int8_t>(sample_bytes, 20)});
    for (size_t i = 0; i < patterns; ++i)
        m.patterns.push_back({{.row = 0, .channel = 0, .note = 0x40, .instrument = 1}});
    return m;
}

// A module the show's loader cannot take whole is refused by both commands with the reason,
// before any output is written; what it plays otherwise than a tracker is warned of.
TEST_F(ModuleTool, ChecksWhatTheLoaderCanTake) {
    using Bytes = std::vector<uint8_t>;
    std::string text;
    // The line is 32 bytes long, so offset 0x20, where the order count is read, falls on the `ro`
    // of the second line: 0x72 and 0x6F make 0x6F72, or 28530, the number the first case expects.
    for (int i = 0; i < 40; ++i) text += "root:x:0:0:root:/root:/bin/bash\n";
    // Edits work on the bytes after writing, so a case can spoil one field or cut the file while
    // the rest stays as write_s3m made it.
    const auto edited = [](TestModule m, const std::function<void(Bytes&)>& edit) {
        Bytes bytes = write_s3m(m);
        edit(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes module;
        const char* message;  // the refusal, or a warning when `plays`
        bool plays;
    };
    // Limits are probed one step beyond: 32 instruments, 65 patterns, 64001 bytes. 17 samples of
    // 64000 bytes make 1088000, while 16 would make 1024000 and fit the card. The last case stays
    // just inside: 31 samples of 33825 bytes make 1048575, one less than 1048576.
    const std::vector<Case> cases = {
        {"a text file", Bytes(text.begin(), text.end()),
         "28530 orders, more than the 256 the show's loader takes", false},
        {"shorter than a header", Bytes(50, 1),
         "not a module: 50 bytes, fewer than a module's 96-byte header", false},
        {"no orders", edited(small_module(), [](Bytes& m) { put_word(m, 0x20, 0); }),
         "no orders: the show's loader needs 1 to 256", false},
        {"32 instruments", write_s3m(small_module(32)),
         "32 instruments, more than the 31 the show's loader takes", false},
        {"65 patterns", write_s3m(small_module(1, 65)),
         "65 patterns, more than the 64 the show's loader takes", false},
        {"a sample of 64001 bytes", write_s3m(small_module(2, 1, 64001)),
         "the sample of instrument 1 is 64001 bytes, more than the 64000 the show's loader "
         "takes",
         false},
        {"a pattern of 64001 bytes",
         edited(small_module(),
                [](Bytes& m) {
                    put_word(m, pattern_start(m, 0), 64001);
                    // The file grows along with the claimed length, or the pattern would run past
                    // the end and could be refused for that instead of for its size.
                    m.resize(m.size() + 64001);
                }),
         "pattern 0 is 64001 bytes, more than the 64000 the show's loader takes", false},
        {"cut in the last sample",
         edited(small_module(2), [](Bytes& m) { m.resize(m.size() - 30); }),
         "the sample of instrument 2 runs past the end of the file", false},
        {"cut in the pointers", edited(small_module(), [](Bytes& m) { m.resize(0x62); }),
         "the file ends inside its order list or its pointers", false},
        {"a pattern past the end",
         edited(small_module(), [](Bytes& m) { put_word(m, 0x60 + 2 + 2, 0xFFFF); }),
         "pattern 0 lies past the end of the file", false},
        {"no signature", edited(small_module(), [](Bytes& m) { m[0x2C] = 'X'; }),
         "no SCRM signature at 2Ch", true},
        {"16-bit", edited(small_module(), [](Bytes& m) { m[instrument_header(m, 0) + 0x1F] = 4; }),
         "instrument 1 has a 16-bit sample, which the show plays as 8-bit data", true},
        {"stereo", edited(small_module(), [](Bytes& m) { m[instrument_header(m, 0) + 0x1F] = 2; }),
         "instrument 1 has a stereo sample, which the show plays as 8-bit mono data", true},
        {"AdLib", edited(small_module(2), [](Bytes& m) { m[instrument_header(m, 1)] = 2; }),
         "instrument 2 is an AdLib instrument, which the show plays as 8-bit sample data", true},
        {"samples beyond the card's memory", write_s3m(small_module(17, 1, 64000)),
         "the samples are 1088000 bytes in all, more than the card's 1048576", false},
        {"the most the loader and the card take", write_s3m(small_module(31, 64, 33825)), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        save(dir / "case.s3m", c.module);
        const std::string module = (dir / "case.s3m").string();
        // The cases share the name case.wav, so a file left by the one before would spoil the
        // check that a refused module writes none.
        std::filesystem::remove(dir / "case.wav");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", module},
              std::vector<std::string>{"render", module, (dir / "case.wav").string(), "--seconds",
                                       "0.2"}}) {
            EXPECT_EQ(tool(args), c.plays ? 0 : 1) << args[0] << "\n" << output();
            EXPECT_NE(output().find(c.message), std::string::npos) << args[0] << "\n" << output();
            if (!c.plays) {
                EXPECT_NE(output().find(module + ": "), std::string::npos) << output();
            }
        }
        EXPECT_EQ(std::filesystem::exists(dir / "case.wav"), c.plays);
        // check stages the module for each of its measurements and still warns once.
        if (c.plays && *c.message != '\0') {
            // The status is not looked at: `check` also returns 1 when it finds clicks in the
            // song, which has no bearing on the warning.
            tool({"check", module});
            const std::string out = output();
            const size_t first = out.find(c.message);
            EXPECT_NE(first, std::string::npos) << out;
            EXPECT_EQ(out.find(c.message, first + 1), std::string::npos) << out;
        }
    }
}

TEST_F(ModuleTool, RefusesBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const std::string missing = (dir / "missing.s3m").string();
    // Status 2 is for a command line the tool does not accept, 1 for one that is well formed but
    // names a file that cannot be read or written. `--loop` without `--seconds` belongs to the
    // first kind.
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
    // This reads the output of the last case, so `--help` has to stay at the end of the list.
    EXPECT_NE(output().find("korva-module render IN.S3M OUT.WAV"), std::string::npos);
}

}  // namespace
}  // namespace music_test
