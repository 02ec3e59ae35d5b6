/*
 * Turns short texts and note tables into note and volume events on the shared Score, which holds
 * all the state. Rows are absolute in the score, and all but the chord writer stop before the
 * section's end row. The chord writer also reads the cell before its own row, so its result
 * depends on what was written earlier.
 */
#include "tools/data/music_arranger.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tools {

void Arranger::drums(int row, int end, const char* line, int channel, int twin, int instrument,
                     int midi) {
    for (int i = 0; line[i] != '\0' && row + i < end; ++i) {
        if (line[i] < '1' || line[i] > '9') continue;
        // '9' gives 63 and '1' gives 7; '0' is skipped like any other character.
        const int level = 7 * (line[i] - '0');
        score_.note(row + i, channel, instrument, midi, level);
        if (twin >= 0) score_.note(row + i, twin, instrument, midi, level);
    }
}

void Arranger::bass(int row, int end, const char* line, const Chord& chord, int instrument,
                    int left, int right, int level) {
    for (int i = 0; line[i] != '\0' && row + i < end; ++i) {
        int midi = chord.bass;
        int volume = level;
        switch (line[i]) {
            case 'R':
                break;
            case 'r':
                // Multiplied before dividing, since these are integers: level 20 gives 14, where 7
                // / 10 alone would be 0.
                volume = level * 7 / 10;
                break;
            case 'O':
                midi += 12, volume = level * 17 / 20;
                break;
            case 'o':
                midi += 12, volume = level * 6 / 10;
                break;
            case 'F':
                midi += 7, volume = level * 8 / 10;
                break;
            case '-':
                score_.volume(row + i, left, 0);
                score_.volume(row + i, right, 0);
                // Continues the row loop, so no note follows the silence.
                continue;
            default:
                continue;
        }
        score_.note(row + i, left, instrument, midi, volume);
        score_.note(row + i, right, instrument, midi, volume);
    }
}

void Arranger::chord(int row, const Chord& chord, int first, int voices, int instrument, int level,
                     int swell, int transpose) {
    // Chord::pad holds four notes, so voices must not exceed 4.
    for (int v = 0; v < voices; ++v) {
        const int channel = first + v;
        // Whatever the voice still holds falls away on the row before, so the change is soft.
        if (row > 0 && score_.at(row - 1, channel) == S3mCell{})
            score_.volume(row - 1, channel, level / 4);
        score_.note(row, channel, instrument, chord.pad[static_cast<size_t>(v)] + transpose, level);
        if (swell > 0) {
            // At level 20 and swell 6, a chord on row 16 ramps from 5 to 20 over rows 16 to 22,
            // held inside the score.
            score_.ramp(row, std::min(row + swell, score_.rows() - 1), channel, level / 4, level);
        }
    }
}

void Arranger::arpeggio(int row, int end, const Chord& chord, int channel, int instrument,
                        int level, int step, int transpose, int twin) {
    static constexpr int kOrder[] = {0, 1, 2, 3, 4, 3, 2, 1};
    // A step of 0 or less would never reach the end.
    for (int i = 0; row + i * step < end; ++i) {
        const int k = kOrder[i % 8];
        const int midi =
            (k == 4 ? chord.pad[0] + 12 : chord.pad[static_cast<size_t>(k)]) + transpose;
        const int accent = i % 4 == 0 ? level : level * 3 / 4;
        // Accents fall on every fourth note, an even index, so with a twin they stay on the main
        // channel.
        score_.note(row + i * step, twin >= 0 && i % 2 == 1 ? twin : channel, instrument, midi,
                    accent);
    }
}

void Arranger::melody(int row, int end, const std::vector<MelodyNote>& notes, int channel,
                      int instrument, int level, int transpose) {
    // All starts are gathered first, to tell whether a note's stop row is another's start.
    std::set<int> starts;
    for (const MelodyNote& n : notes) starts.insert(row + n.row);
    for (const MelodyNote& n : notes) {
        const int at = row + n.row;
        if (at >= end) continue;
        score_.note(at, channel, instrument, n.midi + transpose, level);
        // Length 3 is left out because its tail, if tied, lands on this same row.
        if (n.length > 3 && at + 2 < end) score_.volume(at + 2, channel, level * 9 / 10);
        const int stop = at + n.length;
        // With length 4 at row 108 and another note at 112, this fails and row 111 drops to a
        // third instead.
        if (stop < end && starts.count(stop) == 0) {
            score_.volume(stop, channel, 0);
        } else if (n.length >= 3 && stop - 1 < end) {
            // Tied to the next note: the tail falls away first, so the cut is soft.
            score_.volume(stop - 1, channel, level / 3);
        }
    }
}

}  // namespace tools
