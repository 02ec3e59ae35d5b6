/*
 * Writes 16-bit stereo sound to a WAV file whose length is not known until the end. The
 * constructor writes a header with zero sizes to hold the place, append gathers samples in a
 * buffer that goes out in large pieces, and finish writes the rest and then the header again with
 * the byte count. Nothing may be appended after finish, as the file position is then just past the
 * header.
 */
#include "tools/module_tool/wav_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace tools {
namespace {

void put16(char* at, uint16_t value) {
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void put32(char* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value & 0xFFFF));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, uint32_t rate)
    : out_(path, std::ios::binary | std::ios::trunc), rate_(rate) {
    if (out_) header(0);
}

void WavWriter::header(uint32_t data_bytes) {
    char h[44] = {};
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 400 bytes of sound give 436.
    put32(h + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // stereo
    put32(h + 24, rate_);
    // A frame is two 16-bit samples, 4 bytes: at 44100 Hz, 176400 bytes a second.
    put32(h + 28, rate_ * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data_bytes);
    out_.write(h, sizeof h);
}

void WavWriter::append(const int16_t* stereo, size_t frames) {
    const size_t at = pending_.size();
    pending_.resize(at + frames * 4);
    if constexpr (std::endian::native == std::endian::little) {
        // The samples in memory are already the file's little-endian bytes.
        std::memcpy(&pending_[at], stereo, frames * 4);
    } else {
        for (size_t i = 0; i < frames * 2; ++i)
            put16(&pending_[at + 2 * i], static_cast<uint16_t>(stereo[i]));
    }
    data_bytes_ += frames * 4;
    if (pending_.size() >= pending_limit) write_pending();
}

void WavWriter::write_pending() {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

bool WavWriter::finish() {
    write_pending();
    out_.seekp(0);
    header(static_cast<uint32_t>(data_bytes_));
    // A stream error sticks, so an earlier failed write still makes this false.
    return static_cast<bool>(out_.flush());
}

}  // namespace tools
