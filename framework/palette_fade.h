// A 64-step straight-line blend between two palettes, stepped by the event clock's ticks.
#pragma once

#include <cstdint>

#include "hardware/graphics/mode13h.h"

namespace framework {

extern int16_t fade_step;

// Sets up a fade from `from` to `to` at step 0; writes nothing to the DAC.
void begin_palette_fade(const uint8_t* from, const uint8_t* to);
// Applies steps until fade_step reaches n (never undoes one), then writes the palette.
void step_palette_fade(int16_t n);

}  // namespace framework
