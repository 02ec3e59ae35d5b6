// A reading of a finished module file, written apart from the builder so that the tests check
// the bytes a player reads rather than the builder's own structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace composer_test {

struct Cell {
    uint8_t note = 255;
    uint8_t instrument = 0;  // as stored: 1-based, 0 none
    uint8_t volume = 255;
    bool has_command = false;
    uint8_t command = 255;
    uint8_t info = 0;
};

struct Sample {
    size_t header_offset = 0;
    size_t data_offset = 0;
    uint32_t length = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    bool looped = false;
    uint32_t c2_speed = 0;
};

struct Pattern {
    size_t offset = 0;
    uint16_t length_word = 0;
    std::vector<Cell> cells;  // 64 rows of 16 channels
    const Cell& at(int row, int channel) const {
        return cells[static_cast<size_t>(row * 16 + channel)];
    }
};

struct ModuleView {
    std::vector<uint8_t> bytes;
    uint16_t order_count = 0;
    std::vector<uint8_t> orders;
    std::vector<Sample> samples;
    std::vector<Pattern> patterns;
    std::string error;  // empty when the whole file read cleanly

    uint8_t u8(size_t at) const { return bytes.at(at); }
    uint16_t u16(size_t at) const;
    uint32_t u32(size_t at) const;
    // Orders before the first end mark.
    std::vector<uint8_t> song() const;
};

ModuleView read_module(std::vector<uint8_t> bytes);

// Every row of the song in playing order, with the tick at which our sequencer plays it
// (ticks_per_row after the start for the first row).
struct PlayedRow {
    int index;  // rows from the song's start
    int tick;
    const Pattern* pattern;
    int row;
};
std::vector<PlayedRow> played_rows(const ModuleView& m, int ticks_per_row);

// What each channel sounds like as our sequencer plays the rows: whether a voice is audible
// (playing, volume above 0, and a one-shot sample not yet run out) at a given tick.
class Playback {
  public:
    explicit Playback(const ModuleView& m) : module_(m) {}
    // Plays one row; counts the note-offs that cut a voice still sounding above volume 0.
    void play(const PlayedRow& row);
    bool audible(int channel, double tick) const;
    bool any_audible(double tick) const;
    int loud_cuts() const { return loud_cuts_; }

  private:
    struct Channel {
        int instrument = -1;
        bool playing = false;
        int volume = 0;
        double end_tick = 0.0;  // where a one-shot sample runs out
    };
    const ModuleView& module_;
    Channel channels_[16];
    int loud_cuts_ = 0;
};

}  // namespace composer_test
