#include "tools/module_tool/wav_file.h"

#include <fstream>

namespace tools {
namespace {

void put16(std::ofstream& out, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void put32(std::ofstream& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value & 0xFFFF));
    put16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& stereo,
               uint32_t rate) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const auto data_bytes = static_cast<uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + data_bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);  // stereo
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data_bytes);
    std::vector<char> data(stereo.size() * 2);
    for (size_t i = 0; i < stereo.size(); ++i) {
        const auto sample = static_cast<uint16_t>(stereo[i]);
        data[2 * i] = static_cast<char>(sample & 0xFF);
        data[2 * i + 1] = static_cast<char>(sample >> 8);
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace tools
