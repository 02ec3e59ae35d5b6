/*
 * Builds the byte image of a Scream Tracker 3 module from an S3mSong. write_s3m checks the limits,
 * then appends header, orders, pointer tables, blank instrument blocks, patterns and sample data
 * to one growing buffer. The small put helpers only overwrite bytes that already exist, so space
 * is reserved before it is filled. Pointers count 16-byte paragraphs, which is why instruments,
 * patterns and sample data must each start on such a boundary. Input beyond the limits throws, so
 * no partial module is returned.
 */
#include "tools/data/music_s3m.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tools {

namespace {

constexpr size_t kHeaderSize = 96;
constexpr size_t kInstrumentSize = 80;
constexpr uint8_t kEndMark = 255;
constexpr uint8_t kSyncInfo = 0x80;

// Low byte first. Bits above the sixteenth are dropped silently, so callers keep values in range.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFFu);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    put16(out, at, value & 0xFFFFu);
    put16(out, at + 2, value >> 16);
}

// Copies at most room - 1 bytes, so the field's last byte keeps the zero the buffer was filled
// with and ends the text.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t room) {
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), room - 1));
}

// Rounds the size up to a multiple of 16: 97 becomes 112, while 112 stays.
void align16(std::vector<uint8_t>& out) {
    out.resize((out.size() + 15) & ~size_t{15}, 0);
}

// The highest offset a 16-bit paragraph can reach is 0xFFFF * 16 = 1048560.
uint16_t paragraph_of(size_t offset) {
    if (offset % 16 != 0 || offset / 16 > 0xFFFF) throw std::length_error("module too large");
    return static_cast<uint16_t>(offset / 16);
}

// Channels alternate between the two sides: settings 0, 8, 1, 9 ... 7, 15. Trackers play the
// even channels (0..7) on the left; the show pans them to the right (it pans bit 3 left).
uint8_t channel_setting(int channel) {
    return static_cast<uint8_t>(channel % 2 == 0 ? channel / 2 : 8 + channel / 2);
}

void write_header(std::vector<uint8_t>& out, const S3mSong& song, size_t order_count) {
    put_text(out, 0x00, song.title, 28);
    out[0x1C] = 0x1A;
    out[0x1D] = 16;  // module type: Scream Tracker 3
    put16(out, 0x20, static_cast<uint32_t>(order_count));
    put16(out, 0x22, static_cast<uint32_t>(song.samples.size()));
    put16(out, 0x24, static_cast<uint32_t>(song.patterns.size()));
    put16(out, 0x28, 0x1320);  // tracker version
    put16(out, 0x2A, 2);       // unsigned sample bytes
    std::memcpy(out.data() + 0x2C, "SCRM", 4);
    out[0x30] = 64;  // global volume
    out[0x31] = song.speed;
    out[0x32] = song.tempo;
    out[0x33] = 0x80 | 40;  // stereo, master volume 40: headroom in the reference players
    out[0x34] = 16;         // ultraclick removal
    out[0x35] = 0;          // no pan table
    for (int k = 0; k < 32; ++k) {
        // 255 marks a channel as unused.
        out[0x40 + static_cast<size_t>(k)] = k < kChannels ? channel_setting(k) : 255;
    }
}

void write_instrument(std::vector<uint8_t>& out, size_t at, const S3mSample& sample,
                      size_t data_offset) {
    out[at] = 1;  // sampled instrument
    // The period travels as text in the file name field, so 2.5 becomes "P2.5"; %g keeps six
    // significant digits. Without a positive period the field stays empty.
    if (sample.period > 0.0) {
        char field[32];
        std::snprintf(field, sizeof field, "P%g", sample.period);
        put_text(out, at + 0x01, field, 13);
    }
    const uint16_t paragraph = paragraph_of(data_offset);
    put16(out, at + 0x0E, paragraph);
    put32(out, at + 0x10, static_cast<uint32_t>(sample.data.size()));
    put32(out, at + 0x14, sample.looped ? sample.loop_start : 0);
    put32(out, at + 0x18, sample.looped ? sample.loop_end : 0);
    out[at + 0x1C] = 64;  // default volume
    out[at + 0x1F] = sample.looped ? 1 : 0;
    put32(out, at + 0x20, sample.c2_speed);
    put_text(out, at + 0x30, sample.name, 28);
    std::memcpy(out.data() + at + 0x4C, "SCRS", 4);
}

// The loop end is exclusive and may equal the data size; a loop holds at least one byte.
void check_sample(const S3mSample& sample) {
    if (sample.data.empty() || sample.data.size() > 64000) throw std::length_error(sample.name);
    if (sample.looped &&
        (sample.loop_start >= sample.loop_end || sample.loop_end > sample.data.size())) {
        throw std::out_of_range(sample.name);
    }
}

}  // namespace

