// Writing music into a Score: drum lines, bass lines, chords, arpeggios and melodies, each
// written from a short text or table and cut off at the end of its section.
#pragma once

#include <array>
#include <vector>

#include "tools/data/music_score.h"

namespace tools {

struct Chord {
    int bass;                // MIDI note of the bass root
    std::array<int, 4> pad;  // MIDI notes of the chord, low to high
};

// One note of a melody: row within its phrase, MIDI note, length in rows.
struct MelodyNote {
    int row;
    int midi;
    int length;
};

class Arranger {
  public:
    explicit Arranger(Score& score) : score_(score) {}
    Score& score() { return score_; }

    // A drum line from text, one character a row: '.' nothing, '1'..'9' a hit at 7 times the
    // digit. Written on both channels when `twin` >= 0 (the same hit left and right).
    void drums(int row, int end, const char* line, int channel, int twin, int instrument,
               int midi = kDrumNote);
    // A bass line from text: 'R' root, 'r' soft root, 'O' octave, 'o' soft octave, 'F' fifth,
    // '-' silence (volume 0), '.' let ring. Written on both bass channels.
    void bass(int row, int end, const char* line, const Chord& chord, int instrument, int left,
              int right, int level);
    // The chord on consecutive channels from `first`, swelling in over `swell` rows.
    void chord(int row, const Chord& chord, int first, int voices, int instrument, int level,
               int swell, int transpose = 0);
    // Chord tones an octave up, one every `step` rows, from `row` to `end`; every other one on
    // `twin` when it is given.
    void arpeggio(int row, int end, const Chord& chord, int channel, int instrument, int level,
                  int step, int transpose = 12, int twin = -1);
    // A melody with gaps between detached notes and a falling tail on tied ones; notes past
    // `end` are dropped.
    void melody(int row, int end, const std::vector<MelodyNote>& notes, int channel, int instrument,
                int level, int transpose = 0);

  private:
    Score& score_;
};

}  // namespace tools
