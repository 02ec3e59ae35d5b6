// Picture blocks made from a rule, for tests that draw with textures or put blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace support {

// A picture block (height, width, pixels) whose texel (u, v) is texel(u, v).
inline std::vector<uint8_t> make_block(uint16_t height, uint16_t width,
                                       const std::function<uint8_t(int, int)>& texel) {
    std::vector<uint8_t> block(4 + size_t{height} * width);
    block[0] = static_cast<uint8_t>(height);
    block[1] = static_cast<uint8_t>(height >> 8);
    block[2] = static_cast<uint8_t>(width);
    block[3] = static_cast<uint8_t>(width >> 8);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) block[4 + size_t(v * width + u)] = texel(u, v);
    }
    return block;
}

}  // namespace support
