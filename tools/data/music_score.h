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

    // A note with its instrument (1-based) and volume 0..63.
    void note(int row, int channel, int instrument, int midi, int volume);
    void volume(int row, int channel, int volume);
    // The volume falls to 0 on `row` and the note is cut on the row after.
    void release(int row, int channel);
    // Volumes stepped from `from` at `first` to `to` at `last`, one cell a row.
    void ramp(int first, int last, int channel, int from, int to);
    void sync(int row, int channel);

    const S3mCell& at(int row, int channel) const { return cells_[index(row, channel)]; }

    // Patterns and order list of the whole run, the last pattern filled up with empty rows.
    void cut_into(S3mSong& song) const;

  private:
    size_t index(int row, int channel) const;
    S3mCell& cell(int row, int channel) { return cells_[index(row, channel)]; }

    int rows_;
    std::vector<S3mCell> cells_;
};

}  // namespace tools
