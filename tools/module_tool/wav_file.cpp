#include "tools/module_tool/wav_file.h"

#include <algorithm>
#include <bit>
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
    put32(h + 4, 36 + data_bytes);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // stereo
    put32(h + 24, rate_);
    put32(h + 28, rate_ * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data_bytes);
    out_.write(h, sizeof h);
}

void WavWriter::append(const int16_t* stereo, size_t frames) {
    const size_t size = frames * 4;
    if constexpr (std::endian::native == std::endian::little) {
        // The samples in memory are already the file's little-endian bytes.
        out_.write(reinterpret_cast<const char*>(stereo), static_cast<std::streamsize>(size));
    } else {
        std::vector<char> bytes(size);
        for (size_t i = 0; i < frames * 2; ++i)
            put16(&bytes[2 * i], static_cast<uint16_t>(stereo[i]));
        out_.write(bytes.data(), static_cast<std::streamsize>(size));
    }
    data_bytes_ += size;
}

bool WavWriter::finish() {
    out_.seekp(0);
    header(static_cast<uint32_t>(data_bytes_));
    return static_cast<bool>(out_.flush());
}

}  // namespace tools
