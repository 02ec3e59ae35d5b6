// A 16-bit stereo PCM WAV file written as the sound comes; the sizes in its header are filled in
// when it is closed. One thread at a time: the owner serialises the calls (the file is written
// without stdio's own lock).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace host {

class WavFile {
  public:
    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool open(const std::string& path, uint32_t rate);
    bool is_open() const { return file_ != nullptr; }
    void append(const int16_t* stereo, size_t frames);
    // False when writing failed at any point.
    bool close();

  private:
    void write_header();

    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;  // the file's stdio buffer, as it must outlive the file
    uint32_t rate_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace host
