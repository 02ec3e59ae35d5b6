// The korva program from outside: its command line, its outputs and its exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "host/recorder.h"
#include "tests/host/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using host_test::ProgramRequest;
using host_test::run_korva;

// A final newline adds no empty line at the end, and empty text gives no lines at all, so the size
// of the result is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One command line and what it must lead to. The status also selects the stream that is searched
// for the message.
struct UsageCase {
    std::vector<std::string> args;
    int status;
    const char* message;  // expected in the error output (or the output for status 0)
};

class CommandLine : public testing::TestWithParam<UsageCase> {};

TEST_P(CommandLine, BadOptionsGiveOneLineAndStatus2) {
    const UsageCase c = GetParam();
    const auto run = run_korva(ProgramRequest(c.args));
    EXPECT_EQ(run.status, c.status);
    const std::string& text = c.status == 0 ? run.out : run.err;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    if (c.status == 2) {
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find("korva --help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(UsageCase{{"--bogus"}, 2, "unknown option --bogus"},
                    UsageCase{{"--free-memory"}, 2, "--free-memory needs a value"},
                    UsageCase{{"--free-memory", "12k"}, 2, "--free-memory expects"},
                    UsageCase{{"--free-memory", "700000"}, 2, "--free-memory expects"},
                    UsageCase{{"--gus-port", "xyz"}, 2, "--gus-port expects"},
                    UsageCase{{"--rate=10"}, 2, "--rate expects"},
                    UsageCase{{"--headless=yes"}, 2, "--headless takes no value"},
                    UsageCase{{"--record", "a.mp4"}, 2, "--record needs --headless"},
                    UsageCase{{"--record-size", "10x10"}, 2, "--record-size expects"},
                    UsageCase{{"--type", "2\\q"}, 2, "--type expects"},
                    UsageCase{{"--type", "\\x4"}, 2, "--type expects"},
                    UsageCase{{"--type", "2\\"}, 2, "--type expects"},
                    UsageCase{{"--window-size", "100x100"}, 2, "--window-size expects"},
                    UsageCase{{"--window-size", "640x"}, 2, "--window-size expects"},
                    UsageCase{{"--help"}, 0, "--frame-hashes FILE"},
                    UsageCase{{"--version"}, 0, "korva "}));

class UnwritableOutput : public testing::TestWithParam<const char*> {};

// The path treats the regular file "file" as a directory, so nothing can be created there,
// whatever the permissions or the user running the test. The typed "2" would start the show if the
// program got as far as its prompt. The status is 1, unlike the 2 of a malformed command line.
TEST_P(UnwritableOutput, IsRefusedBeforeTheShowStarts) {
    support::ScratchDirectory dir;
    dir.write("file", std::string("x"));
    const std::string inside_a_file = (dir.path() / "file" / "out").string();
    const auto run =
        run_korva(ProgramRequest({"--headless", GetParam(), inside_a_file}).typing("2\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(inside_a_file), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // no banner: the show never started
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutput,
                         testing::Values("--frames", "--frame-hashes", "--timeline",
                                         "--trace-ports", "--wav", "--data-dir"));

TEST(Headless, TooLittleMemoryEndsAfterTheMessageWithTheTimerPutBack) {
    support::ScratchDirectory dir;
    const std::string ports = (dir.path() / "ports").string();
    const std::string hashes = (dir.path() / "hashes").string();
    const auto run = run_korva(ProgramRequest({"--headless", "--free-memory", "439999",
                                               "--trace-ports", ports, "--frame-hashes", hashes})
                                   .typing("2\n")
                                   .in_directory(dir.path().string()));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Sorry, you don't have enough memory."), std::string::npos);
    EXPECT_EQ(run.out.find("Selection >"), std::string::npos);
    // Every retrace from power-on in text mode, through the 3 s the prompt is held afterwards.
    const std::vector<std::string> frames = lines_of(dir.read("hashes"));
    ASSERT_GE(frames.size(), 210u);
    EXPECT_EQ(frames[0].substr(0, 2), "0 ");
    // The exit hook's timer reset, in the trace format: TIME_US DIR PORT VALUE (the BIOS's
    // keyboard handler reads the keys typed meanwhile).
    std::vector<std::string> trace;
    for (const std::string& l : lines_of(dir.read("ports"))) {
        if (l.find(" 4") != std::string::npos) trace.push_back(l);
    }
    ASSERT_EQ(trace.size(), 3u);
    const std::regex line("0 out8 (43 36|40 ff)");
    for (const std::string& l : trace) EXPECT_TRUE(std::regex_match(l, line)) << l;
    EXPECT_EQ(trace[0], "0 out8 43 36");
}

// The directory exists but is empty, so the failure comes from the archive that cannot be found in
// it. The report goes to the standard output, not to the error output.
TEST(Headless, MissingArchiveGivesTheFatalReportAndStatus255) {
    support::ScratchDirectory empty;
    const auto run = run_korva(
        ProgramRequest({"--headless", "--data-dir", empty.path().string()}).typing("2\n"));
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("HEAP STATUS"), std::string::npos);
}

// A copy of korva in DIR/bin, started in the empty DIR/cwd: it finds the data in DIR/share/korva
// when that holds them, as an installed korva does.
class DataLookup : public testing::Test {
  protected:
    DataLookup() {
        std::filesystem::create_directories(dir_.path() / "bin");
        std::filesystem::create_directories(cwd());
        std::filesystem::copy_file(KORVA_PROGRAM, dir_.path() / "bin" / "korva");
    }
    std::filesystem::path cwd() const { return dir_.path() / "cwd"; }
    std::filesystem::path installed() const { return dir_.path() / "share" / "korva"; }
    host_test::ProgramRun run_copy() const {
        return run_korva(ProgramRequest({"--headless", "--power-off-after", "5"})
                             .as_program((dir_.path() / "bin" / "korva").string())
                             .typing("2\n")
                             .in_directory(cwd().string()));
    }

    support::ScratchDirectory dir_;
};

TEST_F(DataLookup, PlaysFromTheDataDirectoryBesideTheProgram) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    std::filesystem::create_directories(installed());
    for (const char* name : {"KORVA.001", "KORVA.002", "KORVA.003"})
        std::filesystem::copy_file(std::filesystem::path(host_test::data_directory()) / name,
                                   installed() / name);
    const auto run = run_copy();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(DataLookup, WithoutDataAnywhereTheReportIsFollowedByWhereKorvaLooked) {
    const auto run = run_copy();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("HEAP STATUS"), std::string::npos);
    ASSERT_EQ(lines_of(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(std::filesystem::canonical(cwd()).string()), std::string::npos);
    EXPECT_NE(run.err.find(installed().string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--data-dir"), std::string::npos);
}

// Neither "0" nor "abc" is a valid choice, so the program is still asking when the input ends. It
// has to give up then, with a single line of error output, rather than ask forever.
TEST(Headless, EndOfInputBeforeAChoiceEndsWithStatus1) {
    const auto run = run_korva(ProgramRequest({"--headless"}).typing("0\nabc\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
}

// Bad replies typed for real: each is refused as any bad reply is, then the input ends; keys
// typed while the show runs go to the show, which ignores them.
TEST(Headless, BadConsoleInputGetsTheUsualAnswers) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    struct Case {
        const char* name;
        std::string input;
        int status;
        size_t refusals;
    };
    const Case cases[] = {
        {"a million digits", std::string(1000000, '9') + "\n", 1, 1},
        {"binary bytes", std::string("\xff\xfe\x80\x90\n", 5), 1, 1},
        {"control characters", std::string("\x01\x1b\x7f\x03\n", 5), 1, 1},
        {"a NUL", std::string("\0\n", 2), 1, 1},
        {"the end in the middle of a line", "x1", 1, 1},
        {"keys while the show runs", "2\n3\n\x1b\x1bq\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The show itself is switched off 10 s after power-on (a line of 127 keys takes 20 s).
        const auto run =
            run_korva(ProgramRequest({"--headless", "--data-dir", host_test::data_directory(),
                                      "--power-off-after", c.status == 0 ? "10" : "100"})
                          .typing(c.input));
        EXPECT_EQ(run.status, c.status) << run.err;
        size_t refusals = 0;
        for (size_t at = 0; (at = run.out.find("between 1 and 6", at)) != std::string::npos; ++at) {
            ++refusals;
        }
        EXPECT_EQ(refusals, c.refusals);
        EXPECT_EQ(run.err.find("No selection made") != std::string::npos, c.status == 1) << run.err;
    }
}

// --type keys are a user's: echoed on the console, Backspace taking one back, escapes decoded.
TEST(Headless, TypedKeysAreEchoedAndEdited) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    const auto run =
        run_korva(ProgramRequest({"--headless", "--data-dir", host_test::data_directory(),
                                  "--power-off-after", "3", "--type", "x\\b\\x32\\n"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Selection >x\b \b2\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("between 1 and 6"), std::string::npos);
}

// A PNG per frame makes the headless show last many seconds, so that the signal comes while it
// runs however fast the machine is; the frames recorded so far stay written.
TEST(Headless, SigintPowersOffWithStatus130) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    support::ScratchDirectory frames;
    const auto run =
        run_korva(ProgramRequest({"--headless", "--data-dir", host_test::data_directory(),
                                  "--frames", frames.path().string()})
                      .typing("2\n")
                      .interrupted_after(std::chrono::milliseconds(300)));
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.out.find("Hope to see you somewhere"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(frames.path() / "000000.png"));
}

// The input has to stay open here: at its end the program would stop by itself with status 1, as
// in EndOfInputBeforeAChoiceEndsWithStatus1. The reply to "0" shows that the program had reached
// the prompt and was waiting again when the signal came.
TEST(Headless, SigintAtThePromptEndsTheWaitWithStatus130) {
    const auto run = run_korva(ProgramRequest({"--headless"})
                                   .typing("0\n")
                                   .input_held_open()
                                   .interrupted_after(std::chrono::milliseconds(300)));
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.out.find("A number between 1 and 6 please"), std::string::npos);
}

// Without a display: X11 asked for by name, or SDL left to choose, when it would fall back to a
// driver that shows nothing.
TEST(Window, WithoutADisplaySuggestsHeadless) {
    for (const char* driver : {"SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER="}) {
        const auto run = run_korva(ProgramRequest({}).typing("2\n").with_environment(
            {"DISPLAY=", "WAYLAND_DISPLAY=", driver}));
        EXPECT_EQ(run.status, 1) << driver;
        EXPECT_NE(run.err.find("--headless"), std::string::npos) << driver << ": " << run.err;
    }
}

// The dummy SDL drivers let the window path run on a machine without a screen or sound card.
TEST(Window, RunsInRealTimeUntilInterrupted) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    const auto run =
        run_korva(ProgramRequest({"--stats", "--data-dir", host_test::data_directory()})
                      .typing("2\n")
                      .with_environment({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"})
                      .interrupted_after(std::chrono::milliseconds(3000)));
    EXPECT_EQ(run.status, 130);
    std::smatch presented;
    // This has to be an ASSERT, since presented[1] is converted to a number below and is empty
    // without a match.
    ASSERT_TRUE(std::regex_search(run.err, presented, std::regex("frames presented: (\\d+)")))
        << run.err;
    // Never more than 3 s of retraces at 70 a second; on a loaded machine the dialogue, SDL and
    // the loading may take most of the 3 s, but a running show presents at least some frames.
    EXPECT_GT(std::stoi(presented[1]), 20);
    // 3 s at 70 a second is 210 frames, so 215 leaves a margin of five. A show that ran ahead of
    // real time would exceed it.
    EXPECT_LT(std::stoi(presented[1]), 215);
}

// The window mode's own clock switches the PC off on time, and the picture it recorded moves:
// the show got past its first waits for the retrace.
TEST(Window, PowersOffAfterItsSecondsWithTheShowRunning) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    support::ScratchDirectory dir;
    const std::string hashes = (dir.path() / "hashes").string();
    const auto run =
        run_korva(ProgramRequest({"--power-off-after", "4", "--frame-hashes", hashes, "--data-dir",
                                  host_test::data_directory()})
                      .typing("2\n")
                      .with_environment({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}));
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> pictures;
    for (const std::string& line : lines_of(dir.read("hashes"))) {
        pictures.insert(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_GT(pictures.size(), 50u);
}

// Two headless runs of the whole show leave the same frames and the same sound; the outputs
// have their documented formats.
TEST(Headless, WholeShowRecordsTheSameTwice) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    support::ScratchDirectory dir;
    auto record = [&](const std::string& tag) {
        const auto run =
            run_korva(ProgramRequest({"--headless", "--free-memory", "440000", "--data-dir",
                                      host_test::data_directory(), "--frame-hashes",
                                      (dir.path() / ("hashes" + tag)).string(), "--timeline",
                                      (dir.path() / ("timeline" + tag)).string(), "--wav",
                                      (dir.path() / ("wav" + tag)).string()})
                          .typing("2\n"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Hope to see you somewhere !"), std::string::npos);
    };
    record("1");
    record("2");
    const std::string hashes = dir.read("hashes1");
    EXPECT_EQ(hashes, dir.read("hashes2"));
    EXPECT_EQ(dir.read("wav1"), dir.read("wav2"));
    EXPECT_EQ(dir.read("timeline1"), dir.read("timeline2"));

    const std::vector<std::string> frames = lines_of(hashes);
    ASSERT_GT(frames.size(), 1000u);
    const std::regex hash_line("(\\d+) (\\d+) [0-9a-f]{16}");
    for (size_t i = 0; i < frames.size(); i += 997) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(frames[i], m, hash_line)) << frames[i];
        EXPECT_EQ(std::stoul(m[1]), i);
    }
    const std::vector<std::string> timeline = lines_of(dir.read("timeline1"));
    ASSERT_EQ(timeline.size(), 12u);
    EXPECT_EQ(timeline[0], "part\tstart\twait\tearly\tend\tframes\tpeak_heap");
    EXPECT_EQ(timeline[1].substr(0, 6), "intro\t");
    EXPECT_EQ(timeline[11].substr(0, 7), "ending\t");

    const std::string wav = dir.read("wav1");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    const auto u32 = [&wav](size_t at) {
        uint32_t value = 0;
        for (size_t k = 4; k-- > 0;) value = value << 8 | static_cast<uint8_t>(wav[at + k]);
        return value;
    };
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(40), wav.size() - 44);
    // The sound lasts as long as the machine ran: the last frame's time in microseconds.
    std::smatch last;
    std::regex_match(frames.back(), last, hash_line);
    const double frames_seconds = std::stod(last[2]) / 1e6;
    EXPECT_NEAR(static_cast<double>((wav.size() - 44) / 4) / 44100.0, frames_seconds, 0.1);
    // The progress line's share of the whole rests on the show's length.
    EXPECT_NEAR(frames_seconds, host::show_seconds, 0.5);
}

}  // namespace
