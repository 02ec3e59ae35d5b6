// korva-module's two measurements of a module as the show plays it: the tuning of every tonal
// note, and the waveform step wherever a voice is started, moved or stopped.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tools {

// An instrument whose file name field reads "P" and a number (korva-data writes "P192") is
// tonal, its fundamental repeating every that many samples; the others are drums or noise.
// Prints every instrument and note byte the song plays: the sequencer's frequency value, the
// pitch the card makes of it, the nearest note and the error in cents.
int print_tuning(const std::filesystem::path& input);

// Plays the module and prints every start, move or stop of a voice whose waveform step (the
// voice's output just after the change less what it would have gone on to) is above
// `threshold_db` dBFS, then a count of all of them.
int print_clicks(const std::filesystem::path& input, uint16_t ticks_per_row, double threshold_db);

// Both, with the show's goals: status 1 when a tonal note is more than 5 cents off or a step
// is above -50 dBFS; only the failures are printed.
int check_module(const std::filesystem::path& input, uint16_t ticks_per_row);

}  // namespace tools
