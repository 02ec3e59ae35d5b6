// A song written as one long run of rows on 16 channels, cut into 64-row patterns at the end;
// patterns that come out the same are stored once and named again by the order list.
#pragma once

#include <vector>

#include "tools/data/music_s3m.h"

namespace tools {

// Drums sound at their recorded pitch on this note.
inline constexpr int kDrumNote = 60;

class Score {
  public:
    explicit Score(int rows);

    int rows() const { return rows_; }

    // Notes of each instrument (1-based) are written its sample's shift below their pitch.
    void write_below(const std::vector<S3mSample>& samples);
    // A note with its instrument (1-based) and volume 0..63; `midi` is the pitch it sounds.
    void note(int row, int channel, int instrument, int midi, int volume);
    void volume(int row, int channel, int volume);
    // The volume falls to 0 on `row` and the note is cut on the row after.
    void release(int row, int channel);
    // Volumes stepped from `from` at `first` to `to` at `last`, one cell a row.
    void ramp(int first, int last, int channel, int from, int to);
    void sync(int row, int channel);

    const S3mCell& at(int row, int channel) const { return cells_[index(row, channel)]; }

    // Notes of `instrument` followed on the next row by a note on their channel become notes of
    // `quick`, a shorter sound that has died by then.
    void swap_on_repeats(int instrument, int quick);
    // Before every note that follows a note on its channel, the row before falls to volume 0
    // where it holds no note, so that no voice is moved back to its start while it sounds.
    void quieten_before_notes();
    // Every channel falls from its level at `first` to silence at `last` and is cut after it.
    void fade_out(int first, int last);

    // Patterns and order list of the whole run, the last pattern filled up with empty rows.
    void cut_into(S3mSong& song) const;

  private:
    size_t index(int row, int channel) const;
    S3mCell& cell(int row, int channel) { return cells_[index(row, channel)]; }

    int rows_;
    std::vector<S3mCell> cells_;
    std::vector<int> shifts_;  // by instrument
};

}  // namespace tools
