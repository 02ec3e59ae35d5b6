// The colours a video BIOS loads into the DAC at a mode switch.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using DacColours = std::array<uint8_t, 768>;  // 6-bit R, G, B of each entry

// Text mode 03h: the 64 colours of the EGA's six colour bits (the 16 text colours among them),
// the other entries black. Mode 13h: the 16 text colours, a grey ramp, the colour wheel in three
// saturations at three intensities, and eight blacks.
DacColours default_dac(uint8_t mode);

// The DAC entry each of the 16 text colours uses (the attribute controller's palette).
constexpr std::array<uint8_t, 16> text_colour_entries = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace platform
