// How the show's sequencer and card tune a sample: the pitch that a note byte sounds at a base
// rate from a sample whose fundamental repeats every `period` samples, and the base rate that
// tunes an instrument's notes as closely as that arithmetic allows.
#pragma once

#include <cstdint>
#include <set>

#include "tools/data/music_s3m.h"

namespace tools {

// Frames a second of the card with the 16 voices that the show sets.
inline constexpr double kCardFrameHz = 617400.0 / 16.0;

// What the card plays for `note` at base rate `rate`: the sequencer's frequency value, of
// which the card uses bits 15..1 as 1/512 samples a frame.
double played_hz(uint32_t rate, uint8_t note, double period);
// Hertz of a MIDI note at A4 = 440 Hz, and the nearest MIDI note to a pitch.
double midi_hz(int midi);
int nearest_midi(double hz);
double cents_between(double hz, double reference_hz);

// The furthest a tonal note may sound from its note.
inline constexpr double kTonalLimitCents = 5.0;

// The base rate with which each note byte of `notes` sounds `shift` semitones above the MIDI
// note it is written as, the worst error over them the smallest; std::out_of_range when even
// that is further than kTonalLimitCents.
uint32_t tuned_rate(double period, int shift, const std::set<uint8_t>& notes);

// Tunes every tonal sample of the song for the notes its patterns play; std::out_of_range
// naming the sample when one cannot be tuned.
void tune_samples(S3mSong& song);

}  // namespace tools
