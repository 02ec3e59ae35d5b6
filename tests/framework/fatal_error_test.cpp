// The fatal report: its heap listing, its exit status and the timer put back on the way out.
#include "framework/fatal_error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hardware/graphics/mode13h.h"
#include "hardware/tick_service.h"
#include "tests/support/spine_kit.h"

namespace {

const std::string heading =
    "         HEAP STATUS\n===========================\n address     size    status\n"
    "---------   ------   ------\n";

// Taken inside the run just before the failure, because fatal_error ends the run and the report's
// total has to match the heap as it stood then.
uint32_t free_at_failure = 0;

// "SSSS:OOOO   nnnnnn   used" with hex digits, a right-aligned six-character size, the state.
bool block_line(const std::string& line) {
    // Checks the half-open range from..to of the line; lower-case digits are refused.
    const auto hex = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (std::string("0123456789ABCDEF").find(line[i]) == std::string::npos) return false;
        }
        return true;
    };
    // The length comes first, so that the indexing and substr calls after it stay in range: 4 + 1
    // + 4 + 3 + 6 + 3 + 4 = 25 characters.
    if (line.size() != 25 || !hex(0, 4) || line[4] != ':' || !hex(5, 9)) return false;
    if (line.substr(9, 3) != "   " || line.substr(18, 3) != "   ") return false;
    const std::string size = line.substr(12, 6);
    // Only leading blanks are allowed: "  1000" passes, while "1000  " fails on its trailing
    // blanks and six blanks fail for want of a digit.
    const size_t digits = size.find_first_not_of(' ');
    if (digits == std::string::npos ||
        size.find_first_not_of("0123456789", digits) != std::string::npos) {
        return false;
    }
    return line.substr(21) == "used" || line.substr(21) == "free";
}

// A newline at the end of the text does not produce an extra empty line, so the result has one
// element for each block listed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(FatalError, ReportWithHeapListingAndStatus255) {
    const auto run = spine_test::run_with_hooks([] {
        graphics::set_graphics_mode();
        graphics::wait_retrace();
        platform::dos_alloc(1000);
        void* first = platform::dos_alloc(60000);
        void* second = platform::dos_alloc(60000);
        // Stays in use behind the two large blocks, so that once freed they are listed as a block
        // of their own instead of joining the free memory after them.
        platform::dos_alloc(32);
        platform::dos_free(first);
        // Together at least 120000 bytes, so a size cut to 16 bits in the listing would show.
        platform::dos_free(second);  // one free block of more than 65535 bytes
        free_at_failure = platform::dos_free_bytes();
        framework::fatal_error("Unable to read from resource file");
    });
    EXPECT_EQ(run.exit_status, 255);
    const std::string message = "Unable to read from resource file\n\n";
    ASSERT_EQ(run.console.substr(0, message.size() + heading.size()), message + heading);
    const std::string total = "\ntotal free memory: " + std::to_string(free_at_failure) + "\n\n";
    const size_t total_at = run.console.find(total);
    // The position is used as an offset and as a length below, so a missing total has to stop the
    // test here.
    ASSERT_NE(total_at, std::string::npos);
    // Compared to the end of the console: the repeated message must be the last thing printed.
    EXPECT_EQ(run.console.substr(total_at + total.size()), message);

    const size_t listing_at = message.size() + heading.size();
    const auto listing = lines_of(run.console.substr(listing_at, total_at - listing_at));
    std::vector<std::string> states;
    bool large_free_block = false;
    for (const std::string& l : listing) {
        EXPECT_TRUE(block_line(l)) << l;
        states.push_back(l.substr(l.size() - 4));
        // The state is tested first, so std::stoul, which skips the leading blanks, reads the size
        // of free blocks only.
        large_free_block |= l.substr(l.size() - 4) == "free" && std::stoul(l.substr(12, 6)) > 65535;
    }
    // The 1000-byte block, the two released blocks as one, the 32-byte block.
    EXPECT_EQ(states, (std::vector<std::string>{"used", "free", "used"}));
    EXPECT_TRUE(large_free_block);
}

// Nothing is allocated before the failure, so the total follows the heading after one empty line.
// Its figure is left unchecked.
TEST(FatalError, EmptyHeapListsNoBlocks) {
    const auto run =
        spine_test::run_with_hooks([] { framework::fatal_error("Not enough memory"); });
    EXPECT_EQ(run.exit_status, 255);
    const std::string start = "Not enough memory\n\n" + heading + "\ntotal free memory: ";
    EXPECT_EQ(run.console.substr(0, start.size()), start);
}

// Port 0x40 takes the divisor low byte first: 0x4295 = 17045 gives 1193182 / 17045, about 70 Hz,
// from timer_install. The 65535 after it can only come from the way out, as the body never removes
// the timer itself.
TEST(FatalError, ExitHookStillRestoresTheTimer) {
    const auto run = spine_test::run_with_hooks([] {
        hardware::timer_install();
        framework::fatal_error("Invalid resource file");
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(spine_test::writes_to(run, 0x40), (std::vector<uint16_t>{0x95, 0x42, 0xFF, 0xFF}));
}

}  // namespace
