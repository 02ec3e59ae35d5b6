// 16-bit stereo PCM WAV output, written as the sound arrives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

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
    void write_pending();

    // The sound goes to the file in pieces of about 1 MiB, not one write per call.
    static constexpr size_t pending_limit = 1 << 20;
    std::ofstream out_;
    uint32_t rate_;
    uint64_t data_bytes_ = 0;
    std::vector<char> pending_;
};

}  // namespace tools
