// The credits tune: slow, warm and looping. It is written as a circle, so the last bar turns
// back into the first chord; its last two bars fade to silence, where the show ends.
#include <array>
#include <vector>

#include "framework/main_routine.h"
#include "tools/data/music_arranger.h"
#include "tools/data/music_samples.h"
#include "tools/data/music_songs.h"
#include "tools/data/music_tuning.h"

namespace tools {

namespace {

constexpr int kBar = 16;
// 32 bars of 16 rows make 512 rows, four rounds of the eight chords.
constexpr int kBars = 32;

// Numbers start at 1 and follow the order of the samples in credits_instruments(), so both lists
// must change together.
enum Instrument { kKick = 1, kRim, kShaker, kPiano, kPad, kBass, kFlute, kBell, kHat };

std::vector<S3mSample> credits_instruments() {
    return {make_kick(0.2), make_snare(0.1), make_shaker(), make_epiano(),  make_pad(0.15),
            make_bass(0.3), make_flute(),    make_bell(),   make_hat(0.015)};
}

enum Channel {
    kKickL = 0,
    kKickR,
    kRimL,
    kRimR,
    kHatCh,
    kShakerCh,
    kBassL,
    kBassR,
    kPadCh,  // three pad voices, 8..10
    kFluteL = 12,
    kFluteR = 13,
};
// The piano takes the channels that the pads and the flute leave free.
constexpr std::array<int, 3> kPianoChannels = {11, 14, 15};

// Note order matters: the pads play pad[0] to pad[2], the piano pad[1] to pad[3].
constexpr Chord kFmaj7{41, {57, 60, 64, 65}};
constexpr Chord kAm7{45, {55, 60, 64, 69}};
constexpr Chord kDm7{38, {57, 60, 62, 65}};
constexpr Chord kBbmaj7{46, {57, 62, 65, 70}};
constexpr Chord kGm7{43, {58, 62, 65, 67}};
constexpr Chord kCsus{48, {58, 60, 65, 67}};
constexpr Chord kC{48, {55, 60, 64, 67}};
constexpr std::array<Chord, 8> kChords = {kFmaj7, kAm7, kDm7, kBbmaj7, kGm7, kCsus, kFmaj7, kC};

// Eight bars over the chords, sung by the flute and then by bells.
const std::vector<MelodyNote> kTune = {
    {0, 72, 6},  {6, 74, 2},  {8, 76, 6},  {14, 77, 2},  {16, 76, 8},  {24, 72, 4},
    {28, 69, 4}, {32, 74, 6}, {38, 72, 2}, {40, 69, 4},  {44, 72, 4},  {48, 70, 8},
    {56, 69, 4}, {60, 67, 4}, {64, 70, 6}, {70, 69, 2},  {72, 67, 4},  {76, 70, 4},
    {80, 72, 8}, {88, 76, 4}, {92, 79, 4}, {96, 77, 12}, {108, 76, 4}, {112, 72, 14}};

class CreditsSong {
  public:
    explicit CreditsSong(Score& score) : s_(score), a_(score) {}

    void compose() {
        for (int bar = 0; bar < kBars; ++bar) {
            const int row = bar * kBar;
            const Chord& c = kChords[static_cast<size_t>(bar % 8)];
            const int section = bar / 8;
            a_.chord(row, c, kPadCh, 3, kPad, section == 3 ? 16 : 20, 6);
            piano(row, c, section);
            if (bar >= 4) bass(row, c, section);
            if (section == 1 || section == 2) beat(row, section);
            if (section == 3 && bar < 30)
                a_.drums(row, row + kBar, "..3...3...3...3.", kShakerCh, -1, kShaker);
        }
        tune(8 * kBar, 16 * kBar, kFlute, 44, 0);
        tune(16 * kBar, 24 * kBar, kBell, 40, 12);
        tune(24 * kBar, 31 * kBar, kFlute, 38, -12);
        for (const int ch : {kFluteL, kFluteR}) {
            s_.release(16 * kBar - 2, ch);
            s_.release(24 * kBar - 2, ch);
        }
        // The show closes the card as the song ends: the last two bars fade every voice to
        // silence, and the circle starts again from it.
        s_.fade_out((kBars - 2) * kBar, kBars * kBar - 3);
    }

  private:
    // The tune in the middle, on both melody channels.
    void tune(int from, int to, int instrument, int level, int transpose) {
        a_.melody(from, to, kTune, kFluteL, instrument, level, transpose);
        a_.melody(from, to, kTune, kFluteR, instrument, level, transpose);
    }

    // Electric piano on the beats: a full chord on one, the upper notes answering.
    void piano(int row, const Chord& c, int section) {
        // The opening has no beat or tune, so the piano plays louder there. The repeat at row 6
        // has two thirds of the level, 30 becoming 20.
        const int level = section == 0 ? 30 : 24;
        for (size_t v = 0; v < kPianoChannels.size(); ++v) {
            s_.note(row, kPianoChannels[v], kPiano, c.pad[v + 1], level);
            s_.note(row + 6, kPianoChannels[v], kPiano, c.pad[v + 1], level * 2 / 3);
        }
        s_.note(row + 10, kPianoChannels[2], kPiano, c.pad[3] + 12, level / 2);
        s_.note(row + 12, kPianoChannels[0], kPiano, c.pad[1], level / 2);
    }

    void bass(int row, const Chord& c, int section) {
        // The first line holds the root until row 10. The second adds soft octaves and a fifth,
        // each '-' cutting the note before it.
        const char* line = section == 0 ? "R.........-....." : "R.....o-R..-F.o-";
        a_.bass(row, row + kBar, line, c, kBass, kBassL, kBassR, 20);
    }

    // At four rows a beat, the rim falls on beats two and four with a soft pickup on row 15.
    // Section 2 adds the hat and a busier shaker.
    void beat(int row, int section) {
        a_.drums(row, row + kBar, "7.........5.....", kKickL, kKickR, kKick);
        a_.drums(row, row + kBar, "....5.......5..2", kRimL, kRimR, kRim);
        a_.drums(row, row + kBar, section == 2 ? "2.3.2.3.2.3.2.32" : "..3...3...3...3.", kShakerCh,
                 -1, kShaker);
        if (section == 2) a_.drums(row, row + kBar, "3...2...3...2...", kHatCh, -1, kHat);
    }

    Score& s_;
    Arranger a_;
};

}  // namespace

S3mSong compose_credits_song() {
    S3mSong song;
    song.title = "KORVA credits";
    song.speed = framework::ending_ticks_per_row;
    song.tempo = song_tempo;
    song.samples = credits_instruments();
    Score score(kBars * kBar);
    score.write_below(song.samples);
    CreditsSong(score).compose();
    score.quieten_before_notes();
    score.cut_into(song);
    tune_samples(song);
    return song;
}

}  // namespace tools
