// Writes small modules in the Scream Tracker 3 layout for the music tests: every byte of a cell
// as the file holds it, so tests can also write cells that the loader must map or drop.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace music_test {

struct TestSample {
    std::vector<int8_t> data;  // signed; written unsigned when the module's sample_format is 2
    bool loop = false;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    uint32_t base_rate = 8363;
};

// One packed cell; 255 (or 0 for `instrument`) leaves a field out of the packed data.
struct TestCell {
    uint8_t row = 0;
    uint8_t channel = 0;  // 0..31 as the packed byte holds it
    uint8_t note = 255;
    uint8_t instrument = 0;  // as in the file: 1-based, 0 none
    uint8_t volume = 255;
    uint8_t command = 255;
    uint8_t info = 0;
};

struct TestModule {
    std::vector<uint8_t> orders;  // written as they stand (add the 255 yourself)
    std::vector<TestSample> samples;
    std::vector<std::vector<TestCell>> patterns;
    std::array<uint8_t, 32> channel_settings = {0, 1, 2,  3,  4,  5,  6,  7,
                                                8, 9, 10, 11, 12, 13, 14, 15};
    uint16_t sample_format = 2;
    uint8_t speed = 8;
    uint8_t tempo = 175;
};

std::vector<uint8_t> packed_pattern(const std::vector<TestCell>& cells);
std::vector<uint8_t> write_s3m(const TestModule& module);
void save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace music_test
