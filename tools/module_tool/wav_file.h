// 16-bit stereo PCM WAV output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tools {

// Writes interleaved stereo frames; false when the file cannot be written.
bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& stereo,
               uint32_t rate);

}  // namespace tools
