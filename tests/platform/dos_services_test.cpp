// DOS services: files, number scanning, the console, exit hooks, power-off and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine_run.h"
#include "tests/support/scratch_directory.h"

namespace {

struct NameCase {
    const char* name;
    bool found;
};

class DosOpen : public testing::TestWithParam<NameCase> {};

TEST_P(DosOpen, FindsPlainNamesWithoutRegardToCaseOnly) {
    const NameCase c = GetParam();
    support::ScratchDirectory dir;
    dir.write("KORVA.001", std::string("abc"));
    // This file exists one level above the program's directory, so the name ../x fails because of
    // its path and not because the file is absent.
    dir.write("x", std::string("outside"));
    std::filesystem::create_directory(dir.path() / "sub");
    dir.write("sub/INNER.DAT", std::string("inner"));
    support::RunOptions options;
    options.config.directory = dir.path() / "sub";
    std::filesystem::copy_file(dir.path() / "KORVA.001", dir.path() / "sub" / "korva.001");
    support::run_in_machine(
        [c] {
            const platform::FileHandle file = platform::dos_open(c.name, platform::OpenMode::read);
            // A handle of 0 or more means the file is open; a negative one means it was not found.
            EXPECT_EQ(file >= 0, c.found) << c.name;
            // The close also runs after a failed open, so it has to accept a negative handle.
            platform::dos_close(file);
        },
        options);
}

// KORVA.0011 would match KORVA.001 if its extension were cut to three characters, so a name that
// is too long must be refused and not shortened. Names with a directory or a drive fail even where
// the last part exists.
INSTANTIATE_TEST_SUITE_P(
    Names, DosOpen,
    testing::Values(NameCase{"KORVA.001", true}, NameCase{"korva.001", true},
                    NameCase{"Korva.001", true}, NameCase{"inner.dat", true},
                    NameCase{"../x", false}, NameCase{"..", false}, NameCase{"a/b", false},
                    NameCase{"sub/INNER.DAT", false}, NameCase{"..\\KORVA.001", false},
                    NameCase{"C:KORVA.001", false}, NameCase{"KORVA.0011", false},
                    NameCase{"KORVAKORV.001", false}, NameCase{"KORVA.*", false},
                    NameCase{"", false}, NameCase{"MISSING.DAT", false}));

TEST(DosFiles, ReadSeekLengthAndWriteAFile) {
    support::ScratchDirectory dir;
    dir.write("DATA.BIN", std::string("0123456789"));
    support::RunOptions options;
    options.config.directory = dir.path();
    support::run_in_machine(
        [] {
            const platform::FileHandle in =
                platform::dos_open("data.bin", platform::OpenMode::read);
            ASSERT_GE(in, 0);
            EXPECT_EQ(platform::dos_length(in), 10);
            EXPECT_EQ(platform::dos_seek(in, 7), 7);
            // The zeros end the string for the comparison below, as the read stores only three
            // characters.
            char bytes[8] = {};
            // From position 7 of 10 only three bytes remain; a read past the end returns the
            // number it got.
            EXPECT_EQ(platform::dos_read(in, bytes, 8), 3);
            EXPECT_STREQ(bytes, "789");
            platform::dos_close(in);
            // A closed handle gives -1, not 0, which keeps the error apart from the end of the
            // file.
            EXPECT_EQ(platform::dos_read(in, bytes, 1), -1);
            const platform::FileHandle out =
                platform::dos_open("new.txt", platform::OpenMode::write_create);
            ASSERT_GE(out, 0);
            EXPECT_EQ(platform::dos_write(out, "hi", 2), 2);
            // left open: the run time's clean-up closes it
        },
        options);
    EXPECT_EQ(dir.read("NEW.TXT"), "hi");
}

// A result is 1 for a number read, 0 when something else stands in the way and -1 at the end of
// the input.
struct ScanCase {
    const char* input;
    std::vector<int> results;      // console_scan_decimal's results, one per call
    std::vector<uint16_t> values;  // the values of the calls that read a number
};

class ScanDecimal : public testing::TestWithParam<ScanCase> {};

// Each call is followed by console_discard_line when it did not read a number, as the menu does.
TEST_P(ScanDecimal, ReadsAsScanfIntoAnUnsigned16BitValue) {
    const ScanCase c = GetParam();
    support::RunOptions options;
    options.config.console_input = c.input;
    support::run_in_machine(
        [&c] {
            std::vector<int> results;
            std::vector<uint16_t> values;
            // The expected results also set the number of calls, so a case lists them up to the
            // last call it wants made.
            for (size_t i = 0; i < c.results.size(); ++i) {
                uint16_t value = 0;
                const int result = platform::console_scan_decimal(value);
                results.push_back(result);
                if (result == 1) values.push_back(value);
                // Without this the rejected characters would stay in the input, and abc would fail
                // on the next call again instead of letting the 2 through.
                if (result != 1) platform::console_discard_line();
            }
            EXPECT_EQ(results, c.results);
            EXPECT_EQ(values, c.values);
        },
        options);
}

// Values wrap to 16 bits: -1 gives 65535, and 99999 - 65536 gives 34463. Leading spaces are
// skipped but a line end is not, so an empty line gives 0. That is also why the first case reads
// 0, then meets the rest of its line, and only then the end of the input.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScanDecimal,
    testing::Values(ScanCase{"0\n", {1, 0, -1}, {0}}, ScanCase{"7\n", {1}, {7}},
                    ScanCase{"-1\n", {1}, {65535}}, ScanCase{"99999\n", {1}, {34463}},
                    ScanCase{"abc\n2\n", {0, 1}, {2}}, ScanCase{"  2\n", {1}, {2}},
                    ScanCase{"\n2\n", {0, 1}, {2}}, ScanCase{"-x\n+3\n", {0, 1}, {3}},
                    ScanCase{"12ab\n", {1, 0, -1}, {12}}, ScanCase{"", {-1}, {}},
                    ScanCase{"   ", {-1}, {}}));

