// 16-bit stereo PCM WAV output, written as the sound arrives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace tools {

class WavWriter {
  public:
    // Opens the file and writes a header; `ok()` says whether that worked.
    WavWriter(const std::filesystem::path& path, uint32_t rate);
    bool ok() const { return static_cast<bool>(out_); }
    // Appends interleaved stereo frames.
    void append(const int16_t* stereo, size_t frames);
    // Fills in the sizes; false when anything could not be written.
    bool finish();

  private:
    void header(uint32_t data_bytes);

    std::ofstream out_;
    uint32_t rate_;
    uint64_t data_bytes_ = 0;
};

}  // namespace tools
