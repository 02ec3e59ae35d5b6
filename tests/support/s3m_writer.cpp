/*
 * Builds a module file in memory, front to back: header, orders, pointer table, sample headers,
 * patterns, then sample data. Blocks start on 16-byte paragraphs and are referred to by paragraph
 * number, so write_s3m reserves zeroed space for each pointer and patches it once the block's
 * place is known. packed_pattern encodes the cells of one pattern, and save puts the finished
 * bytes on disk.
 */
#include "tests/support/s3m_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace music_test {
namespace {

// Low byte first. Overwrites bytes that must already exist; it doesn't grow `out`.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

// Grows `out` to the next paragraph and returns that paragraph's number.
uint16_t next_paragraph(std::vector<uint8_t>& out) {
    // A size of 97 grows to 112, paragraph 7; a size of 96 stays and gives 6. The number has 16
    // bits, so blocks must start below 1 MiB.
    out.resize((out.size() + 15) / 16 * 16, 0);
    return static_cast<uint16_t>(out.size() / 16);
}

}  // namespace

std::vector<uint8_t> packed_pattern(const std::vector<TestCell>& cells) {
    std::vector<uint8_t> packed;
    // Scanning all cells for each row lets callers list them in any order; cells of one row keep
    // their given order. A cell with row 64 or above is left out.
    for (uint8_t row = 0; row < 64; ++row) {
        for (const TestCell& c : cells) {
            if (c.row != row) continue;
            // Note and instrument share one flag and travel together, so a note alone also writes
            // instrument 0, and an instrument alone writes note 255.
            const bool has_note = c.note != 255 || c.instrument != 0;
            const bool has_volume = c.volume != 255;
            const bool has_command = c.command != 255;
            // Channel 3 with a note and a volume gives 0x03 + 0x20 + 0x40 = 0x63. The mask keeps a
            // large channel number out of the flag bits.
            packed.push_back(static_cast<uint8_t>((c.channel & 0x1F) | (has_note ? 0x20 : 0) |
                                                  (has_volume ? 0x40 : 0) |
                                                  (has_command ? 0x80 : 0)));
            if (has_note) {
                packed.push_back(c.note);
                packed.push_back(c.instrument);
            }
            if (has_volume) packed.push_back(c.volume);
            // `info` is written only along with a command; set alone, it is dropped.
            if (has_command) {
                packed.push_back(c.command);
                packed.push_back(c.info);
            }
        }
        // Zero ends the row, so a pattern without cells packs to 64 zero bytes.
        packed.push_back(0);
    }
    return packed;
}

std::vector<uint8_t> write_s3m(const TestModule& module) {
    std::vector<uint8_t> out(96, 0);
    std::memcpy(out.data(), "KORVA TEST", 10);
    out[0x1C] = 0x1A;
    out[0x1D] = 16;
    put16(out, 0x20, static_cast<uint16_t>(module.orders.size()));
    put16(out, 0x22, static_cast<uint16_t>(module.samples.size()));
    put16(out, 0x24, static_cast<uint16_t>(module.patterns.size()));
    put16(out, 0x28, 0x1320);
    put16(out, 0x2A, module.sample_format);
    std::memcpy(out.data() + 0x2C, "SCRM", 4);
    out[0x30] = 64;
    out[0x31] = module.speed;
    out[0x32] = module.tempo;
    out[0x33] = 0xB0;  // stereo
    std::copy(module.channel_settings.begin(), module.channel_settings.end(), out.begin() + 0x40);
    // Channels 16 to 31 left at 0 are written as 255, unused, because 0 is itself a valid setting.
    // For these channels a test therefore can't ask for setting 0.
    for (size_t k = 16; k < 32; ++k)
        if (module.channel_settings[k] == 0) out[0x40 + k] = 255;
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    // Start of the pointer table: samples first, then patterns, two bytes each.
    const size_t pointers = out.size();
    out.resize(out.size() + 2 * (module.samples.size() + module.patterns.size()), 0);

    std::vector<size_t> headers;
    for (size_t i = 0; i < module.samples.size(); ++i) {
        const uint16_t paragraph = next_paragraph(out);
        put16(out, pointers + 2 * i, paragraph);
        // Kept because the sample's data is placed after the patterns, and its paragraph goes into
        // this header only then.
        headers.push_back(out.size());
        out.resize(out.size() + 80, 0);
    }
    for (size_t i = 0; i < module.patterns.size(); ++i) {
        const uint16_t paragraph = next_paragraph(out);
        put16(out, pointers + 2 * (module.samples.size() + i), paragraph);
        const std::vector<uint8_t> packed = packed_pattern(module.patterns[i]);
        // The length counts its own two bytes, as trackers write it.
        const auto length = static_cast<uint16_t>(packed.size() + 2);
        out.push_back(static_cast<uint8_t>(length & 0xFF));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.insert(out.end(), packed.begin(), packed.end());
        // Two spare zero bytes that the stored length doesn't count.
        out.resize(out.size() + 2, 0);
    }
    for (size_t i = 0; i < module.samples.size(); ++i) {
        const TestSample& s = module.samples[i];
        const uint16_t paragraph = next_paragraph(out);
        const size_t h = headers[i];
        out[h] = 1;
        put16(out, h + 0x0E, paragraph);
        put32(out, h + 0x10, static_cast<uint32_t>(s.data.size()));
        put32(out, h + 0x14, s.loop_start);
        put32(out, h + 0x18, s.loop_end);
        out[h + 0x1C] = 64;
        out[h + 0x1F] = s.loop ? 1 : 0;
        put32(out, h + 0x20, s.base_rate);
        std::memcpy(out.data() + h + 0x4C, "SCRS", 4);
        // Flipping the top bit turns signed samples into unsigned ones: -128 becomes 0, 0 becomes
        // 128 and 127 becomes 255.
        const uint8_t flip = module.sample_format == 2 ? 0x80 : 0x00;
        for (const int8_t b : s.data)
            out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(b) ^ flip));
    }
    next_paragraph(out);
    return out;
}

void save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace music_test
