/*
 * Steps through the order list on the tick and turns each row of 16 cells into voice commands on
 * the card. music_tick counts ticks; when a row is due, play_row sends one cell to each voice
 * through cell_cursor, then moves on to the next row, pattern or order. start_music prepares this
 * state before it raises music_running, and from then on it belongs to the tick until stop_music
 * returns. The main flow meets the music in wait_music_sync.
 */
#include "music/sequencer.h"

#include <cmath>

#include "music/gf1_driver.h"
#include "music/module_loader.h"
#include "platform/pc.h"

namespace music {

std::atomic<uint16_t> ticks_per_row{initial_ticks_per_row};
std::atomic<uint16_t> music_running{0};
std::atomic<uint16_t> music_loop{0};
std::atomic<uint16_t> music_sync{0};

uint16_t pattern_number = 0;
std::array<ChannelState, 16> channels{};

namespace {

std::atomic<uint16_t> row_tick{0};  // counted by the tick also while stopped
uint16_t order_index = 0;
uint16_t row_index = 0;

const std::array<uint16_t, 12> period_table = {1712, 1616, 1524, 1440, 1356, 1280,
                                               1208, 1140, 1076, 1016, 960,  907};

const std::array<uint16_t, 64> volume_table = {
    28000, 40048, 43216, 43856, 44496, 47104, 47424, 47696, 48000, 48272, 48544, 48832, 49120,
    51312, 51440, 51584, 51712, 51840, 51968, 52096, 52208, 52336, 52464, 52592, 52704, 52848,
    52960, 53072, 53200, 55328, 55392, 55456, 55504, 55568, 55648, 55696, 55744, 55824, 55872,
    55920, 55984, 56032, 56096, 56144, 56208, 56272, 56320, 56384, 56448, 56512, 56544, 56608,
    56688, 56720, 56784, 56832, 56896, 56928, 57008, 57040, 57120, 57168, 57232, 57280};

constexpr uint8_t no_value = 255;
constexpr uint8_t note_off = 254;
constexpr uint8_t sync_info = 0x80;

// Stands in for a pattern that has no grid: a pattern of empty cells.
const PatternGrid empty_grid = [] {
    PatternGrid grid{};
    for (auto& row : grid.cells)
        for (PatternCell& cell : row) cell = PatternCell{no_value, no_value, no_value, no_value, 0};
    return grid;
}();

const PatternCell* cell_cursor = nullptr;

// Set while a tick may be touching the card or the tables, so that stop_music can wait for a
// tick in progress on the real-time clock before the main flow takes them back.
std::atomic<uint16_t> tick_busy{0};

constexpr float frequency_scale = 54782.0f;
constexpr float frequency_divisor = 19239.0f;

uint16_t order_limit() {
    return module_header.order_count < max_orders ? module_header.order_count : max_orders;
}

bool at_song_end(uint16_t order) {
    return order >= order_limit() || order_list[order] == order_end;
}

void select_pattern() {
    // An order without a grid, such as 254 or a pattern that was not loaded, plays as 64 empty
    // rows, during which the channels keep their notes.
    pattern_number = order_index < max_orders ? order_list[order_index] : order_end;
    const PatternGrid* grid =
        pattern_number < max_patterns ? pattern_grids[pattern_number] : nullptr;
    cell_cursor = grid != nullptr ? &grid->cells[0][0] : &empty_grid.cells[0][0];
}

void take_instrument(ChannelState& state, uint8_t instrument) {
    state.instrument = instrument;
    const InstrumentHeader& s = instruments[instrument];
    state.looped = s.flags & 0x01;
    state.sample_start = s.sample_address;
    if (state.looped) {
        state.loop_start = s.sample_address + s.loop_start;
        state.loop_end = s.sample_address + s.loop_end;
    } else {
        // Without a loop the voice ends on the sample's last byte: a start of 1000h and a length
        // of 100h give 10FFh.
        state.loop_start = s.sample_address;
        state.loop_end = s.sample_address + s.length - 1;
    }
    gf1_write8(gf1_voice_control, gf1_voice_stop);
    gf1_set_addresses(state.sample_start, state.loop_start, state.loop_end);
}

void take_note(ChannelState& state, uint8_t note) {
    gf1_write8(gf1_voice_control, gf1_voice_stop);
    if (note == note_off) {
        state.playing = 0;
        return;
    }
    state.frequency = note_frequency(instruments[state.instrument].base_rate, note);
    // A new note starts at full volume. play_cell applies the cell's own volume afterwards, so
    // that step must stay behind this one.
    state.volume = 63;
    state.playing = 1;
}

void play_cell(uint8_t channel, const PatternCell& cell) {
    ChannelState& state = channels[channel];
    gf1_select_voice(channel);
    if (cell.instrument != no_value) take_instrument(state, cell.instrument);
    // A note without a frequency is passed over as if the cell held none.
    if (cell.note == note_off || (cell.note != no_value && note_has_frequency(cell.note)))
        take_note(state, cell.note);
    if (cell.volume != no_value) state.volume = cell.volume < 63 ? cell.volume : 63;
    // This runs for a playing channel even when its cell is empty. The voice then goes on from its
    // present position, since only take_instrument sets addresses.
    if (state.playing)
        gf1_start_voice(state.frequency, volume_table[state.volume],
                        state.looped ? gf1_mode_looped : gf1_mode_once);
    if (cell.command != no_value && cell.info == sync_info) music_sync = 1;
}

// Moves to the next row; false when the song ended and the music stopped.
bool advance_row() {
    if (++row_index < pattern_rows) return true;
    row_index = 0;
    ++order_index;
    if (at_song_end(order_index)) {
        // Only the value 1 loops, and the song then goes on from order 0, whatever order
        // start_music was given.
        if (music_loop != 1) {
            for (ChannelState& state : channels) state.playing = 0;
            music_running = 0;
            return false;
        }
        order_index = 0;
    }
    select_pattern();
    return true;
}

void play_row() {
    for (uint8_t channel = 0; channel < pattern_channels; ++channel) {
        play_cell(channel, *cell_cursor);
        ++cell_cursor;
    }
    advance_row();
}

}  // namespace

bool note_has_frequency(uint8_t note) {
    const unsigned semitone = note & 0x0Fu;
    // In octave 10, semitone 8 still has a period (1076 >> 10 is 1) but semitone 9 has none (1016
    // >> 10 is 0).
    return semitone < period_table.size() && (period_table[semitone] >> (note >> 4)) != 0;
}

uint16_t note_frequency(uint32_t rate, uint8_t note) {
    const uint16_t period = static_cast<uint16_t>(period_table[note & 0x0Fu] >> (note >> 4));
    // The note must have passed note_has_frequency, or the period could be 0. For a rate of 8363
    // and note 40h the period is 1712 >> 4 = 107 and the value 223.55, cut to 223.
    const double value =
        (static_cast<double>(rate) * double{frequency_scale} / period + double{frequency_divisor}) /
        double{frequency_divisor};
    return static_cast<uint16_t>(static_cast<uint64_t>(std::trunc(value)) & 0xFFFF);
}

void music_open(uint16_t base_port) {
    gus_open(base_port);
}

void music_close() {
    gus_close();
}

void start_music(uint16_t order) {
    row_index = 0;
    order_index = order;
    select_pattern();
    channels.fill(ChannelState{});
    // The count starts afresh, so the first row is due after a full ticks_per_row ticks, not at
    // once.
    row_tick = 0;
    // A module that did not load has no song to play: the music stays stopped.
    music_running = at_song_end(order) ? 0 : 1;
}

void stop_music() {
    // Cleared before the wait, so that a tick starting later sees 0 and leaves the card alone.
    music_running = 0;
    while (tick_busy != 0) platform::idle();
}

void music_tick() {
    tick_busy = 1;
    const auto tick = static_cast<uint16_t>(row_tick + 1);
    row_tick = tick;
    // The test is for equality: a ticks_per_row set below the current count would hold the rows up
    // until the 16-bit count wraps.
    if (tick == ticks_per_row) {
        row_tick = 0;
        if (music_running != 0) play_row();
    }
    tick_busy = 0;
}

void wait_music_sync() {
    // A mark raised before the call ends the wait at once, and the closing trace reports this as
    // 1.
    const bool already_raised = music_sync != 0;
    platform::trace(platform::Trace::sync_wait_begin);
    while (music_sync == 0 && music_running != 0) platform::idle();
    music_sync = 0;
    platform::trace(platform::Trace::sync_wait_end, already_raised ? 1 : 0);
}

}  // namespace music
