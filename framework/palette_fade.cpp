/*
 * Blends in fixed point: begin_palette_fade must run first to fill the level and delta arrays that
 * step_palette_fade then advances.
 */
#include "framework/palette_fade.h"

namespace framework {

namespace {

int16_t fade_level[graphics::palette_size];  // current bytes, 6 fraction bits
int16_t fade_delta[graphics::palette_size];  // to - from, per step

}  // namespace

int16_t fade_step = 0;

void begin_palette_fade(const uint8_t* from, const uint8_t* to) {
    for (uint16_t i = 0; i < graphics::palette_size; ++i) {
        // The undivided difference counts as 64ths per step, so nothing is lost to rounding: 10 to
        // 63 starts at 640, gains 53 a step and is 4032, shown as 63, at step 64. Further steps
        // would overshoot.
        fade_delta[i] = static_cast<int16_t>(to[i] - from[i]);
        fade_level[i] = static_cast<int16_t>(from[i] * 64);
    }
    fade_step = 0;
}

void step_palette_fade(int16_t n) {
    for (; fade_step < n; ++fade_step) {
        for (uint16_t i = 0; i < graphics::palette_size; ++i) {
            fade_level[i] = static_cast<int16_t>(fade_level[i] + fade_delta[i]);
        }
    }
    uint8_t shown[graphics::palette_size];
    for (uint16_t i = 0; i < graphics::palette_size; ++i) {
        shown[i] = static_cast<uint8_t>(fade_level[i] >> 6);
    }
    graphics::set_palette(shown);
}

}  // namespace framework
