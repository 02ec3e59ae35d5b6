// A tracker module in memory and its writer for the Scream Tracker 3 layout that the module
// loader reads. Only what our sequencer plays is modelled: notes, instruments, volumes and the
// sync mark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kRows = 64;
inline constexpr int kChannels = 16;
inline constexpr uint8_t kNoNote = 255;
inline constexpr uint8_t kNoteOff = 254;
inline constexpr uint8_t kNoVolume = 255;

// One cell; `instrument` is 1-based as in the file (0 = none).
struct S3mCell {
    uint8_t note = kNoNote;
    uint8_t instrument = 0;
    uint8_t volume = kNoVolume;
    bool sync = false;  // command 0 with info 80h

    bool operator==(const S3mCell&) const = default;
};

struct S3mPattern {
    std::array<S3mCell, kRows * kChannels> cells{};

    S3mCell& at(int row, int channel) {
        return cells[static_cast<size_t>(row * kChannels + channel)];
    }
    const S3mCell& at(int row, int channel) const {
        return cells[static_cast<size_t>(row * kChannels + channel)];
    }
    bool operator==(const S3mPattern&) const = default;
};

// 8-bit signed sample data; the writer stores it unsigned (sample format 2).
struct S3mSample {
    std::string name;
    std::vector<int8_t> data;
    bool looped = false;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;     // exclusive
    uint32_t c2_speed = 8363;  // the base rate, all 32 bits of it
    // A tonal sample's fundamental repeats every `period` samples (0 for drums and noise); its
    // notes are written `shift` semitones below the pitch they sound. The writer stores the
    // period in the instrument's file name field as "P" and the number, for korva-module.
    double period = 0.0;
    int shift = 0;
};

struct S3mSong {
    std::string title;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    std::vector<uint8_t> orders;  // pattern numbers; the writer appends the end marks
    std::vector<S3mSample> samples;
    std::vector<S3mPattern> patterns;
};

// A note byte: high nibble the octave, low nibble the semitone; MIDI note 60 is octave 4.
uint8_t note_from_midi(int midi);

// Whole module file: header, order list, pointers, instrument headers, patterns, samples,
// every block on a 16-byte boundary.
std::vector<uint8_t> write_s3m(const S3mSong& song);

// The packed form of one pattern (without its length word).
std::vector<uint8_t> pack_pattern(const S3mPattern& pattern);

}  // namespace tools
