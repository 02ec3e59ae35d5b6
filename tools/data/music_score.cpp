/*
 * Cells lie in one flat array, row after row, and each access to a cell goes through index(),
 * which throws on a bad row or channel. The writing methods change cells in place, so a later call
 * overwrites the fields it touches. Once the run is written, cut_into() copies it into patterns
 * and leaves the score unchanged.
 */
#include "tools/data/music_score.h"

#include <algorithm>
#include <stdexcept>

namespace tools {

Score::Score(int rows)
    : rows_(rows), cells_(static_cast<size_t>(rows) * static_cast<size_t>(kChannels)) {}

size_t Score::index(int row, int channel) const {
    if (row < 0 || row >= rows_ || channel < 0 || channel >= kChannels) {
        throw std::out_of_range("cell outside the score");
    }
    return static_cast<size_t>(row) * static_cast<size_t>(kChannels) + static_cast<size_t>(channel);
}

void Score::note(int row, int channel, int instrument, int midi, int volume) {
    S3mCell& c = cell(row, channel);
    c.note = note_from_midi(midi);
    c.instrument = static_cast<uint8_t>(instrument);
    c.volume = static_cast<uint8_t>(std::clamp(volume, 0, 63));
}

void Score::volume(int row, int channel, int volume) {
    cell(row, channel).volume = static_cast<uint8_t>(std::clamp(volume, 0, 63));
}

void Score::release(int row, int channel) {
    volume(row, channel, 0);
    if (row + 1 < rows_) {
        S3mCell& c = cell(row + 1, channel);
        // A note already starting here is kept, and one written here later replaces the cut.
        if (c.note == kNoNote) {
            c.note = kNoteOff;
            c.instrument = 0;
            c.volume = kNoVolume;
        }
    }
}

void Score::ramp(int first, int last, int channel, int from, int to) {
    for (int row = first; row <= last; ++row) {
        // At least 1, so a one-row ramp gives `from` instead of dividing by zero. Rows 0 to 4 from
        // 60 to 0 give 60, 45, 30, 15, 0.
        const int span = std::max(1, last - first);
        volume(row, channel, from + (to - from) * (row - first) / span);
    }
}

void Score::sync(int row, int channel) {
    cell(row, channel).sync = true;
}

void Score::cut_into(S3mSong& song) const {
    song.patterns.clear();
    song.orders.clear();
    for (int start = 0; start < rows_; start += kRows) {
        S3mPattern pattern;
        for (int row = 0; row < kRows && start + row < rows_; ++row) {
            for (int channel = 0; channel < kChannels; ++channel) {
                pattern.at(row, channel) = at(start + row, channel);
            }
        }
        const auto same = std::find(song.patterns.begin(), song.patterns.end(), pattern);
        // The index is taken before push_back, which can invalidate `same`. For a new pattern it
        // equals the current count, the place the pattern is about to get: runs A, B, A give
        // orders 0, 1, 0.
        song.orders.push_back(static_cast<uint8_t>(same - song.patterns.begin()));
        if (same == song.patterns.end()) song.patterns.push_back(pattern);
    }
}

}  // namespace tools
