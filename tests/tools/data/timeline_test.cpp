// The parts' module against the show's timing: each of the first nine parts loads, waits for
// a sync mark and runs its script for a fixed number of ticks; the cage follows without a
// wait, and the music must have fallen silent inside the cage's black tail.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/part_runner.h"
#include "music/sequencer.h"
#include "parts/cage.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/spiral.h"
#include "parts/textured_solids.h"
#include "parts/tunnel.h"
#include "parts/warp_pool.h"
#include "tests/tools/data/module_view.h"
#include "tools/data/modules.h"

namespace composer_test {
namespace {

constexpr int kTicksPerRow = music::initial_ticks_per_row;
constexpr int kBarTicks = 16 * kTicksPerRow;

struct Part {
    const char* name;
    int script_ticks;
    int load_ticks;  // ticks the part's own loading waits on the display
    int waits;
};

using framework::script_ticks;
constexpr Part kWaitingParts[] = {
    {"logos", script_ticks(parts::logo_intro_script), 2, 1},
    {"title", script_ticks(parts::flame_title_script), 0, 1},
    {"sphere", script_ticks(parts::sphere_script), 0, 1},
    {"tunnel", script_ticks(parts::tunnel_script), 0, 1},
    {"pool", script_ticks(parts::warp_pool_script), 0, 2},
    {"spiral", script_ticks(parts::spiral_script), 0, 1},
    {"cube", script_ticks(parts::cube_script), 0, 1},
    {"tube", script_ticks(parts::tube_script), 0, 1},
    {"block", script_ticks(parts::block_script), 0, 1},
};
constexpr int kCageTicks = script_ticks(parts::cage_script);
// The cage's screen is black from here to its end.
constexpr int kCageBlack = framework::event_tick(parts::cage_script, parts::cage_event::black);

// How the machine runs the show: the ticks a part's last frame takes after its script ends,
// and extra loading time.
struct Machine {
    const char* name;
    int frame_tail;
    int extra_load;
};

constexpr Machine kMachines[] = {
    {"instant", 0, 0},
    {"steady", 1, 0},
    {"slow loading", 2, 6},
};

std::vector<int> sync_ticks(const ModuleView& m) {
    std::vector<int> ticks;
    for (const PlayedRow& row : played_rows(m, kTicksPerRow)) {
        for (int ch = 0; ch < 16; ++ch) {
            const Cell& c = row.pattern->at(row.row, ch);
            if (c.has_command && c.command != 255 && c.info == 0x80) {
                ticks.push_back(row.tick);
                break;
            }
        }
    }
    return ticks;
}

// Runs the part sequence on the sync marks; returns the tick at which the cage starts.
int run_parts(const std::vector<int>& marks, const Machine& machine) {
    int now = 0;
    size_t next = 0;
    for (const Part& part : kWaitingParts) {
        now += part.load_ticks + machine.extra_load;
        for (int w = 0; w < part.waits; ++w) {
            SCOPED_TRACE(part.name);
            if (next >= marks.size()) {
                ADD_FAILURE() << "no mark left to wait for";
                return now;
            }
            EXPECT_GT(marks[next], now) << "the mark was already raised when the wait began";
            while (next < marks.size() && marks[next] <= now) ++next;
            if (next >= marks.size()) return now;
            EXPECT_LE(marks[next] - now, kBarTicks) << "the wait lasts longer than a bar";
            now = std::max(now, marks[next++]);
        }
        now += part.script_ticks + machine.frame_tail;
    }
    EXPECT_EQ(next, marks.size()) << "marks beyond the last wait";
    return now;
}

// The first tick from which no channel sounds to the end of the song.
double silent_from(const ModuleView& m) {
    Playback playback(m);
    double last_sound = 0.0;
    const std::vector<PlayedRow> rows = played_rows(m, kTicksPerRow);
    for (size_t i = 0; i < rows.size(); ++i) {
        playback.play(rows[i]);
        const int until = i + 1 < rows.size() ? rows[i + 1].tick : rows[i].tick + kTicksPerRow;
        for (double t = rows[i].tick; t < until; t += 0.25) {
            if (playback.any_audible(t)) last_sound = t + 0.25;
        }
    }
    return last_sound;
}

class PartsTimeline : public testing::TestWithParam<Machine> {
  protected:
    static const ModuleView& parts() {
        static const ModuleView view = read_module(tools::build_parts_module());
        return view;
    }
};

TEST_P(PartsTimeline, EveryWaitStartsBeforeItsMarkAndEndsWithinABar) {
    const std::vector<int> marks = sync_ticks(parts());
    EXPECT_EQ(marks.size(), 10u);
    run_parts(marks, GetParam());
}

TEST_P(PartsTimeline, MusicFallsSilentInsideTheCagesBlackTail) {
    const int cage = run_parts(sync_ticks(parts()), GetParam());
    const double silence = silent_from(parts());
    EXPECT_GE(silence, cage + kCageBlack) << "silent before the screen is black";
    EXPECT_LE(silence, cage + kCageTicks) << "still sounding when the cage ends";
}

INSTANTIATE_TEST_SUITE_P(Machines, PartsTimeline, testing::ValuesIn(kMachines),
                         [](const auto& test) {
                             std::string name = test.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace composer_test