TEST(Console, PrintfGoesToTheConsoleAndErrorsApart) {
    const support::RunRecord run = support::run_in_machine([] {
        platform::console_printf("Selection >%d\n", 4);
        platform::console_error_printf("no %s\n", "input");
    });
    EXPECT_EQ(run.console, "Selection >4\n");
    EXPECT_EQ(run.errors, "no input\n");
}

// Hooks and main routines are plain functions without arguments, so they leave their traces in
// this shared string. Each test that reads it clears it first.
std::string hook_log;

void log_a() {
    hook_log += "a";
}
void log_b() {
    hook_log += "b";
}
void log_c() {
    hook_log += "c";
}
void log_main() {
    hook_log += "M";
}
void log_exit_in_main() {
    hook_log += "M";
    platform::dos_exit(255);
    // dos_exit does not return, so this text must not turn up in the log.
    hook_log += "never";
}

// Startup hooks run from the lowest priority up, so log_a at 40 comes before log_b at 64 although
// it is added later. Exit hooks run from the highest down, and of two with the same priority the
// one added last goes first. The log is therefore ab, the main routine's M, then bac.
void install_hooks() {
    platform::add_startup_hook(log_b, 64);
    platform::add_startup_hook(log_a, 40);
    platform::add_exit_hook(log_c, 40);
    platform::add_exit_hook(log_a, 64);
    platform::add_exit_hook(log_b, 64);
}

struct HookCase {
    void (*main)();
    const char* log;
    int status;
};

class Hooks : public testing::TestWithParam<HookCase> {};

