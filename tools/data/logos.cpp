// The intro's four logos and the flame title's word.
#include <algorithm>
#include <cmath>

#include "tools/data/lettering.h"
#include "tools/data/pictures.h"

namespace tools {

namespace {

constexpr int logo_w = 160, logo_h = 100;

// Floor tiles of the pool with the bright veins of light that water throws on them, 0..1.
float pool_floor(int x, int y) {
    const int tile = 16;
    int tx = x / tile, ty = y / tile, gx = x % tile, gy = y % tile;
    float grout = (gx == 0 || gy == 0) ? 0.45f : (gx == 1 || gy == 1) ? 0.8f : 1.0f;
    float tone = 0.22f + 0.08f * hash01(tx, ty, 7);
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float n1 = fractal_noise(fx, fy, 24, 7, 11, 3),
          n2 = fractal_noise(fx + 9, fy + 5, 20, 8, 23, 3);
    float vein1 = 1 - std::abs(2 * n1 - 1), vein2 = 1 - std::abs(2 * n2 - 1);
    float caustic = std::pow(vein1, 6.0f) * 0.5f + std::pow(vein2, 8.0f) * 0.45f;
    return clamp01(tone * grout + caustic);
}

// Heights for the lettering's bevel: the coverage softened so its edges slope.
Field bevel_light(const Field& mask) {
    return emboss(blur(mask, 1), 2.2f);
}

}  // namespace

Picture logo_picture(std::string_view word, bool gold) {
    Picture pic(logo_w, logo_h);
    // Long words take the narrower face so that they stand as tall as the short ones.
    Typeface face = word.size() > 5 ? Typeface::condensed_bold : Typeface::sans_bold;
    Field text = fit_text(face, word, 140, 46, 60, 1);
    Field mask(logo_w, logo_h);
    int tx = (logo_w - text.width) / 2, ty = 49 - text.height / 2;
    stamp_max(mask, text, tx, ty);
    Field outline = dilate(mask, 2.2f);
    Field shadow = shifted(blur(dilate(mask, 2.0f), 1), 4, 4);
    Field light = bevel_light(mask);
    int metal = gold ? intro::gold : intro::silver;
    for (int y = 0; y < logo_h; ++y)
        for (int x = 0; x < logo_w; ++x) {
            float floor_light = pool_floor(x, y) * (1 - 0.65f * shadow.at(x, y));
            uint8_t colour = ramp(intro::water, intro::water_count, floor_light, x, y);
            if (outline.at(x, y) > 0.5f) colour = static_cast<uint8_t>(intro::outline + 1);
            if (mask.at(x, y) > 0.45f) {
                // Chrome: a bright sky above the horizon of the letters, dark below it, rising
                // toward a warm glow at the foot; the bevel adds its light on top.
                float v = static_cast<float>(y - ty) / static_cast<float>(text.height);
                float sky = v < 0.48f ? 0.95f - 0.9f * v : 0.22f + 0.9f * (v - 0.48f);
                float t = 0.55f * sky + 0.6f * (light.at(x, y) - 0.45f);
                colour = ramp(metal, intro::metal_count, t, x, y);
            }
            pic.at(x, y) = colour;
        }
    return pic;
}

Picture title_picture() {
    constexpr int w = 200, h = 90;
    Picture pic(w, h);
    Field text = fit_text(Typeface::sans_bold, "KORVA", 184, 74, 120, 3);
    Field mask(w, h);
    stamp_max(mask, text, (w - text.width) / 2, (h - text.height) / 2);
    Field outline = dilate(mask, 3.0f);
    Field light = emboss(blur(mask, 2), 3.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = 0;
            if (outline.at(x, y) > 0.5f) v = 1;
            if (mask.at(x, y) > 0.5f) v = light.at(x, y) > 0.72f ? 3 : 2;
            pic.at(x, y) = v;
        }
    return pic;
}

}  // namespace tools
