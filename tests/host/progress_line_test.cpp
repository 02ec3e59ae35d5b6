// The progress line of a headless run on a terminal.
#include <gtest/gtest.h>

#include "host/recorder.h"

namespace {

struct ProgressCase {
    const char* part;
    double seconds;
    std::optional<double> pace;
    const char* line;
};

class ProgressLine : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsThePartTheTimeItsShareAndWhatIsLeft) {
    const ProgressCase c = GetParam();
    EXPECT_EQ(host::progress_line(c.part, c.seconds, c.pace), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    testing::Values(ProgressCase{"", 0.4, std::nullopt, "korva:   0.4 s of 244 s (  0 %)"},
                    ProgressCase{"cube", 120.0, std::nullopt,
                                 "korva: cube, 120.0 s of 244 s ( 49 %)"},
                    // Recording at four times real time: 34.2 machine seconds are 8.6 s.
                    ProgressCase{"ending", 210.0, 4.0,
                                 "korva: ending, 210.0 s of 244 s ( 86 %), about 9 s left"},
                    // A show past its usual end stops at the whole and nothing left.
                    ProgressCase{"ending", 250.0, 2.0,
                                 "korva: ending, 250.0 s of 244 s (100 %), about 0 s left"}));

}  // namespace