// Octave in the high nibble, semitone in the low one: 69 gives octave 4, semitone 9, so 0x49. The
// accepted range is 12 to 131.
uint8_t note_from_midi(int midi) {
    const int octave = midi / 12 - 1;
    if (octave < 0 || octave > 9) throw std::out_of_range("note outside octaves 0..9");
    return static_cast<uint8_t>((octave << 4) | (midi % 12));
}

std::vector<uint8_t> pack_pattern(const S3mPattern& pattern) {
    std::vector<uint8_t> packed;
    for (int row = 0; row < kRows; ++row) {
        for (int channel = 0; channel < kChannels; ++channel) {
            const S3mCell& cell = pattern.at(row, channel);
            const bool has_note = cell.note != kNoNote || cell.instrument != 0;
            const bool has_volume = cell.volume != kNoVolume;
            // An empty cell on channel 0 would pack to a zero byte, which is the end-of-row mark,
            // so empty cells must be skipped.
            if (!has_note && !has_volume && !cell.sync) continue;
            // Channel 3 with a volume and a sync mark gives 0x03 | 0x40 | 0x80 = 0xC3, followed by
            // the volume and the two effect bytes.
            packed.push_back(static_cast<uint8_t>(channel | (has_note ? 0x20 : 0) |
                                                  (has_volume ? 0x40 : 0) |
                                                  (cell.sync ? 0x80 : 0)));
            if (has_note) {
                packed.push_back(cell.note);
                packed.push_back(cell.instrument);
            }
            if (has_volume) packed.push_back(cell.volume);
            if (cell.sync) {
                packed.push_back(0);
                packed.push_back(kSyncInfo);
            }
        }
        packed.push_back(0);
    }
    return packed;
}

std::vector<uint8_t> write_s3m(const S3mSong& song) {
    if (song.samples.size() > 31 || song.patterns.size() > 64 || song.orders.size() > 255) {
        throw std::length_error("module beyond the loader's tables");
    }
    for (const S3mSample& sample : song.samples) check_sample(sample);

    std::vector<uint8_t> orders = song.orders;
    orders.push_back(kEndMark);
    // An even order count keeps the pointer tables on even offsets: six orders plus the end mark
    // make seven, padded to eight.
    if (orders.size() % 2 != 0) orders.push_back(kEndMark);

    std::vector<uint8_t> out(kHeaderSize, 0);
    write_header(out, song, orders.size());
    out.insert(out.end(), orders.begin(), orders.end());
    // Kept as offsets because the buffer may move each time it grows.
    const size_t instrument_pointers = out.size();
    const size_t pattern_pointers = instrument_pointers + 2 * song.samples.size();
    out.resize(pattern_pointers + 2 * song.patterns.size(), 0);
    align16(out);

    std::vector<size_t> instrument_at;
    for (size_t i = 0; i < song.samples.size(); ++i) {
        instrument_at.push_back(out.size());
        // The pointer is taken before the resize, while the size is still this block's start. The
        // block size is a multiple of 16, so the next one needs no padding.
        put16(out, instrument_pointers + 2 * i, paragraph_of(out.size()));
        out.resize(out.size() + kInstrumentSize, 0);
    }
    for (size_t i = 0; i < song.patterns.size(); ++i) {
        const std::vector<uint8_t> packed = pack_pattern(song.patterns[i]);
        if (packed.size() > 64000) throw std::length_error("pattern too large");
        put16(out, pattern_pointers + 2 * i, paragraph_of(out.size()));
        const size_t at = out.size();
        out.resize(at + 2, 0);
        put16(out, at, static_cast<uint32_t>(packed.size() + 2));  // the word counts itself
        out.insert(out.end(), packed.begin(), packed.end());
        out.resize(out.size() + 2, 0);  // our loader reads this far
        align16(out);
    }
    for (size_t i = 0; i < song.samples.size(); ++i) {
        const S3mSample& sample = song.samples[i];
        // Filled in only now because the header needs the offset of its sample data, which is the
        // current, aligned end of the buffer.
        write_instrument(out, instrument_at[i], sample, out.size());
        for (const int8_t value : sample.data) {
            // Flipping the top bit turns signed into unsigned samples: -128 becomes 0, 0 becomes
            // 128, 127 becomes 255, as the header's sample format field declares.
            out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(value) ^ 0x80u));
        }
        align16(out);
    }
    return out;
}

}  // namespace tools
