// The main routine before the parts: the dialogue, the menu, the memory test and a missing archive.
#include "framework/main_routine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/spine_kit.h"

namespace {

// Kept apart from the banner so that the last test can measure its two lines.
const std::string title =
    "KORVA - a production by VORELIN & QUINTARO\n"
    "------------------------------------------\n";
const std::string banner = title +
                           "Welcome to our first demo !\n"
                           "We're really proud to come this far so don't throw this away\n"
                           "just yet...\n"
                           "This is the compo version, so it only works good on faster\n"
                           "computers and only supports Gravis UltraSound\n\n";
const std::string menu =
    "To hear anything, select the base address for the Gravis\n"
    "UltraSound:\n\n"
    "1. 210h\n2. 220h\n3. 230h\n4. 240h\n5. 250h\n6. 260h\n\n";
const std::string prompt = "Selection >";
const std::string retry = "A number between 1 and 6 please\n";
const std::string memory_message =
    "Sorry, you don't have enough memory. About 440Kb of base\nmemory is needed.\n\n";

// Filled by an exit hook, so the port is recorded from inside the run even when that run ends in
// the fatal report.
uint16_t port_chosen = 0;
void remember_port() {
    port_chosen = framework::gus_base_port;
}
void install_port_check() {
    platform::add_exit_hook(remember_port, 40);
}

// The archive holds CHILD.KVC alone, enough to be opened but not to play the show, so a run that
// gets past the set-up still ends by itself.
support::RunRecord run_show(const std::string& input, uint32_t free_memory = 0x9A000,
                            bool with_archive = true) {
    support::ScratchDirectory directory;
    if (with_archive) {
        directory.write("KORVA.001",
                        spine_test::build_archive({{"CHILD.KVC", spine_test::test_palette()}}));
    }
    support::RunOptions options;
    options.config.directory = directory.path();
    options.config.console_input = input;
    options.config.free_memory = free_memory;
    // Cleared so that a port left from an earlier run cannot pass for this one's choice.
    port_chosen = 0;
    return spine_test::run_with_hooks(framework::main_routine, options, install_port_check);
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Mode 0x13 is the 320 x 200 graphics mode; a single recorded picture in it is enough.
bool showed_graphics(const support::RunRecord& run) {
    for (const auto& h : run.hashes) {
        if (h.mode == 0x13) return true;
    }
    return false;
}

// With a small archive the dialogue and the set-up run; the first part that loads an entry the
// archive lacks then ends the run through the fatal report.
TEST(MainRoutine, DialogueThenSetUp) {
    const auto run = run_show("2\n");
    const std::string dialogue = banner + menu + prompt;
    // Only the start is compared, because the fatal report follows the dialogue on the same
    // console.
    EXPECT_EQ(run.console.substr(0, dialogue.size()), dialogue);
    EXPECT_EQ(port_chosen, 0x220);
    EXPECT_TRUE(run.errors.empty());
    // 70 Hz from the set-up until the exit hook's divisor 65535; no other rate in between.
    EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0x95, 0x42, 0xFF, 0xFF}));
}

// The port is 0x200 + 16 * choice, so 3 gives 0x230. An empty line and 99999 are each refused
// once, and " 5" is accepted despite its blank. For "7 2" the rest of the line goes with the
// refused 7: had the 2 been read as the next reply, the port would be 0x220 instead of 0x210.
TEST(MainRoutine, MenuRepliesAndPorts) {
    struct Case {
        const char* input;
        size_t retries;
        uint16_t port;
    };
    const Case cases[] = {
        {"1\n", 0, 0x210},      {"6\n", 0, 0x260},           {"0\n7\n-1\n3\n", 3, 0x230},
        {"abc\n4\n", 1, 0x240}, {"\n99999\n 5\n", 2, 0x250}, {"7 2\n1\n", 1, 0x210},
    };
    for (const Case& c : cases) {
        const auto run = run_show(c.input);
        EXPECT_EQ(count(run.console, retry), c.retries) << c.input;
        // The prompt comes once for each attempt, the accepted one included, hence one more than
        // the refusals.
        EXPECT_EQ(count(run.console, prompt), c.retries + 1) << c.input;
        EXPECT_EQ(port_chosen, c.port) << c.input;
    }
}

// The input runs out at once, after a refused number, and in the middle of a line. Each time the
// program must leave with status 1 and one line of error text instead of asking for ever.
TEST(MainRoutine, InputEndingBeforeAChoiceLeavesEverythingUntouched) {
    for (const char* input : {"", "0\n", "abc"}) {
        const auto run = run_show(input);
        EXPECT_EQ(run.exit_status, 1) << input;
        EXPECT_EQ(count(run.errors, "\n"), 1u) << input;
        EXPECT_FALSE(showed_graphics(run)) << input;
        // Only the exit hook's divisor reaches the timer.
        EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0xFF, 0xFF})) << input;
    }
}

// The limit itself is enough: one byte less prints the message and nothing after it, not even the
// menu, while exactly memory_needed goes on to the menu.
TEST(MainRoutine, MemoryTestAt439999And440000FreeBytes) {
    auto run = run_show("2\n", framework::memory_needed - 1);
    // The whole console is compared here, which is what proves that no menu follows.
    EXPECT_EQ(run.console, banner + memory_message);
    EXPECT_FALSE(showed_graphics(run));
    EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0xFF, 0xFF}));

    run = run_show("2\n", framework::memory_needed);
    EXPECT_EQ(run.console.substr(0, banner.size() + menu.size()), banner + menu);
}

// The dialogue finishes before the archive is looked for, so the report comes after the prompt.
TEST(MainRoutine, MissingArchiveEndsInTheFatalReport) {
    const auto run = run_show("2\n", 0x9A000, false);
    EXPECT_EQ(run.exit_status, 255);
    const std::string start = banner + menu + prompt + "Unable to locate resource file\n\n";
    EXPECT_EQ(run.console.substr(0, start.size()), start);
    // No 0x95, 0x42 pair: the archive is opened before the timer is set to 70 Hz, and only the
    // exit hook's divisor is written.
    EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0xFF, 0xFF}));
}

// The size of 2 * 43 covers both lines with their newlines, so the rule under the title is 42
// characters long as well.
TEST(MainRoutine, BannerTitleIs42Characters) {
    EXPECT_EQ(title.find('\n'), 42u);
    EXPECT_EQ(title.size(), 2 * 43u);
}

}  // namespace
