/*
 * Holds the score as one flat, row-major array of cells and edits it in place; `index` is the
 * bounds check for every cell access and throws outside the grid. Shifts are applied as a note is
 * written, so `write_below` has to come before the `note` calls it should affect. The passes over
 * whole channels, such as `quieten_before_notes` and `fade_out`, read the cells as they stand, so
 * they belong after the notes and volumes they depend on. `cut_into` then copies the result into a
 * song, replacing its patterns and orders.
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

void Score::write_below(const std::vector<S3mSample>& samples) {
    // Entry 0 stands for "no instrument", so the 1-based numbers index the table directly.
    shifts_ = {0};
    for (const S3mSample& s : samples) shifts_.push_back(s.shift);
}

void Score::note(int row, int channel, int instrument, int midi, int volume) {
    S3mCell& c = cell(row, channel);
    // An instrument outside the table is written unshifted. With a shift of 24, MIDI 60 is stored
    // as the byte for MIDI 36.
    const auto shift = static_cast<size_t>(instrument) < shifts_.size()
                           ? shifts_[static_cast<size_t>(instrument)]
                           : 0;
    c.note = note_from_midi(midi - shift);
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
        // A note already on the next row stays, since it replaces the old one itself.
        if (c.note == kNoNote) {
            c.note = kNoteOff;
            c.instrument = 0;
            c.volume = kNoVolume;
        }
    }
}

void Score::ramp(int first, int last, int channel, int from, int to) {
    for (int row = first; row <= last; ++row) {
        // At least 1, so a ramp of a single row writes `from` instead of dividing by zero. From 40
        // to 10 over rows 0..3 gives 40, 30, 20, 10.
        const int span = std::max(1, last - first);
        volume(row, channel, from + (to - from) * (row - first) / span);
    }
}

void Score::sync(int row, int channel) {
    cell(row, channel).sync = true;
}

void Score::swap_on_repeats(int instrument, int quick) {
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int row = 0; row + 1 < rows_; ++row) {
            S3mCell& c = cell(row, channel);
            if (c.instrument == instrument && at(row + 1, channel).instrument != 0)
                c.instrument = static_cast<uint8_t>(quick);
        }
    }
}

void Score::quieten_before_notes() {
    for (int channel = 0; channel < kChannels; ++channel) {
        bool sounded = false;
        for (int row = 1; row < rows_; ++row) {
            const S3mCell& before = at(row - 1, channel);
            sounded = sounded || before.instrument != 0;
            // The first note on a channel has nothing to silence, and a row holding a note or a
            // note-off is left alone.
            if (at(row, channel).instrument == 0 || !sounded || before.note != kNoNote) continue;
            cell(row - 1, channel).volume = 0;
        }
    }
}

void Score::fade_out(int first, int last) {
    for (int channel = 0; channel < kChannels; ++channel) {
        int level = 0;
        for (int row = 0; row < first; ++row) {
            if (at(row, channel).volume != kNoVolume) level = at(row, channel).volume;
        }
        const int span = std::max(1, last - first);
        for (int row = first; row <= last; ++row) {
            S3mCell& c = cell(row, channel);
            // `level` keeps the unscaled volume, so a note struck during the fade is scaled from
            // its own volume. A steady 48 over five rows becomes 48, 36, 24, 12, 0.
            if (c.volume != kNoVolume) level = c.volume;
            c.volume = static_cast<uint8_t>(level * (last - row) / span);
        }
        if (last + 1 < rows_) {
            S3mCell& c = cell(last + 1, channel);
            c = S3mCell{};
            c.note = kNoteOff;
        }
    }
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
        // For a new pattern `same` is the end, whose distance is the number the pattern gets when
        // appended below. Patterns A, B, A give orders 0, 1, 0.
        song.orders.push_back(static_cast<uint8_t>(same - song.patterns.begin()));
        if (same == song.patterns.end()) song.patterns.push_back(pattern);
    }
}

}  // namespace tools
