#include "platform/default_palettes.h"

#include <cstddef>

namespace platform {
using std::size_t;
namespace {

constexpr uint8_t two_thirds = 0x2A;
constexpr uint8_t one_third = 0x15;

// An EGA colour: bits 2, 1, 0 give red, green, blue two thirds; bits 5, 4, 3 one third more.
std::array<uint8_t, 3> ega_colour(uint8_t bits) {
    std::array<uint8_t, 3> rgb{};
    for (size_t c = 0; c < 3; ++c) {
        const size_t bit = 2 - c;
        rgb[c] = static_cast<uint8_t>(((bits >> bit) & 1) * two_thirds +
                                      ((bits >> (bit + 3)) & 1) * one_third);
    }
    return rgb;
}

constexpr std::array<uint8_t, 16> grey_ramp = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                               0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// The five levels of a wheel's ramps, [intensity][saturation]: from the low end of a channel to
// its high end.
constexpr uint8_t wheel_levels[3][3][5] = {
    {{0x00, 0x10, 0x1F, 0x2F, 0x3F},
     {0x1F, 0x27, 0x2F, 0x37, 0x3F},
     {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
    {{0x00, 0x07, 0x0E, 0x15, 0x1C},
     {0x0E, 0x11, 0x15, 0x18, 0x1C},
     {0x14, 0x16, 0x18, 0x1A, 0x1C}},
    {{0x00, 0x04, 0x08, 0x0C, 0x10},
     {0x08, 0x0A, 0x0C, 0x0E, 0x10},
     {0x0B, 0x0C, 0x0D, 0x0F, 0x10}},
};

// The 24 hues of a wheel as ramp steps of red, green and blue: from blue through magenta, red,
// yellow and green to cyan, one channel moving at a time.
std::array<std::array<uint8_t, 3>, 24> wheel_steps() {
    std::array<std::array<uint8_t, 3>, 24> steps{};
    std::array<int, 3> rgb = {0, 0, 4};
    // Which channel moves in each sixth of the wheel, and which way.
    constexpr size_t channel[6] = {0, 2, 1, 0, 2, 1};
    constexpr int direction[6] = {1, -1, 1, -1, 1, -1};
    for (size_t i = 0; i < steps.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) steps[i][c] = static_cast<uint8_t>(rgb[c]);
        rgb[channel[i / 4]] += direction[i / 4];
    }
    return steps;
}

}  // namespace

DacColours default_dac(uint8_t mode) {
    DacColours dac{};
    if (mode != 0x13) {
        for (uint8_t bits = 0; bits < 64; ++bits) {
            const auto rgb = ega_colour(bits);
            for (size_t c = 0; c < 3; ++c) dac[bits * 3u + c] = rgb[c];
        }
        return dac;
    }
    size_t entry = 0;
    for (const uint8_t bits : text_colour_entries) {
        const auto rgb = ega_colour(bits);
        for (size_t c = 0; c < 3; ++c) dac[entry * 3 + c] = rgb[c];
        ++entry;
    }
    for (const uint8_t grey : grey_ramp) {
        for (size_t c = 0; c < 3; ++c) dac[entry * 3 + c] = grey;
        ++entry;
    }
    const auto steps = wheel_steps();
    for (const auto& intensity : wheel_levels) {
        for (const auto& levels : intensity) {
            for (const auto& step : steps) {
                for (size_t c = 0; c < 3; ++c) dac[entry * 3 + c] = levels[step[c]];
                ++entry;
            }
        }
    }
    return dac;  // entries 248..255 stay black
}

}  // namespace platform
