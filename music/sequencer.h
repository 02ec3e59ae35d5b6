// The row sequencer: plays the loaded module on the GF1 from the 70 Hz tick, one row every
// ticks_per_row ticks on 16 channels (voice n plays channel n), notes, instruments and volumes
// only. A cell whose info byte is 80h raises music_sync, which the parts wait for.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace music {

// The rows' pace at start-up, which the parts' music plays at.
constexpr uint16_t initial_ticks_per_row = 8;

// Words shared with the tick. ticks_per_row and music_loop change only while stopped.
extern std::atomic<uint16_t> ticks_per_row;  // initially initial_ticks_per_row
extern std::atomic<uint16_t> music_running;
extern std::atomic<uint16_t> music_loop;
extern std::atomic<uint16_t> music_sync;

struct ChannelState {
    uint16_t instrument = 0;
    uint16_t playing = 0;
    uint16_t looped = 0;
    uint32_t sample_start = 0;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint16_t frequency = 0;
    uint16_t volume = 0;
};

// Sequencer state; the tick owns it while the music runs.
extern uint16_t pattern_number;
extern std::array<ChannelState, 16> channels;

// Whether `note` (octave << 4 | semitone) has a frequency: a semitone of 0..11 whose period
// stays above 0 after the octave's shift.
bool note_has_frequency(uint8_t note);
// The GF1 frequency control value of a note with a frequency, for a sample whose
// reference-note rate is `rate`.
uint16_t note_frequency(uint32_t rate, uint8_t note);

void music_open(uint16_t base_port);
void music_close();
void start_music(uint16_t order);
void stop_music();
void music_tick();
// Returns once a sync mark has been played since the last call (or when the music is not
// running), and clears the mark.
void wait_music_sync();

}  // namespace music