TEST_P(Hooks, RunByPriorityAroundTheMainRoutineOnEveryWayOut) {
    const HookCase c = GetParam();
    hook_log.clear();
    const support::RunRecord run = support::run_program({install_hooks, c.main});
    EXPECT_EQ(hook_log, c.log);
    EXPECT_EQ(run.exit_status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Exits, Hooks,
                         testing::Values(HookCase{log_main, "abMbac", 0},
                                         HookCase{log_exit_in_main, "abMbac", 255}),
                         [](const testing::TestParamInfo<HookCase>& case_info) {
                             // The status makes the name of each case unique, which the test
                             // library requires.
                             return "status" + std::to_string(case_info.param.status);
                         });

TEST(Hooks, ExitClosesFilesAfterTheProgramHooks) {
    support::ScratchDirectory dir;
    support::RunOptions options;
    options.config.directory = dir.path();
    // Both variables are static because the hook and the main routine are lambdas without
    // captures.
    static platform::FileHandle file = -1;
    static int32_t written_in_hook = 0;
    support::run_program({[] {
                              // The hook writes to a file that the main routine opened and left
                              // open. The write succeeds only if files are closed after the hooks
                              // have run.
                              platform::add_exit_hook(
                                  [] { written_in_hook = platform::dos_write(file, "!", 1); }, 64);
                          },
                          [] {
                              file =
                                  platform::dos_open("LOG.TXT", platform::OpenMode::write_create);
                              platform::dos_exit(3);
                          }},
                         options);
    EXPECT_EQ(written_in_hook, 1);
    EXPECT_EQ(dir.read("LOG.TXT"), "!");
}

// The sequence of the portable generator of the classic C libraries, from seed 1 at power-on
// (whatever an earlier run left) and again after srand(1); another seed another sequence.
TEST(CLibrary, RandGivesTheClassicFifteenBitSequence) {
    // The first value follows from state = 1 * 1103515245 + 12345 = 1103527590; divided by 65536
    // that is 16838, and the low 15 bits are kept.
    const std::vector<int16_t> seed_one = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    const auto draw = [] {
        std::vector<int16_t> values(8);
        for (int16_t& v : values) v = platform::rand();
        return values;
    };
    // This seed is set before the machine starts and must have no effect on the first draw inside
    // it.
    platform::srand(99);
    support::run_in_machine(
        [&] {
            EXPECT_EQ(draw(), seed_one);
            platform::srand(1);
            EXPECT_EQ(draw(), seed_one);
            platform::srand(2);
            EXPECT_NE(draw(), seed_one);
            // The two start at the opposite ends of the range, so the checks pass only if 0 and
            // rand_max are really drawn. The seed fixes the sequence, so the outcome doesn't vary
            // from run to run.
            int16_t low = platform::rand_max, high = 0;
            for (int i = 0; i < 100000; ++i) {
                const int16_t v = platform::rand();
                low = std::min(low, v);
                high = std::max(high, v);
            }
            EXPECT_EQ(low, 0);
            EXPECT_EQ(high, platform::rand_max);
        },
        {});
}

TEST(PowerOff, EndsTheProgramAtTheNextIdleAndStillRunsExitHooks) {
    hook_log.clear();
    const support::RunRecord run = support::run_program({[] { platform::add_exit_hook(log_c, 64); },
                                                         [] {
                                                             platform::power_off();
                                                             // power_off itself returns; the endless loop is left
                                                             // only because idle ends the program.
                                                             for (;;) platform::idle();
                                                         }});
    EXPECT_TRUE(run.powered_off);
    EXPECT_EQ(hook_log, "c");
}

// Every kind of port access ends a powered-off program before the code after it runs.
TEST(PowerOff, EndsTheProgramAtTheNextPortAccess) {
    using Access = void (*)();
    const Access accesses[] = {
        [] { platform::outp(0x3C9, 1); },
        [] { static_cast<void>(platform::inp(0x3DA)); },
        [] { platform::outpw(0x3D4, 0x0309); },
        [] { static_cast<void>(platform::inpw(0x3C8)); },
    };
    // The main routine below can't capture, so the access under test reaches it through this
    // static variable.
    static Access access;
    for (size_t i = 0; i < std::size(accesses); ++i) {
        SCOPED_TRACE(i);
        access = accesses[i];
        hook_log.clear();
        const support::RunRecord run = support::run_program({nullptr, [] {
                                                                 platform::power_off();
                                                                 access();
                                                                 hook_log += "after";
                                                             }});
        EXPECT_TRUE(run.powered_off);
        // No hooks are installed here, so an entry in the log could only come from the line after
        // the access.
        EXPECT_EQ(hook_log, "");
    }
}

// A small program that draws from the timer: every tick a pixel changes.
std::atomic<uint16_t> tick_count{0};
void tick_handler() {
    tick_count = static_cast<uint16_t>(tick_count + 1);
    platform::outp(0x20, 0x20);
}
void drawing_main() {
    // The counter is left at 140 or more by a previous run; without the reset a second run would
    // skip its loop and draw nothing.
    tick_count = 0;
    platform::bios_set_mode(0x13);
    platform::set_vector(8, tick_handler);
    platform::outp(0x43, 0x36);
    // The bytes 0x95 and 0x42 make the divisor 0x4295, or 17045, about 70 ticks a second. The
    // loop's 140 ticks therefore last about two seconds, enough for the more than 100 pictures
    // that the determinism test asks for.
    platform::outp(0x40, 0x95);
    platform::outp(0x40, 0x42);
    platform::outp(0x3C8, 1);
    for (int v : {63, 20, 0}) platform::outp(0x3C9, static_cast<uint8_t>(v));
    while (tick_count < 140) {
        // Each tick lights the pixel seven further on, and the remainder keeps the index within
        // the 64000 bytes of the screen. Passes within one tick write the same pixel again, so the
        // number of idle steps per tick doesn't alter the picture.
        platform::video_memory()[tick_count * 7u % 64000] = 1;
        platform::idle();
    }
}

TEST(Determinism, TwoRunsGiveTheSameFramesAndTimes) {
    const support::RunRecord first = support::run_program({nullptr, drawing_main});
    const support::RunRecord second = support::run_program({nullptr, drawing_main});
    // Two runs without pictures would also be equal, so a minimum number is required before they
    // are compared.
    ASSERT_GT(first.hashes.size(), 100u);
    EXPECT_EQ(first.hashes.size(), second.hashes.size());
    // The shorter length bounds the loop, so runs of different length fail the check above without
    // reading past the end of either list.
    for (size_t i = 0; i < std::min(first.hashes.size(), second.hashes.size()); ++i) {
        EXPECT_EQ(first.hashes[i].hash, second.hashes[i].hash) << i;
        EXPECT_EQ(first.hashes[i].time, second.hashes[i].time) << i;
    }
    EXPECT_EQ(first.end_time, second.end_time);
    EXPECT_EQ(first.sound, second.sound);
    // The drawing must change the hashes; if it did not, equal hashes in both runs would prove
    // nothing.
    EXPECT_NE(first.hashes.front().hash, first.hashes.back().hash);
}

}  // namespace
