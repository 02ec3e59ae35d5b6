/*
 * Reads a module from disk into the global tables and the card's sample memory. load_module owns
 * the scratch buffer and the file handle and releases both whether or not load_from succeeds.
 * load_from reads the header and pointer lists in file order, then seeks to each instrument,
 * pattern and sample in turn, reusing the scratch buffer. Samples go out through gf1_poke, so
 * gus_open must have set the ports first. The pattern grids stay allocated until free_patterns.
 */
#include "music/module_loader.h"

#include <cstring>

#include "music/gf1_driver.h"
#include "platform/pc.h"

namespace music {

ModuleHeader module_header{};
std::array<InstrumentHeader, max_instruments> instruments{};
std::array<uint8_t, max_orders> order_list{};
std::array<PatternGrid*, max_patterns> pattern_grids{};

namespace {

constexpr uint8_t no_value = 255;

// A whole-block read; fewer bytes than asked (also none) is a failure.
bool read_block(platform::FileHandle file, void* buffer, uint32_t count) {
    // A module with no orders, no instruments or no patterns therefore fails to load, as does a
    // pattern of length 0.
    if (count == 0) return false;
    return platform::dos_read(file, buffer, static_cast<uint16_t>(count)) ==
           static_cast<int32_t>(count);
}

// File pointers count 16-byte paragraphs. The value is widened before the multiplication, so FFFFh
// reaches offset 1048560 instead of wrapping.
bool seek_paragraph(platform::FileHandle file, uint16_t paragraph) {
    return platform::dos_seek(file, static_cast<uint32_t>(paragraph) * 16) >= 0;
}

// Must pass before the lists are read, because the counts size the reads into order_list and the
// two pointer arrays on the stack.
bool within_limits(const ModuleHeader& header) {
    return header.order_count <= max_orders && header.instrument_count <= max_instruments &&
           header.pattern_count <= max_patterns;
}

bool read_instruments(platform::FileHandle file, const uint16_t* pointers, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        InstrumentHeader& instrument = instruments[i];
        if (!seek_paragraph(file, pointers[i]) ||
            !read_block(file, &instrument, sizeof(InstrumentHeader)))
            return false;
        if (instrument.base_rate == 0) instrument.base_rate = 1;
    }
    return true;
}

bool read_patterns(platform::FileHandle file, const uint16_t* pointers, uint16_t count,
                   uint8_t* scratch) {
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        if (!seek_paragraph(file, pointers[i]) || !read_block(file, &length, sizeof length) ||
            length > scratch_bytes || !read_block(file, scratch, length))
            return false;
        // The slot is overwritten without freeing what it held, so free_patterns has to run before
        // another module is loaded. Grids made before a failure stay in the table, where
        // free_patterns finds them.
        auto* grid = static_cast<PatternGrid*>(platform::dos_alloc(sizeof(PatternGrid)));
        if (grid == nullptr) return false;
        pattern_grids[i] = grid;
        unpack_pattern(scratch, length, grid);
    }
    return true;
}

bool upload_samples(platform::FileHandle file, uint16_t count, uint8_t* scratch) {
    // Flipping the top bit turns unsigned samples into signed ones: 80h becomes 00h and FFh
    // becomes 7Fh.
    const uint8_t flip = module_header.sample_format == 2 ? 0x80 : 0x00;
    uint32_t address = 0;
    for (uint16_t i = 0; i < count; ++i) {
        InstrumentHeader& instrument = instruments[i];
        if (instrument.length == 0) continue;
        if (instrument.length > scratch_bytes ||
            !seek_paragraph(file, instrument.sample_paragraph) ||
            !read_block(file, scratch, instrument.length))
            return false;
        // Samples are packed end to end from address 0: lengths of 1000 and 500 give start
        // addresses 0 and 1000.
        instrument.sample_address = address;
        for (uint32_t b = 0; b < instrument.length; ++b) {
            gf1_poke(address, static_cast<uint8_t>(scratch[b] ^ flip));
            ++address;
        }
    }
    return true;
}

