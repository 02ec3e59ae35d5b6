// The score that the songs are written in: cutting it into patterns, sharing the ones that
// repeat, the release that brings a voice down before cutting it, the rows that silence a voice
// before it is restarted, the closing fade and the written octave of tonal instruments.
#include <gtest/gtest.h>

#include "tools/data/music_score.h"

namespace composer_test {
namespace {

using tools::Score;

TEST(Score, RepeatedPatternsAreStoredOnceAndNamedAgain) {
    Score score(3 * 64 + 10);  // the last pattern only partly written
    for (const int start : {0, 64, 128}) score.note(start + 5, 3, 1, 60, 40);
    score.note(128 + 9, 7, 2, 48, 20);  // the third block differs
    tools::S3mSong song;
    score.cut_into(song);
    EXPECT_EQ(song.orders, (std::vector<uint8_t>{0, 0, 1, 2}));
    ASSERT_EQ(song.patterns.size(), 3u);
    EXPECT_EQ(song.patterns[0].at(5, 3).note, 0x40);
    EXPECT_EQ(song.patterns[0].at(5, 3).instrument, 1);
    EXPECT_EQ(song.patterns[1].at(9, 7).note, 0x30);
    EXPECT_EQ(song.patterns[2], tools::S3mPattern{}) << "rows past the score stay empty";
}

TEST(Score, ReleaseSilencesTheVoiceBeforeCuttingIt) {
    Score score(8);
    score.note(0, 0, 1, 60, 50);
    score.release(3, 0);
    score.note(0, 1, 1, 60, 50);
    score.note(4, 1, 1, 62, 50);  // a note already follows: it is kept, not cut
    score.release(3, 1);
    score.release(7, 2);  // on the score's last row there is nothing left to cut
    EXPECT_EQ(score.at(3, 0).volume, 0);
    EXPECT_EQ(score.at(4, 0).note, tools::kNoteOff);
    EXPECT_EQ(score.at(4, 0).instrument, 0);
    EXPECT_EQ(score.at(4, 1).note, tools::note_from_midi(62));
    EXPECT_EQ(score.at(7, 2).volume, 0);
}

TEST(Score, NoNoteRestartsAVoiceThatStillSounds) {
    Score score(8);
    score.note(0, 0, 1, 60, 50);  // followed after a gap: the row before falls to 0
    score.note(3, 0, 1, 62, 50);
    score.note(0, 1, 1, 60, 50);  // followed on the next row: the short sound takes it
    score.note(1, 1, 1, 60, 50);
    score.note(2, 2, 1, 60, 50);  // the channel's first note: nothing to quieten
    score.note(0, 3, 1, 60, 50);  // released, then a note: the cut already silenced it
    score.release(2, 3);
    score.note(4, 3, 1, 60, 50);
    score.swap_on_repeats(1, 2);
    score.quieten_before_notes();
    EXPECT_EQ(score.at(2, 0).volume, 0);
    EXPECT_EQ(score.at(0, 1).instrument, 2);
    EXPECT_EQ(score.at(0, 1).volume, 50);
    EXPECT_EQ(score.at(1, 1).instrument, 1) << "nothing follows it";
    EXPECT_EQ(score.at(1, 2).volume, tools::kNoVolume);
    EXPECT_EQ(score.at(3, 3).note, tools::kNoteOff);
    EXPECT_EQ(score.at(3, 3).volume, tools::kNoVolume);
}

TEST(Score, FadeOutFallsToSilenceAndCutsEveryChannel) {
    Score score(8);
    score.note(0, 0, 1, 60, 40);
    score.note(3, 1, 1, 60, 20);  // a note inside the fade falls with it
    score.fade_out(2, 6);
    for (const auto& [row, volume] : {std::pair{2, 40}, {3, 30}, {4, 20}, {6, 0}}) {
        EXPECT_EQ(score.at(row, 0).volume, volume) << row;
    }
    EXPECT_EQ(score.at(3, 1).volume, 15);
    EXPECT_EQ(score.at(3, 1).instrument, 1);
    for (int ch = 0; ch < tools::kChannels; ++ch) EXPECT_EQ(score.at(7, ch).note, tools::kNoteOff);
}

TEST(Score, TonalNotesAreWrittenTheirShiftBelowTheirPitch) {
    tools::S3mSample drum, bass;
    bass.shift = 24;
    Score score(2);
    score.write_below({drum, bass});
    score.note(0, 0, 1, 60, 40);
    score.note(0, 1, 2, 60, 40);
    EXPECT_EQ(score.at(0, 0).note, 0x40);
    EXPECT_EQ(score.at(0, 1).note, 0x20);
}

TEST(Score, NotesOutsideTheTrackerRangeAreRefused) {
    struct Case {
        int midi;
        bool valid;
    };
    for (const Case c : {Case{11, false}, Case{12, true}, Case{131, true}, Case{132, false}}) {
        SCOPED_TRACE(c.midi);
        if (c.valid) {
            EXPECT_EQ(tools::note_from_midi(c.midi) & 0x0F, c.midi % 12);
        } else {
            EXPECT_THROW(tools::note_from_midi(c.midi), std::out_of_range);
        }
    }
}

}  // namespace
}  // namespace composer_test
