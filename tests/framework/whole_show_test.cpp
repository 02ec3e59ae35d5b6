// The whole show on the built data: every part in order, then the end text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/main_routine.h"
#include "tests/support/show_data.h"
#include "tests/support/spine_kit.h"

namespace {

// The whole show on the built data, from the dialogue to the end text.
TEST(WholeShow, RunsEveryPartInOrderAndEndsWithTheEndText) {
    const std::filesystem::path directory = support::show_data_directory();
    if (directory.empty()) GTEST_SKIP() << "no built data in KORVA_DATA";
    support::RunOptions options = support::whole_show_options(directory);
    const auto run = spine_test::run_with_hooks(framework::main_routine, options);
    EXPECT_EQ(run.exit_status, 0) << run.console;
    const std::string title =
        "KORVA - a production by VORELIN & QUINTARO\n"
        "------------------------------------------\n";
    const std::string closing = "Hope to see you somewhere !\n\n";
    const size_t end_text = run.console.rfind(title);
    ASSERT_NE(end_text, std::string::npos);
    ASSERT_GT(end_text, 0u);
    const std::string contact = run.console.substr(end_text + title.size());
    ASSERT_GE(contact.size(), closing.size());
    EXPECT_EQ(contact.substr(contact.size() - closing.size()), closing);
    // A heading, five lines indented by 19 blanks (the last an e-mail address at a reserved
    // example domain), an empty line.
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = contact.find('\n', at)) != std::string::npos; at = next + 1) {
        lines.push_back(contact.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 9u);
    for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(lines[i].substr(0, 19), std::string(19, ' '));
    EXPECT_NE(lines[5].find("@example."), std::string::npos);
    EXPECT_EQ(lines[6], "");

    // Parts begin and end one after another in their order.
    std::vector<uint32_t> begun;
    uint32_t open = 0;
    for (const support::Mark& mark : run.marks) {
        if (mark.what == platform::Trace::part_begin) {
            EXPECT_EQ(open, 0u);
            open = mark.value;
            begun.push_back(mark.value);
        } else if (mark.what == platform::Trace::part_end) {
            EXPECT_EQ(mark.value, open);
            open = 0;
        }
    }
    std::vector<uint32_t> in_order;
    for (uint32_t n = 1; n <= static_cast<uint32_t>(framework::PartNumber::ending); ++n) {
        in_order.push_back(n);
    }
    EXPECT_EQ(begun, in_order);
    EXPECT_FALSE(run.graphics_hashes().empty());
    EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0x95, 0x42, 0xFF, 0xFF}));
}

}  // namespace

// A run starts from the program's data as the loader read it, whatever an earlier run in the
// same process left behind: a whole show, or one switched off in the middle of a part. ctest
// runs each test in a process of its own, so the first run here is a fresh one.
TEST(WholeShow, RunsAsAFreshOneAfterEarlierRunsInTheSameProcess) {
    const std::filesystem::path directory = support::show_data_directory();
    if (directory.empty()) GTEST_SKIP() << "no built data in KORVA_DATA";
    const platform::Program show{framework::install_hooks, framework::main_routine};
    const support::RunOptions options = support::whole_show_options(directory);
    const support::RunRecord fresh = support::run_program(show, options);
    ASSERT_EQ(fresh.exit_status, 0) << fresh.errors;
    const struct {
        const char* before;
        framework::PartNumber part;  // the earlier run is switched off 5 s into it
    } cases[] = {
        {"the whole show", framework::PartNumber{0}},
        {"a show switched off in the tunnel", framework::PartNumber::tunnel},
        {"a show switched off in the cage", framework::PartNumber::cage},
        {"a show switched off in the ending", framework::PartNumber::ending},
    };
    for (const auto& c : cases) {
        support::RunOptions earlier = options;
        earlier.power_off_in_part = static_cast<uint32_t>(c.part);
        earlier.power_off_after = 5 * platform::pit_input_hz;
        earlier.hash_frames = false;
        EXPECT_EQ(support::run_program(show, earlier).powered_off,
                  c.part != framework::PartNumber{0})
            << c.before;
        const support::RunRecord again = support::run_program(show, options);
        EXPECT_TRUE(again.hashes == fresh.hashes) << "frames after " << c.before;
        EXPECT_TRUE(again.sound == fresh.sound) << "sound after " << c.before;
        EXPECT_EQ(again.console, fresh.console) << c.before;
    }
}
