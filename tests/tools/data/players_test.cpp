// The composed modules in the players that must read them: our own loader on the virtual PC,
// and the reference players that musicians use to hear them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hardware/tick_service.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "tests/support/machine_run.h"
#include "tests/support/scratch_directory.h"
#include "tests/tools/data/module_view.h"
#include "tools/data/modules.h"

namespace composer_test {
namespace {

// Each composed module is written to a scratch directory and given to three readers: our loader
// inside the virtual machine, and openmpt123 and xmp as child processes. The fixture parses the
// same bytes with read_module first, and that view supplies the counts, orders and lengths that
// our loader and openmpt123 must agree with. The tests for the outside players run a version
// command first and skip themselves when it fails, so a machine without those programs still
// passes.
struct ModuleFile {
    const char* name;
    std::vector<uint8_t> (*build)();
    int speed;
};

const ModuleFile kFiles[] = {
    {"KORVA.002", tools::build_parts_module, 8},
    {"KORVA.003", tools::build_credits_module, 12},
};

class PlayedBy : public testing::TestWithParam<ModuleFile> {
  protected:
    void SetUp() override {
        bytes_ = GetParam().build();
        view_ = read_module(bytes_);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // parsed view.
        ASSERT_EQ(view_.error, "");
        dir_.write(GetParam().name, bytes_);
    }
    std::string path() const { return (dir_.path() / GetParam().name).string(); }

    std::vector<uint8_t> bytes_;
    ModuleView view_;
    support::ScratchDirectory dir_;
};

// Counts sync marks in the parsed file. The condition must match the one applied to the loaded
// grids, where a command of 255 stands for none.
int sync_cells(const ModuleView& m) {
    int count = 0;
    for (const Pattern& p : m.patterns) {
        for (const Cell& c : p.cells) count += c.has_command && c.info == 0x80 ? 1 : 0;
    }
    return count;
}

TEST_P(PlayedBy, OurLoaderTakesEveryPatternAndSample) {
    // The results live outside the lambda so that they can be checked after the machine has
    // finished.
    int grids = 0, grid_syncs = 0;
    uint32_t end_of_samples = 0;
    std::vector<uint8_t> orders;
    support::RunOptions options;
    options.config.directory = dir_.path();
    support::run_in_machine(
        [&] {
            music::music_open(0x220);
            music::load_module(GetParam().name);
            for (size_t i = 0; i < view_.patterns.size(); ++i) {
                const music::PatternGrid* grid = music::pattern_grids[i];
                // A pattern that was not loaded is passed over here and shows up as a low grid
                // count below.
                if (grid == nullptr) continue;
                ++grids;
                for (const auto& row : grid->cells) {
                    for (const music::PatternCell& c : row) {
                        grid_syncs += c.command != 255 && c.info == 0x80 ? 1 : 0;
                    }
                }
            }
            // The last sample ends at the sum of all lengths only when the first starts at 0 and
            // no gaps lie between: lengths of 1000 and 500 put the last at 1000 and its end at
            // 1500. At least one sample is needed, or the index would wrap.
            const music::InstrumentHeader& last = music::instruments[view_.samples.size() - 1];
            end_of_samples = last.sample_address + last.length;
            // The orders are copied before the module is released, and only as many as its header
            // counts.
            orders.assign(music::order_list.begin(),
                          music::order_list.begin() + music::module_header.order_count);
            music::free_patterns();
            music::music_close();
        },
        options);
    EXPECT_EQ(grids, static_cast<int>(view_.patterns.size()));
    EXPECT_EQ(grid_syncs, sync_cells(view_));
    uint32_t total = 0;
    for (const Sample& s : view_.samples) total += s.length;
    EXPECT_EQ(end_of_samples, total) << "every sample uploaded, back to back";
    EXPECT_EQ(orders, view_.orders);
}

// Runs a command and returns its standard output, or nullopt when it could not run or failed.
std::optional<std::string> output_of(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    // The shell returns a nonzero status for a program it cannot find, so a missing player also
    // gives nullopt.
    return pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

// The value of a "Name....: value" line.
std::string field(const std::string& text, const std::string& name) {
    size_t at = 0;
    while (at < text.size()) {
        // The last line may lack a newline; find then gives npos, and the minimum turns that into
        // the end of the text.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(':');
        // Only dots and spaces may stand between the name and the colon, so asking for "Orders"
        // does not match a longer label that begins with it.
        if (line.starts_with(name) && colon != std::string::npos &&
            line.find_first_not_of(". ", name.size()) == colon) {
            return line.substr(line.find_first_not_of(' ', colon + 1));
        }
        at = end + 1;
    }
    return std::string();
}

TEST_P(PlayedBy, OpenmptReadsTheSameSongAtOurPace) {
    if (!output_of("openmpt123 --version")) GTEST_SKIP() << "openmpt123 is not installed";
    const auto info = output_of("openmpt123 --info " + path());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(field(*info, "Channels"), "16");
    // The expected count is the played orders alone, without the end marks that pad the list.
    EXPECT_EQ(field(*info, "Orders"), std::to_string(view_.song().size()));
    EXPECT_EQ(field(*info, "Patterns"), std::to_string(view_.patterns.size()));
    // Speed and tempo make a reference player's row last as long as ours, speed ticks of the
    // 70 Hz clock; the players round a tick to whole output samples, so allow half a percent.
    int minutes = 0;
    double seconds = 0.0;
    // A duration of "2:03.5" is read as 2 and 3.5, which makes 123.5 seconds.
    ASSERT_EQ(std::sscanf(field(*info, "Duration").c_str(), "%d:%lf", &minutes, &seconds), 2);
    // Every order plays 64 rows. Ten orders at speed 8 make 5120 ticks, about 73 seconds at 70 Hz,
    // which allows a difference of some 0.37 seconds.
    const double ours =
        64.0 * static_cast<double>(view_.song().size()) * GetParam().speed / hardware::tick_hz;
    EXPECT_NEAR(minutes * 60 + seconds, ours, ours * 0.005);
}

TEST_P(PlayedBy, XmpLoadsIt) {
    if (!output_of("xmp --version")) GTEST_SKIP() << "xmp is not installed";
    const auto info = output_of("xmp --load-only " + path());
    ASSERT_TRUE(info.has_value());
    EXPECT_NE(info->find("Channels     : 16"), std::string::npos) << *info;
}

INSTANTIATE_TEST_SUITE_P(Modules, PlayedBy, testing::ValuesIn(kFiles), [](const auto& test) {
    // "KORVA." is six characters long, so the rest is the extension. Test names may not contain a
    // dot, which rules out the file name itself.
    return std::string(test.param.name).substr(6) == "002" ? std::string("parts")
                                                           : std::string("credits");
});

}  // namespace
}  // namespace composer_test
