/*
 * Parses a finished module's bytes into orders, samples and patterns, then follows the song to
 * tell which channels can be heard. read_module fills a ModuleView and records a failure in its
 * error text instead of throwing, so a caller checks that first. played_rows turns the view into
 * timed rows that point into its patterns, so the view must outlive them and stay unchanged.
 * Playback takes those rows in song order, because a channel carries its instrument, volume and
 * end tick from row to row.
 */
#include "tests/tools/data/module_view.h"

#include <stdexcept>

#include "hardware/tick_service.h"

namespace composer_test {

uint16_t ModuleView::u16(size_t at) const {
    return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8));
}

uint32_t ModuleView::u32(size_t at) const {
    return static_cast<uint32_t>(u16(at)) | (static_cast<uint32_t>(u16(at + 2)) << 16);
}

std::vector<uint8_t> ModuleView::song() const {
    std::vector<uint8_t> list;
    for (const uint8_t order : orders) {
        if (order == 255) break;
        list.push_back(order);
    }
    return list;
}

std::vector<PlayedRow> played_rows(const ModuleView& m, int ticks_per_row) {
    std::vector<PlayedRow> rows;
    for (const uint8_t order : m.song()) {
        for (int row = 0; row < 64; ++row) {
            const int index = static_cast<int>(rows.size());
            // At 6 ticks per row, index 0 plays at tick 6 and index 64, the first row of the
            // second order, at 390. An order without a pattern makes at() throw.
            rows.push_back({index, ticks_per_row * (index + 1), &m.patterns.at(order), row});
        }
    }
    return rows;
}

void Playback::play(const PlayedRow& row) {
    static constexpr int kPeriods[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                         1208, 1140, 1076, 1016, 960,  907};
    for (int ch = 0; ch < 16; ++ch) {
        const Cell& cell = row.pattern->at(row.row, ch);
        Channel& c = channels_[ch];
        if (cell.instrument != 0) c.instrument = cell.instrument - 1;
        if (cell.note == 254) {
            // Asked before playing is cleared, since audible() would report false afterwards.
            if (audible(ch, row.tick)) ++loud_cuts_;
            c.playing = false;
        } else if (cell.note != 255 && c.instrument >= 0) {
            const Sample& s = module_.samples.at(static_cast<size_t>(c.instrument));
            // The low nibble picks the semitone and the high one the octave, each octave halving
            // the period: 0x40 gives 1712 >> 4 = 107, at which the rate is exactly c2_speed.
            const int period = kPeriods[cell.note & 0x0F] >> (cell.note >> 4);
            const double rate = s.c2_speed * 107.0 / period;
            c.playing = true;
            c.volume = 63;
            c.end_tick = s.looped ? 1e18 : row.tick + s.length / rate * hardware::tick_hz;
        }
        // Comes after the note so that a volume in the same cell replaces the 63 a new note sets.
        if (cell.volume != 255) c.volume = cell.volume > 63 ? 63 : cell.volume;
    }
}

bool Playback::audible(int channel, double tick) const {
    const Channel& c = channels_[channel];
    return c.playing && c.volume > 0 && tick < c.end_tick;
}

bool Playback::any_audible(double tick) const {
    for (int ch = 0; ch < 16; ++ch) {
        if (audible(ch, tick)) return true;
    }
    return false;
}

namespace {

// Unpacks one pattern, failing on a row that runs past the pattern's announced length.
Pattern read_pattern(const ModuleView& m, size_t offset) {
    Pattern p;
    p.offset = offset;
    p.length_word = m.u16(offset);
    p.cells.resize(64 * 16);
    const size_t end = offset + p.length_word;  // the word counts its own two bytes
    size_t at = offset + 2;
    for (int row = 0; row < 64;) {
        if (at >= end) throw std::runtime_error("pattern data ends before row 64");
        const uint8_t b = m.u8(at++);
        // A zero byte ends the row. Cells that are not stored keep their defaults.
        if (b == 0) {
            ++row;
            continue;
        }
        // The low five bits give the channel and the top three say what follows: 0x61 means
        // channel 1 with note, instrument and volume.
        const int channel = b & 0x1F;
        if (channel >= 16) throw std::runtime_error("cell on a channel above 15");
        Cell& c = p.cells[static_cast<size_t>(row * 16 + channel)];
        if (b & 0x20) {
            c.note = m.u8(at++);
            c.instrument = m.u8(at++);
        }
        if (b & 0x40) c.volume = m.u8(at++);
        if (b & 0x80) {
            c.has_command = true;
            c.command = m.u8(at++);
            c.info = m.u8(at++);
        }
    }
    // The last row's zero byte was read from before end, so only spare bytes after row 64 can fail
    // here.
    if (at != end) throw std::runtime_error("pattern length word does not match its data");
    return p;
}

}  // namespace

ModuleView read_module(std::vector<uint8_t> bytes) {
    ModuleView m;
    m.bytes = std::move(bytes);
    try {
        m.order_count = m.u16(0x20);
        const uint16_t instruments = m.u16(0x22);
        const uint16_t patterns = m.u16(0x24);
        for (size_t i = 0; i < m.order_count; ++i) m.orders.push_back(m.u8(96 + i));
        // The instrument pointers follow the orders directly, then the pattern pointers, 2 bytes
        // each and counted in units of 16 bytes.
        const size_t pointers = 96 + m.order_count;
        for (size_t i = 0; i < instruments; ++i) {
            Sample s;
            s.header_offset = size_t{m.u16(pointers + 2 * i)} * 16;
            const size_t h = s.header_offset;
            // The high byte and the low word form one count of 16-byte units: 1 and 2 give
            // 0x100000 + 0x20 = 0x100020.
            s.data_offset = (size_t{m.u8(h + 0x0D)} << 20) + size_t{m.u16(h + 0x0E)} * 16;
            s.length = m.u32(h + 0x10);
            s.loop_start = m.u32(h + 0x14);
            s.loop_end = m.u32(h + 0x18);
            s.looped = (m.u8(h + 0x1F) & 1) != 0;
            s.c2_speed = m.u32(h + 0x20);
            if (s.data_offset + s.length > m.bytes.size()) throw std::runtime_error("sample cut");
            m.samples.push_back(s);
        }
        for (size_t i = 0; i < patterns; ++i) {
            const size_t offset = size_t{m.u16(pointers + 2 * instruments + 2 * i)} * 16;
            m.patterns.push_back(read_pattern(m, offset));
        }
    } catch (const std::exception& e) {
        // A read past the end of the bytes lands here too, thrown by at(). What was parsed before
        // the failure stays in the view.
        m.error = e.what();
    }
    return m;
}

}  // namespace composer_test
