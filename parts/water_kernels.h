// The rippling water of the logo intro: a field of 16-bit heights stepped from its neighbours'
// mean and drawn as a logo displaced by the heights.
#pragma once

#include <cstdint>

#include "hardware/graphics/picture_blocks.h"

namespace parts {

constexpr int16_t water_width = 160;
constexpr int16_t water_rows = 100;
constexpr uint16_t water_field_size = 32000;  // bytes: 100 rows of 160 signed 16-bit cells
constexpr int16_t logo_row_bytes = 160;

// One time step of the water from `source` to `destination`, drawn cell by cell into `video`
// (each cell two pixels of a row), on the widest vector loops the processor runs or on the
// SSE2 ones (the same result either way).
enum class WaterKernel { widest, sse2 };
void water_update(const int16_t* source, int16_t* destination, int16_t* velocity, uint8_t* video,
                  const graphics::PictureBlock* current, const graphics::PictureBlock* next,
                  uint16_t mode, WaterKernel kernel = WaterKernel::widest);

}  // namespace parts
