// The module loader: reads the subset of the Scream Tracker 3 module layout that the sequencer
// plays (order list, instruments with their samples and loops, patterns), uploads the samples
// into the card's memory, unpacks each pattern into a fixed 64-row by 16-channel grid and sets
// the voices' pan positions. A failed or out-of-bounds load ends silently.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace music {

static_assert(std::endian::native == std::endian::little, "the module tables are little-endian");

// The file's 96-byte header as read; the loader uses only the fields with names.
struct ModuleHeader {
    uint8_t title[28];
    uint8_t end_of_file_mark;
    uint8_t file_type;
    uint8_t reserved1[2];
    uint16_t order_count;       // 20h
    uint16_t instrument_count;  // 22h
    uint16_t pattern_count;     // 24h
    uint16_t flags;
    uint16_t tracker_version;
    uint16_t sample_format;  // 2Ah: 2 = unsigned sample bytes, otherwise signed
    uint8_t signature[4];
    uint8_t global_volume;
    uint8_t initial_speed;
    uint8_t initial_tempo;
    uint8_t master_volume;
    uint8_t ultra_click;
    uint8_t default_pan;
    uint8_t reserved2[8];
    uint16_t special;
    uint8_t channel_settings[32];  // 40h: bit 3 set = left
};
static_assert(sizeof(ModuleHeader) == 96);

// One 80-byte instrument header as read, with base_rate and sample_address adjusted.
struct InstrumentHeader {
    uint8_t type;
    uint8_t file_name[12];
    uint8_t sample_paragraph_high;  // 0Dh, ignored
    uint16_t sample_paragraph;      // 0Eh
    uint32_t length;                // 10h, bytes of 8-bit mono data
    uint32_t loop_start;            // 14h
    uint32_t loop_end;              // 18h
    uint8_t default_volume;
    uint8_t reserved1;
    uint8_t packing;
    uint8_t flags;       // 1Fh: bit 0 = the sample loops
    uint32_t base_rate;  // 20h: playback rate of the reference note; never 0 once loaded
    uint8_t reserved2[4];
    uint32_t sample_address;  // 28h: the sample's start in the card's memory once loaded
    uint8_t internal[4];
    uint8_t sample_name[28];
    uint8_t signature[4];
};
static_assert(sizeof(InstrumentHeader) == 80);

struct PatternCell {
    uint8_t note;        // octave << 4 | semitone; 254 note off; 255 none
    uint8_t instrument;  // 0..30; 255 none
    uint8_t volume;      // 0..63; 255 none
    uint8_t command;     // 255 none
    uint8_t info;        // 0 without a command
};
static_assert(sizeof(PatternCell) == 5);

constexpr int pattern_rows = 64;
constexpr int pattern_channels = 16;
struct PatternGrid {
    PatternCell cells[pattern_rows][pattern_channels];
};
static_assert(sizeof(PatternGrid) == 5120);

constexpr int max_orders = 256;
constexpr int max_instruments = 31;
constexpr int max_patterns = 64;
constexpr uint32_t scratch_bytes = 64000;
constexpr uint8_t order_end = 255;

// The module tables: one module at a time. The sequencer reads them on every row, so they
// change only while it is stopped.
extern ModuleHeader module_header;
extern std::array<InstrumentHeader, max_instruments> instruments;
extern std::array<uint8_t, max_orders> order_list;
extern std::array<PatternGrid*, max_patterns> pattern_grids;

void load_module(const char* file_name);
void free_patterns();
// Unpacks `length` bytes of packed pattern data into `grid`; never reads past `length`.
void unpack_pattern(const uint8_t* packed, uint32_t length, PatternGrid* grid);

}  // namespace music
