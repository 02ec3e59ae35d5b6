// The warp pool: its plasma, the four orbiting emblems and the centre emblem.
#include <algorithm>
#include <cmath>

#include "tools/data/lettering.h"
#include "tools/data/pictures.h"

namespace tools {

namespace {

// A glossy lozenge of w x h with a symbol pressed into it, on the ramp at base.
Picture emblem(int w, int h, int base, std::string_view symbol, Typeface face,
               float round_corners) {
    Picture pic(w, h);
    Field sym(w, h);
    Field glyph = fit_text(face, symbol, w * 6 / 10, h * 7 / 10, 80);
    stamp_max(sym, glyph, (w - glyph.width) / 2, (h - glyph.height) / 2);
    Field sym_light = emboss(blur(sym, 1), 2.0f);
    float cx = static_cast<float>(w - 1) / 2, cy = static_cast<float>(h - 1) / 2;
    float rx = cx, ry = cy;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A superellipse: round_corners 2 is an ellipse, higher is squarer.
            float nx = std::abs(static_cast<float>(x) - cx) / (rx + 0.5f);
            float ny = std::abs(static_cast<float>(y) - cy) / (ry + 0.5f);
            float d = std::pow(std::pow(nx, round_corners) + std::pow(ny, round_corners),
                               1 / round_corners);
            if (d >= 1.0f) continue;
            float nz = std::sqrt(std::max(0.0f, 1 - d * d));
            float side = (static_cast<float>(x) - cx) / rx * -0.5f +
                         (static_cast<float>(y) - cy) / ry * -0.8f;
            float t = 0.3f + 0.45f * nz + 0.3f * side * (1 - nz * 0.5f);
            // Highlight: a soft spot in the upper left.
            float hx = (static_cast<float>(x) - (cx - rx * 0.4f)) / (rx * 0.35f);
            float hy = (static_cast<float>(y) - (cy - ry * 0.5f)) / (ry * 0.3f);
            t += 0.5f * std::max(0.0f, 1 - (hx * hx + hy * hy));
            if (sym.at(x, y) > 0.45f) t = 0.15f + 0.7f * sym_light.at(x, y);
            uint8_t c = ramp(base, 16, t, x, y);
            if (d > 0.9f) c = static_cast<uint8_t>(base + 1);  // dark rim
            pic.at(x, y) = c;
        }
    return pic;
}

}  // namespace

Picture plasma_picture() {
    constexpr int w = 320, h = 200;
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float v = std::sin(fx / 37.0f) + std::sin(fy / 23.0f + fx / 61.0f) +
                      std::sin(std::hypot(fx - 210, fy - 70) / 19.0f) +
                      std::sin(std::hypot(fx - 60, fy - 160) / 29.0f + 1.3f);
            // v spans -4..4; twice round the cyclic ramp over that span.
            float pos = (v + 4) / 8 * 2 * child::plasma_count;
            int i = static_cast<int>(std::floor(pos + bayer(x, y) - 0.5f));
            i = ((i % child::plasma_count) + child::plasma_count) % child::plasma_count;
            pic.at(x, y) = static_cast<uint8_t>(child::plasma + i);
        }
    return pic;
}

Picture orbit_sprite(int index) {
    static constexpr int ramps[4] = {child::red, child::gold, child::green, child::teal};
    static constexpr std::string_view symbols[4] = {"\u2605", "\u2665", "\u2666", "\u2663"};
    return emblem(60, 30, ramps[index], symbols[index], Typeface::sans_bold, 2.6f);
}

Picture centre_sprite() {
    return emblem(60, 60, child::violet, "K", Typeface::serif_bold, 2.0f);
}

}  // namespace tools
