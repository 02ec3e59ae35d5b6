// The ending: the creature large for the first roll, the makers' emblem for the second, and
// the credits' bitmap font.
#include <algorithm>
#include <cmath>

#include "tools/data/lettering.h"
#include "tools/data/pictures.h"

namespace tools {

// At scale 2.2 the 71 x 70 figure measures about 156 x 154, which just fits the width and leaves
// 23 rows above and below.
Picture ending1_picture() {
    return creature_picture(0, 2.2f, 160, 200, large_creature);
}

Picture ending2_picture() {
    constexpr int w = 166, h = 122;
    // The second roll's lines pass under rows 0..101 (the screen's rows 78..179) in the
    // screen's columns up to 248, the picture's column 94. The two rings hang right of them,
    // one above the other; the ribbon lies in rows 102 on, which the roll never redraws.
    constexpr float ring_x = 133, outer = 30, inner = 22;
    constexpr int ribbon_top = 102, ribbon_bottom = 120;
    Picture pic(w, h);
    struct Ring {
        float cx, cy;
        int base;
        std::string_view letter;
    };
    const Ring rings[2] = {{ring_x, 31, ending2::gold, "V"}, {ring_x, 70, ending2::steel, "Q"}};
    Field letters[2] = {Field(w, h), Field(w, h)};
    for (int i = 0; i < 2; ++i) {
        Field g = fit_text(Typeface::serif_bold, rings[i].letter, 28, 28, 40);
        stamp_max(letters[i], g, static_cast<int>(rings[i].cx) - g.width / 2,
                  static_cast<int>(rings[i].cy) - g.height / 2);
    }
    Field ribbon_text(w, h);
    Field names = fit_text(Typeface::condensed_bold, "VORELIN & QUINTARO", 150, 12, 14);
    const int ribbon_middle = (ribbon_top + ribbon_bottom) / 2;
    stamp_max(ribbon_text, names, (w - names.width) / 2, ribbon_middle - names.height / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            uint8_t c = 0;
            // Ring 0 passes over ring 1 on the left crossing, under it on the right one.
            for (int pass = 0; pass < 2; ++pass) {
                int i = (pass == 0) == (fx < ring_x) ? 1 : 0;
                const Ring& r = rings[i];
                float d = std::hypot(fx - r.cx, fy - r.cy);
                if (d > inner && d < outer) {
                    float across = (d - inner) / (outer - inner);
                    float round = std::sin(across * 3.14159f);
                    float lit = ((r.cx - fx) * 0.6f + (r.cy - fy) * 0.8f) / d;
                    float t = 0.2f + 0.6f * round + 0.25f * lit * (across - 0.5f) * -2;
                    c = (d < inner + 1.2f || d > outer - 1.2f)
                            ? static_cast<uint8_t>(ending2::outline + 1)
                            : ramp(r.base, ending2::ramp_count, t, x, y);
                }
                if (letters[i].at(x, y) > 0.5f && d <= inner) {
                    const float down = (fy - (r.cy - inner)) / (2 * inner);
                    c = ramp(r.base, ending2::ramp_count, 0.95f - 0.6f * down, x, y);
                }
            }
            // The ribbon.
            if (y >= ribbon_top && y <= ribbon_bottom && x >= 4 && x <= w - 5) {
                bool rim = y < ribbon_top + 2 || y > ribbon_bottom - 2;
                c = rim ? static_cast<uint8_t>(ending2::outline)
                        : ramp(ending2::steel, ending2::ramp_count, 0.2f + 0.1f * std::sin(fx / 9),
                               x, y);
                if (ribbon_text.at(x, y) > 0.5f)
                    c = ramp(ending2::gold, ending2::ramp_count, 0.85f, x, y);
            }
            pic.at(x, y) = c;
        }
    return pic;
}

// Gives one byte with the row count, then 95 records of equal size, each an advance byte and 3
// bytes per row. A glyph is found by arithmetic: with 16 rows a record takes 49 bytes and code 65
// starts at 1 + 33 * 49 = 1618.
std::vector<uint8_t> ending_font() {
    // Glyphs of at most 16 rows fit the credits' 22-pixel line pitch with room between lines.
    constexpr Typeface face = Typeface::sans_bold;
    int size = 15;
    while (size > 8) {
        LineMetrics m = line_metrics(face, size);
        if (m.ascent + m.descent <= 17) break;
        --size;
    }
    // Measured again because the loop's metrics are local to it and it can end at size 8 without
    // measuring that size.
    LineMetrics m = line_metrics(face, size);
    const int rows = m.ascent + m.descent;
    std::vector<uint8_t> out{static_cast<uint8_t>(rows)};
    for (char32_t code = 32; code <= 126; ++code) {
        MonoGlyph g = render_mono_glyph(face, size, code);
        int shift = std::max(0, -g.left);  // keep ink that would start left of the pen
        // The advance grows by the same shift, so moved ink keeps its distance from the next
        // glyph.
        int advance = std::clamp(g.advance + shift, 1, 23);
        out.push_back(static_cast<uint8_t>(advance));
        std::vector<uint8_t> bits(static_cast<size_t>(rows * 3), 0);
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c) {
                // The shift cancels a negative left, so the column cannot be below 0 and only its
                // upper bound is tested.
                int row = g.top + r, col = g.left + shift + c;
                if (!g.ink[static_cast<size_t>(r * g.width + c)] || row < 0 || row >= rows ||
                    col >= 24)
                    continue;
                // The leftmost pixel is the high bit: column 10 sets 0x20 in the row's second
                // byte.
                bits[static_cast<size_t>(row * 3 + col / 8)] |=
                    static_cast<uint8_t>(0x80 >> (col % 8));
            }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

}  // namespace tools
