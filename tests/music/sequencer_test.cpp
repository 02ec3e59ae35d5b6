// The row sequencer on tables set up by the tests: frequencies, row timing, sync marks, the end
// of the order list, note-off and instrument changes, and its guards against bad tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware/tick_service.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "tests/support/music_machine.h"

namespace music_test {
namespace {

using music::PatternCell;
using music::PatternGrid;

// A note holds its octave in the high four bits and its semitone in the low four; the semitone's
// period is shifted right by the octave. The shift drops bits, so an octave up is not an exact
// doubling: 1712 >> 4 is 107 and 1712 >> 5 is 53, which takes 223 to 450 rather than 446. At rate
// 1 the result stays at 1 instead of falling to 0.
TEST(NoteFrequency, FollowsThePeriodTableAndTheRate) {
    struct Case {
        uint32_t rate;
        uint8_t note;
        uint16_t frequency;
    };
    for (const Case c : {Case{8363, 0x40, 223}, Case{8363, 0x41, 236}, Case{8363, 0x50, 450},
                         Case{8363, 0x30, 112}, Case{22050, 0x40, 587}, Case{1, 0x00, 1},
                         Case{1, 0x40, 1}, Case{1, 0x89, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << std::hex << int{c.note});
        EXPECT_EQ(music::note_frequency(c.rate, c.note), c.frequency);
    }
}

// A note counts only while its shifted period is above 0: 907 >> 9 is 1, so 9Bh is defined, while
// 907 >> 10 and 1712 >> 11 are 0, so ABh and B0h are not.
TEST(NoteFrequency, UndefinedNotesHaveNone) {
    struct Case {
        uint8_t note;
        bool defined;
    };
    // Semitones 12..15 have no period; octave 10 shifts 907 to 0 but 1712 to 1.
    for (const Case c : {Case{0x4C, false}, Case{0x4F, false}, Case{0x9B, true}, Case{0xA0, true},
                         Case{0xAB, false}, Case{0xB0, false}, Case{0x0B, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.note});
        EXPECT_EQ(music::note_has_frequency(c.note), c.defined);
    }
}

// The sequencer's pattern_grids point at these two, so they have to outlive each run; set_tables
// blanks them for reuse.
PatternGrid grids[2];

// In note, instrument, volume and command 255 means that nothing is given. Zero would not do,
// since 0 is a real note and a real instrument.
void clear_grid(PatternGrid& grid) {
    for (auto& row : grid.cells)
        for (PatternCell& cell : row) cell = PatternCell{255, 255, 255, 255, 0};
}

// A module of two patterns in the tables, played in the order given, one instrument looping.
void set_tables(std::vector<uint8_t> orders) {
    clear_grid(grids[0]);
    clear_grid(grids[1]);
    music::module_header = {};
    // Counts each entry given, a 255 included. A list without 255, such as {1, 0}, is ended by
    // this count of 2 alone; the zeros behind it would otherwise play as pattern 0.
    music::module_header.order_count = static_cast<uint16_t>(orders.size());
    music::order_list.fill(0);
    std::copy(orders.begin(), orders.end(), music::order_list.begin());
    music::pattern_grids = {};
    music::pattern_grids[0] = &grids[0];
    music::pattern_grids[1] = &grids[1];
    music::instruments = {};
    music::instruments[0].length = 1000;
    music::instruments[0].flags = 1;
    music::instruments[0].loop_start = 100;
    music::instruments[0].loop_end = 900;
    music::instruments[0].base_rate = 8363;
    music::instruments[0].sample_address = 0x1000;
    // The flags stay 0 from the reset above, so this instrument plays once, up to its last sample
    // at 2000h + 199.
    music::instruments[1].length = 200;
    music::instruments[1].base_rate = 22050;
    music::instruments[1].sample_address = 0x2000;
    music::ticks_per_row = music::initial_ticks_per_row;
    music::music_loop = 0;
    // Cleared by hand because start_music leaves an old mark standing, and one test's mark would
    // reach the next.
    music::music_sync = 0;
    music::music_running = 0;
}

// Runs `body` on the machine with the card open; the log holds what came after the opening.
CardLog run(const std::function<void()>& body) {
    CardLog log;
    run_on_machine(
        [&] {
            music::music_open(test_base);
            // Opening the card writes to it as well. Dropping those operations lets the tests
            // count writes exactly and expect an empty log.
            log.operations.clear();
            body();
        },
        log);
    return log;
}

void ticks(int n) {
    for (int i = 0; i < n; ++i) music::music_tick();
}

size_t count(const std::vector<std::string>& ops, const std::string& op) {
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
}

TEST(Sequencer, FirstRowComesTicksPerRowTicksAfterTheStart) {
    set_tables({0, 255});
    grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
    const CardLog log = run([] {
        music::start_music(0);
        // Rows fall on every eighth tick counted from the start: after seven ticks the channel is
        // still silent, and the eighth plays row 0.
        ticks(7);
        EXPECT_TRUE(music::channels[0].playing == 0);
        ticks(1);
        EXPECT_EQ(music::channels[0].playing, 1);
        EXPECT_EQ(music::channels[0].frequency, 223);
        EXPECT_EQ(music::channels[0].volume, 63);
        EXPECT_EQ(music::channels[0].loop_start, 0x1000u + 100);
        EXPECT_EQ(music::channels[0].loop_end, 0x1000u + 900);
    });
    // The looped voice starts at full volume from the sample's start.
    const auto ops = from(log.operations, "voice 0");
    ASSERT_GE(ops.size(), 30u);
    // The address is split above its low 7 bits: the upper part goes to register 0A, and the low
    // bits, all 0 in 1000h, to 0B.
    EXPECT_EQ(ops[2], "w16 0B 0000");
    EXPECT_EQ(ops[3], "w16 0A 0020");  // 1000h >> 7
    EXPECT_EQ(count(ops, "w16 08 DFC0"), 1u);
    EXPECT_EQ(count(ops, "w8 00 08"), 1u);
}

// A mark needs a command, whichever it is, and info equal to 80h; 81h has that bit set too but
// does not count. Two marks on one row leave the level at 1, so the waiting side sees one mark,
// not two.
TEST(Sequencer, SyncIsALevelRaisedByACommandCellWithInfo80) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, PatternCell>> cells;  // channel, cell on row 0
        uint16_t sync;
    };
    const std::vector<Case> cases = {
        {"command with 80h", {{5, {255, 255, 255, 0x01, 0x80}}}, 1},
        {"two channels", {{0, {255, 255, 255, 0x13, 0x80}}, {9, {255, 255, 255, 0x01, 0x80}}}, 1},
        {"no command", {{5, {255, 255, 255, 255, 0x80}}}, 0},
        {"other info", {{5, {255, 255, 255, 0x01, 0x81}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_tables({0, 255});
        for (const auto& [channel, cell] : c.cells) grids[0].cells[0][channel] = cell;
        run([&] {
            music::start_music(0);
            ticks(8);
            EXPECT_EQ(music::music_sync.load(), c.sync);
            // Nothing ticks on its own here, so waiting without a mark while the song runs would
            // not return.
            if (c.sync == 1) {
                music::wait_music_sync();  // returns at once and clears the mark
                EXPECT_EQ(music::music_sync.load(), 0);
            }
        });
    }
}

// A mark raised before the stop is still there for the first wait after the restart. A caller that
// wants only new marks has to clear music_sync first.
TEST(Sequencer, SyncSurvivesStopAndStart) {
    set_tables({0, 255});
    grids[0].cells[0][3] = {255, 255, 255, 0x01, 0x80};
    run([] {
        music::start_music(0);
        ticks(8);
        music::stop_music();
        music::start_music(0);
        EXPECT_EQ(music::music_sync.load(), 1);
    });
}

TEST(Sequencer, EndOfTheOrderListStopsOrLoops) {
    struct Case {
        std::vector<uint8_t> orders;
        uint16_t loop;
        std::vector<uint16_t> patterns;  // pattern_number at each of the first rows of a pattern
        uint16_t running_after;
    };
    const std::vector<Case> cases = {
        {{0, 1, 255}, 0, {0, 1}, 0},
        {{0, 1, 255}, 1, {0, 1, 0, 1, 0}, 1},
        {{1, 0}, 0, {1, 0}, 0},       // no end mark: ends after the last entry
        {{0, 7, 255}, 0, {0, 7}, 0},  // pattern 7 has no grid: played as an empty pattern
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "loop " << c.loop << " orders " << c.orders.size());
        set_tables(c.orders);
        grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
        grids[1].cells[10][1] = {0x40, 0, 255, 255, 0};
        music::music_loop = c.loop;
        run([&] {
            music::start_music(0);
            // Row 63 comes on tick 64 * 8 = 512, and the step to the next order happens in that
            // same tick, so each pass reads pattern_number just as a pattern begins. The looped
            // case goes round the list twice to show the wrap.
            for (const uint16_t expected : c.patterns) {
                EXPECT_EQ(music::pattern_number, expected);
                ticks(64 * 8);
            }
            EXPECT_EQ(music::music_running.load(), c.running_after);
            if (c.running_after == 0) {
                for (const auto& channel : music::channels) EXPECT_EQ(channel.playing, 0);
                // A later start plays the song again from the beginning, nothing playing yet.
                music::start_music(0);
                EXPECT_EQ(music::music_running.load(), 1);
                EXPECT_EQ(music::pattern_number, c.patterns[0]);
                EXPECT_EQ(music::channels[0].playing, 0);
            }
        });
    }
}

TEST(Sequencer, NoteOffSilencesUntilTheNextNote) {
    set_tables({0, 255});
    grids[0].cells[0][2] = {0x40, 0, 255, 255, 0};
    grids[0].cells[1][2] = {254, 255, 255, 255, 0};
    // Rows 2 and 3 give only a volume. On a playing voice such a row restarts it; after a note-off
    // it must not.
    grids[0].cells[2][2] = {255, 255, 40, 255, 0};
    grids[0].cells[3][2] = {255, 255, 20, 255, 0};
    const CardLog log = run([] {
        music::start_music(0);
        ticks(8);
        music::music_sync = 0;
        ticks(8 * 3);
    });
    // Looks for the first stop (03) that follows the first start (08), so that a stop written
    // earlier, while the voice is set up, is not taken for the note-off.
    const auto after_off = from(from(log.operations, "w8 00 08"), "w8 00 03");
    EXPECT_EQ(count(after_off, "w8 00 08"), 0u);  // never started again
    EXPECT_EQ(count(log.operations, "w8 00 08"), 1u);
}

TEST(Sequencer, EveryRowRestartsAPlayingVoice) {
    set_tables({0, 255});
    grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
    grids[0].cells[2][0] = {255, 255, 10, 255, 0};
    const CardLog log = run([] {
        music::start_music(0);
        ticks(8 * 3);
    });
    // One start for each of rows 0, 1 and 2: row 1 has an empty cell and still restarts the voice.
    EXPECT_EQ(count(log.operations, "w8 00 08"), 3u);
    EXPECT_EQ(count(log.operations, "w16 08 BDA0"), 1u);  // row 2 ramps to volume 10
}

TEST(Sequencer, InstrumentWithoutNoteRestartsAtTheSampleStart) {
    set_tables({0, 255});
    grids[0].cells[0][4] = {0x40, 0, 255, 255, 0};
    grids[0].cells[1][4] = {255, 1, 255, 255, 0};
    const CardLog log = run([] {
        music::start_music(0);
        ticks(8);
        ticks(8);
        // Working it out again at the new instrument's rate of 22050 would give 587.
        EXPECT_EQ(music::channels[4].frequency, 223);  // the old note's frequency stays
        EXPECT_EQ(music::channels[4].looped, 0);
        EXPECT_EQ(music::channels[4].loop_end, 0x2000u + 199);
    });
    // Going past row 0's start write first makes the next address write the one from row 1.
    const auto row1 = from(from(log.operations, "w8 00 08"), "w16 0B");
    ASSERT_GE(row1.size(), 2u);
    EXPECT_EQ(row1[1], "w16 0A 0040");  // 2000h >> 7: the second sample's start
    EXPECT_EQ(count(row1, "w16 01 00DF"), 1u);
    EXPECT_EQ(count(row1, "w8 00 00"), 1u);  // played once: the new sample does not loop
}

TEST(Sequencer, NoteWithoutInstrumentKeepsThePosition) {
    set_tables({0, 255});
    grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
    grids[0].cells[1][0] = {0x50, 255, 255, 255, 0};
    grids[0].cells[2][0] = {0x4D, 255, 255, 255, 0};  // no frequency: passed over
    const CardLog log = run([] {
        music::start_music(0);
        ticks(8 * 2);
        EXPECT_EQ(music::channels[0].frequency, 450);
        ticks(8);
        EXPECT_EQ(music::channels[0].frequency, 450);
        EXPECT_EQ(music::channels[0].playing, 1);
    });
    EXPECT_EQ(count(log.operations, "w16 0B 0000"), 1u);  // addresses set once, on row 0
}

TEST(Sequencer, StoppedTickTouchesNothing) {
    set_tables({0, 255});
    grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
    const CardLog log = run([] {
        music::start_music(0);
        music::stop_music();
        ticks(8 * 4);
    });
    // Four rows would have been due in those 32 ticks. Starting and stopping before the first row
    // must not write to the card either.
    EXPECT_TRUE(log.operations.empty());
}

TEST(Sequencer, StaysStoppedWithoutASong) {
    for (const std::vector<uint8_t>& orders : {std::vector<uint8_t>{}, std::vector<uint8_t>{255}}) {
        set_tables(orders);
        run([] {
            music::start_music(0);
            EXPECT_EQ(music::music_running.load(), 0);
        });
    }
}

TEST(WaitMusicSync, ReturnsWhenTheSongEndsWithoutAMark) {
    set_tables({0, 255});
    grids[0].cells[0][0] = {0x40, 0, 255, 255, 0};
    platform::Clock waited_until = 0;
    run([&] {
        music::wait_music_sync();  // not running: returns at once
        hardware::timer_install();
        hardware::set_tick_slot(1, 1, music::music_tick);
        hardware::enable_tick_slot(1);
        music::start_music(0);
        music::wait_music_sync();
        // This is the machine's clock, not the time since start_music. The check below holds
        // because the set-up before the start takes less than its tolerance of one tick.
        waited_until = platform::now();
        hardware::timer_clear();
    });
    EXPECT_EQ(music::music_running.load(), 0);
    // The song ends with its 64th row, 64 * 8 ticks after the start.
    const double ticks_waited = static_cast<double>(waited_until) / hardware::timer_divisor_70hz;
    EXPECT_NEAR(ticks_waited, 64.0 * 8.0, 1.0);
}

}  // namespace
}  // namespace music_test
