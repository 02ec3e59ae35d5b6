/*
 * Finds base rates by running the sequencer's own `note_frequency` and measuring the error in
 * cents, so its rounding is part of the result. `tune_samples` walks the order list to collect the
 * note bytes each instrument plays, then hands each tonal sample's set to `tuned_rate`. That
 * estimates a rate from the lowest note and searches around it, scoring candidates with
 * `worst_cents`.
 */
#include "tools/data/music_tuning.h"

#include <cmath>
#include <map>
#include <stdexcept>

#include "music/sequencer.h"

namespace tools {

// A value of 1024 steps 512/512 = 1 sample a frame, so a period of 256 sounds at 38587.5 / 256,
// about 150.7 Hz.
double played_hz(uint32_t rate, uint8_t note, double period) {
    const uint16_t value = music::note_frequency(rate, note);
    return (value >> 1) / 512.0 * kCardFrameHz / period;
}

double midi_hz(int midi) {
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

int nearest_midi(double hz) {
    return static_cast<int>(std::lround(69.0 + 12.0 * std::log2(hz / 440.0)));
}

double cents_between(double hz, double reference_hz) {
    return 1200.0 * std::log2(hz / reference_hz);
}

namespace {

// Byte 0x40 gives 12 * (4 + 1) + 0 = 60.
int midi_of(uint8_t note) {
    return 12 * ((note >> 4) + 1) + (note & 0x0F);
}

// Sharp and flat errors count alike. The shift is added back because notes are written below the
// pitch they should sound.
double worst_cents(uint32_t rate, double period, int shift, const std::set<uint8_t>& notes) {
    double worst = 0.0;
    for (const uint8_t note : notes) {
        const double error =
            cents_between(played_hz(rate, note, period), midi_hz(midi_of(note) + shift));
        worst = std::max(worst, std::fabs(error));
    }
    return worst;
}

}  // namespace

uint32_t tuned_rate(double period, int shift, const std::set<uint8_t>& notes) {
    if (notes.empty()) return 8363;
    // The rate that tunes the lowest note, found by scaling the rate by the error a few times:
    // the sequencer's value grows nearly in proportion to the rate.
    const uint8_t low = *notes.begin();
    const double target = midi_hz(midi_of(low) + shift);
    double start = 8363.0;
    for (int pass = 0; pass < 6; ++pass) {
        const double hz = played_hz(static_cast<uint32_t>(std::lround(start)), low, period);
        // A rate too small to yield any frequency gives 0 Hz and no ratio to scale by, so it grows
        // sixteenfold instead. The cap keeps the rate within 32 bits.
        start = std::min(4.0e9, start * (hz > 0.0 ? target / hz : 16.0));
    }
    // Around it, the rate whose worst note is best; ±10 cents in steps of about 0.005 cents.
    constexpr int kSteps = 4000;
    uint32_t best = 0;
    double best_error = 1e9;
    for (int k = -kSteps; k <= kSteps; ++k) {
        const double rate = start * std::exp2(k * 10.0 / kSteps / 1200.0);
        if (rate < 1.0 || rate > 4.0e9) continue;
        const auto candidate = static_cast<uint32_t>(std::lround(rate));
        const double error = worst_cents(candidate, period, shift, notes);
        // Strictly less, so the lowest of equally good rates wins.
        if (error < best_error) best_error = error, best = candidate;
    }
    if (best == 0 || best_error > kTonalLimitCents) throw std::out_of_range("out of tune");
    return best;
}

void tune_samples(S3mSong& song) {
    std::map<int, std::set<uint8_t>> played;
    std::array<int, kChannels> instrument{};  // as the sequencer keeps it, across patterns
    for (const uint8_t order : song.orders) {
        const S3mPattern& pattern = song.patterns.at(order);
        for (int row = 0; row < kRows; ++row) {
            for (int channel = 0; channel < kChannels; ++channel) {
                const S3mCell& cell = pattern.at(row, channel);
                if (cell.instrument != 0)
                    instrument[static_cast<size_t>(channel)] = cell.instrument;
                const int i = instrument[static_cast<size_t>(channel)];
                // Note-offs and empty cells are skipped; a note without an instrument counts for
                // the channel's last one. The map is keyed by 0-based sample index.
                if (cell.note < kNoteOff && i != 0) played[i - 1].insert(cell.note);
            }
        }
    }
    for (size_t i = 0; i < song.samples.size(); ++i) {
        S3mSample& s = song.samples[i];
        if (s.period <= 0.0) continue;
        try {
            // An instrument that is never played gets an empty set here and so the default rate of
            // 8363.
            s.c2_speed = tuned_rate(s.period, s.shift, played[static_cast<int>(i)]);
        } catch (const std::out_of_range&) {
            throw std::out_of_range(s.name + ": no base rate tunes its notes within 5 cents");
        }
    }
}

}  // namespace tools