void set_pan_positions() {
    for (uint8_t channel = 0; channel < pattern_channels; ++channel) {
        gf1_select_voice(channel);
        gf1_write8(gf1_pan_position, (module_header.channel_settings[channel] & 0x08) ? 0 : 15);
    }
}

// Everything after the scratch buffer and the file are in hand; false on the first failure.
bool load_from(platform::FileHandle file, uint8_t* scratch) {
    if (!read_block(file, &module_header, sizeof module_header) || !within_limits(module_header))
        return false;
    const ModuleHeader& h = module_header;
    uint16_t instrument_pointers[max_instruments];
    uint16_t pattern_pointers[max_patterns];
    if (!read_block(file, order_list.data(), h.order_count) ||
        !read_block(file, instrument_pointers, h.instrument_count * 2u) ||
        !read_block(file, pattern_pointers, h.pattern_count * 2u))
        return false;
    // The instruments come before the samples, since upload_samples takes each length and file
    // position from the instrument table.
    if (!read_instruments(file, instrument_pointers, h.instrument_count) ||
        !read_patterns(file, pattern_pointers, h.pattern_count, scratch) ||
        !upload_samples(file, h.instrument_count, scratch))
        return false;
    return true;
}

}  // namespace

void load_module(const char* file_name) {
    auto* scratch = static_cast<uint8_t*>(platform::dos_alloc(scratch_bytes));
    if (scratch == nullptr) return;
    const platform::FileHandle file = platform::dos_open(file_name, platform::OpenMode::read);
    if (file >= 0) {
        const bool loaded = load_from(file, scratch);
        platform::dos_close(file);
        if (loaded) set_pan_positions();
    }
    platform::dos_free(scratch);
}

// Call it only with the sequencer stopped, as its cursor points into one of these grids. The null
// entries make select_pattern fall back to the empty grid.
void free_patterns() {
    for (PatternGrid*& grid : pattern_grids) {
        platform::dos_free(grid);
        grid = nullptr;
    }
}

// A zero byte ends a row; another byte holds the channel in its low five bits and flags for the
// fields that follow. The bytes 63h 40h 02h 20h 00h put note 40h, instrument 1 and volume 32 into
// channel 3, then end the row. When the data runs out, a half-read cell is not stored and the
// remaining rows stay empty.
void unpack_pattern(const uint8_t* packed, uint32_t length, PatternGrid* grid) {
    for (auto& row : grid->cells)
        for (PatternCell& cell : row) cell = PatternCell{no_value, no_value, no_value, no_value, 0};
    uint32_t at = 0;
    int row = 0;
    auto next = [&](uint8_t& byte) {
        if (at >= length) return false;
        byte = packed[at++];
        return true;
    };
    uint8_t what = 0;
    while (row < pattern_rows && next(what)) {
        if (what == 0) {
            ++row;
            continue;
        }
        // Starts from the stored cell, so a channel named twice in a row keeps fields the second
        // entry leaves out. The extra mask keeps the index in range for channels 16..31: 35h names
        // channel 21 and copies cell 5, which is never written back.
        PatternCell cell = grid->cells[row][what & 0x1F & (pattern_channels - 1)];
        uint8_t a = 0, b = 0;
        if (what & 0x20) {
            if (!next(a) || !next(b)) return;
            cell.note = a;
            // Instrument bytes count from 1; 0 and anything past the table mean none.
            cell.instrument =
                (b == 0 || b > max_instruments) ? no_value : static_cast<uint8_t>(b - 1);
        }
        if (what & 0x40) {
            if (!next(a)) return;
            cell.volume = a < 63 ? a : 63;
        }
        if (what & 0x80) {
            if (!next(a) || !next(b)) return;
            cell.command = a;
            cell.info = b;
        }
        // Cells for channels 16..31 are read past and dropped.
        if ((what & 0x1F) < pattern_channels) grid->cells[row][what & 0x1F] = cell;
    }
}

}  // namespace music
