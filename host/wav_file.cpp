/*
 * Streams 16-bit stereo sound into a WAV file whose header is written twice: open puts one down
 * for zero frames, append adds samples behind it and counts them, and close rewinds to write the
 * header again with the final count. A failed seek or write sticks in failed_ until the next open,
 * so append reports nothing and close gives the verdict.
 */
#include "host/wav_file.h"

#include <algorithm>
#include <array>
#include <bit>

namespace host {
namespace {

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

constexpr uint32_t header_size = 44;
constexpr uint32_t bytes_per_frame = 4;
// A show's sound is some 40 MB: written in blocks of a megabyte, not of a page.
constexpr size_t buffer_bytes = size_t{1} << 20;
// The header's 32-bit sizes end here; longer sound is cut.
constexpr uint64_t largest_data = 0xFFFFFFFFu - header_size;

}  // namespace

WavFile::~WavFile() {
    close();
}

bool WavFile::open(const std::string& path, uint32_t rate) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    buffer_ = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    // setvbuf must come before any other operation on the stream, so before the header.
    std::setvbuf(file_, buffer_.get(), _IOFBF, buffer_bytes);
    rate_ = rate;
    frames_ = 0;
    failed_ = false;
    write_header();
    return !failed_;
}

void WavFile::write_header() {
    const uint64_t data_bytes = std::min(frames_ * bytes_per_frame, largest_data);
    std::array<uint8_t, header_size> h{};
    auto text = [&h](size_t at, const char* four) {
        for (size_t i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(four[i]);
    };
    text(0, "RIFF");
    // This size leaves out the 8 bytes of the tag and itself: 44100 frames give 176400 data bytes
    // and 176436 here.
    put32(&h[4], static_cast<uint32_t>(data_bytes + header_size - 8));
    text(8, "WAVE");
    text(12, "fmt ");
    put32(&h[16], 16);
    put16(&h[20], 1);  // PCM
    put16(&h[22], 2);  // stereo
    put32(&h[24], rate_);
    put32(&h[28], rate_ * bytes_per_frame);
    put16(&h[32], bytes_per_frame);
    put16(&h[34], 16);
    text(36, "data");
    put32(&h[40], static_cast<uint32_t>(data_bytes));
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        failed_ = true;
    }
}

void WavFile::append(const int16_t* stereo, size_t frames) {
    // Tests the frames already counted, so a block that crosses the limit is still written whole
    // and only the header's sizes are clamped.
    if (file_ == nullptr || frames_ * bytes_per_frame >= largest_data) return;
    frames_ += frames;
    if constexpr (std::endian::native == std::endian::little) {
        if (fwrite_unlocked(stereo, bytes_per_frame, frames, file_) != frames) failed_ = true;
        return;
    }
    // Swaps through a stack buffer, 1024 frames a pass; done counts frames, i single samples.
    std::array<uint8_t, 4096> bytes;
    for (size_t done = 0; done < frames;) {
        const size_t chunk = std::min(frames - done, bytes.size() / bytes_per_frame);
        for (size_t i = 0; i < chunk * 2; ++i) {
            put16(&bytes[2 * i], static_cast<uint16_t>(stereo[2 * done + i]));  // little-endian
        }
        if (std::fwrite(bytes.data(), bytes_per_frame, chunk, file_) != chunk) failed_ = true;
        done += chunk;
    }
}

bool WavFile::close() {
    if (file_ == nullptr) return !failed_;
    write_header();
    // Buffered bytes may reach the disk only here, so a full disk can first show now.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace host
