// The instruments of the two modules, synthesised: drums from noise and swept sines, tonal
// instruments from summed harmonics. Drums sound as recorded at the note byte of octave 4,
// semitone 0. Tonal samples carry the period of their fundamental and the shift their notes
// are written by; the song tunes their base rates for the notes it plays.
#pragma once

#include "tools/data/music_s3m.h"

namespace tools {

// Drum kit. `weight` 0..1 shapes the drum from light to heavy.
S3mSample make_kick(double weight);
S3mSample make_snare(double weight, double seconds = 0.26);
S3mSample make_hat(double decay_seconds);
S3mSample make_crash();
S3mSample make_tom();
S3mSample make_shaker();

// Sustaining instruments, looped.
S3mSample make_bass(double brightness);
S3mSample make_pad(double brightness);
S3mSample make_lead();
S3mSample make_flute();

// Decaying instruments, not looped.
S3mSample make_bell();
S3mSample make_pluck();
S3mSample make_epiano();
S3mSample make_riser();

}  // namespace tools
