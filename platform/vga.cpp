/*
 * Emulates the VGA's ports and its BIOS mode set, and fills a VideoFrame with what the monitor
 * would show. Nothing here runs on a timer: a status read derives the retrace from the clock value
 * passed in, so its answer depends only on that time and on the last clear read. Port writes and
 * set_mode change the same DAC and CRTC arrays, which capture later reads. Calling power_on comes
 * first, and it ends in text mode.
 */
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#include "platform/default_palettes.h"
#include "platform/pc.h"

namespace platform {
namespace {

constexpr uint16_t dac_read_index_port = 0x3C7;
constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;
constexpr uint16_t crtc_index_port = 0x3D4;
constexpr uint16_t crtc_data_port = 0x3D5;
constexpr uint16_t input_status_port = 0x3DA;
constexpr uint8_t status_retrace = 0x08;
constexpr uint8_t status_display_off = 0x01;
constexpr uint8_t max_scan_line_register = 9;
constexpr uint8_t cursor_start_register = 0x0A;
constexpr uint8_t cursor_end_register = 0x0B;
constexpr uint8_t cursor_high_register = 0x0E;
constexpr uint8_t cursor_low_register = 0x0F;
constexpr uint8_t cursor_hidden = 0x20;
// The text modes' cursor: the two scan lines above the bottom one of the 16-line cell.
constexpr uint8_t text_cursor_start = 0x0D;
constexpr uint8_t text_cursor_end = 0x0E;

// Retrace period in PIT clocks: 1193182 * 800 * 449 / 25175000 = 1193182 * 1796 / 125875.
constexpr uint64_t period_numerator = uint64_t{pit_input_hz} * 1796;
constexpr uint64_t period_denominator = 125875;
// A late status read still reports a retrace it missed within this time of its start (2 ms).
constexpr Clock late_report_window = 2386;

constexpr uint32_t text_cells = text_columns * text_rows;

}  // namespace

Clock Vga::retrace_start(uint64_t index) {
    // Multiplying before dividing keeps the fractional period of about 17024.47 clocks from
    // drifting: retrace 0 starts at 17024 and retrace 1 at 34048.
    return (index + 1) * period_numerator / period_denominator;
}

uint64_t Vga::retraces_started(Clock now) {
    // Exact inverse of the rounded-down starts: start k - 1 is at or before now just when k *
    // numerator < (now + 1) * denominator, hence the + 1 and - 1. At 17023 this gives 0, at 17024
    // it gives 1.
    return ((now + 1) * period_denominator - 1) / period_numerator;
}

Clock Vga::next_edge(Clock now) {
    const uint64_t started = retraces_started(now);
    const Clock next_start = retrace_start(started);
    // Before the first retrace there is no pulse to end, and started - 1 would wrap around.
    if (started == 0) return next_start;
    const Clock end = retrace_start(started - 1) + retrace_length;
    // The result is strictly after now, so a caller stepping from edge to edge advances: from
    // 17050 it is the pulse's end at 17100, from 17100 the next start at 34048.
    return end > now ? std::min(end, next_start) : next_start;
}

void Vga::power_on(bool real_time) {
    real_time_ = real_time;
    dac_.fill(0);
    write_index_ = read_index_ = component_ = 0;
    reading_ = false;
    crtc_index_ = 0;
    crtc_.fill(0);
    clear_read_at_.reset();
    status_read_ = false;
    // Must follow the clearing above, which would otherwise wipe the palette, cursor shape and
    // scan line register that the mode sets.
    set_mode(0x03);
}

uint8_t Vga::read8(uint16_t port, Clock now) {
    switch (port) {
        case input_status_port:
            return read_status(now);
        case dac_data_port:
            return read_dac();
        case dac_read_index_port:
            return reading_ ? 0x03 : 0x00;
        case dac_write_index_port:
            return write_index_;
        case crtc_index_port:
            return crtc_index_;
        case crtc_data_port:
            return crtc_register(crtc_index_);
        default:
            return 0xFF;
    }
}

void Vga::write8(uint16_t port, uint8_t value, Clock /*now*/) {
    // A palette is 768 writes to the data port in a row: that test comes first.
    if (port == dac_data_port) {
        write_dac(value);
        return;
    }
    switch (port) {
        case dac_read_index_port:
            read_index_ = value;
            // Reads and writes share component_, so setting either index restarts at red and drops
            // a half-finished triple's position.
            component_ = 0;
            reading_ = true;
            break;
        case dac_write_index_port:
            write_index_ = value;
            component_ = 0;
            reading_ = false;
            break;
        case crtc_index_port:
            crtc_index_ = value;
            break;
        case crtc_data_port:
            // Indices past the 25 registers wrap, as in crtc_register, so 25 reaches register 0
            // and the access stays in bounds.
            crtc_[crtc_index_ % crtc_.size()] = value;
            break;
        default:
            break;
    }
}

uint8_t Vga::read_status(Clock now) {
    status_read_.store(true, std::memory_order_relaxed);
    const uint64_t started = retraces_started(now);
    const Clock last_start = started == 0 ? 0 : retrace_start(started - 1);
    const bool in_pulse = started != 0 && now < last_start + retrace_length;
    // With a clear read at 17000 and the next at 18000, the pulse of 17024 to 17099 is over, but
    // 18000 - 17024 = 976 is inside the window, so it is still reported.
    const bool missed = real_time_ && started != 0 && clear_read_at_ &&
                        *clear_read_at_ < last_start && now - last_start < late_report_window;
    if (!in_pulse && !missed) {
        clear_read_at_ = now;
        return 0;
    }
    // Forgetting the clear read makes a late report happen once; otherwise each further read
    // inside the window would repeat it.
    clear_read_at_.reset();
    return status_retrace | status_display_off;
}

uint8_t Vga::read_dac() {
    const uint8_t value = dac_[read_index_ * 3u + component_];
    if (++component_ == 3) {
        component_ = 0;
        // The 8-bit index wraps from 255 to 0, so the offset never passes 255 * 3 + 2 = 767.
        ++read_index_;
    }
    return value;
}

// The counters are read once into locals: the byte store into the DAC could otherwise change
// them, as far as the compiler knows, and they would be read again.
void Vga::write_dac(uint8_t value) {
    const uint8_t index = write_index_;
    const uint8_t component = component_;
    dac_[index * 3u + component] = value & 0x3F;
    if (component == 2) {
        component_ = 0;
        write_index_ = static_cast<uint8_t>(index + 1);
    } else {
        component_ = static_cast<uint8_t>(component + 1);
    }
}

// Like a video BIOS: the screen cleared, the mode's own palette in the DAC, the cursor shown
// (text) or hidden (graphics) at the top left.
void Vga::set_mode(uint8_t mode) {
    mode_ = mode;
    if (mode == 0x13) {
        std::memset(video_memory(), 0, 0x10000);
        // The low five bits are 1, so each video row fills two scan lines and 200 rows make 400.
        crtc_[max_scan_line_register] = 0x41;
        crtc_[cursor_start_register] = cursor_hidden;
    } else if (mode == 0x03) {
        uint8_t* cells = memory() + text_memory;
        for (uint32_t i = 0; i < text_cells; ++i) {
            cells[2 * i] = ' ';
            cells[2 * i + 1] = 0x07;
        }
        crtc_[max_scan_line_register] = 0x4F;
        crtc_[cursor_start_register] = text_cursor_start;
        crtc_[cursor_end_register] = text_cursor_end;
    }
    // Moves only the CRTC's cursor; the position bios_teletype keeps in the BIOS data area is
    // reset by bios_cursor_home.
    set_cursor_cell(0);
    dac_ = default_dac(mode);
}

void Vga::set_cursor_cell(uint16_t cell) {
    // Cell 805 (row 10, column 5) is 0x325, stored as 0x03 and 0x25; capture joins the halves
    // again.
    crtc_[cursor_high_register] = static_cast<uint8_t>(cell >> 8);
    crtc_[cursor_low_register] = static_cast<uint8_t>(cell);
}

void Vga::capture(VideoFrame& frame, uint64_t index, Clock time) const {
    frame.index = index;
    frame.time = time;
    frame.mode = mode_;
    // Drops the register's upper three bits, leaving 1 from 0x41 and 15 from 0x4F, one less than
    // the scan lines per row.
    frame.max_scan_line = crtc_[max_scan_line_register] & 0x1F;
    frame.pixels = video_memory();
    frame.dac = dac_;
    frame.text = memory() + text_memory;
    frame.cursor = {
        crtc_[cursor_start_register], crtc_[cursor_end_register],
        static_cast<uint16_t>(crtc_[cursor_high_register] << 8 | crtc_[cursor_low_register])};
}

}  // namespace platform
