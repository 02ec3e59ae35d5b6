// The four greeting screens: the greeted groups set down both sides, where the turning objects
// never come, over a gradient with a pattern.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/data/lettering.h"
#include "tools/data/pictures.h"

namespace tools {

namespace {

// The groups greeted on each screen, fictional.
const std::vector<std::string_view>& greeted_groups(int screen) {
    static const std::vector<std::vector<std::string_view>> groups = {
        {"Nullbyte", "Tidewave", "Ostrakon", "Hexpeak", "Mirrorfx", "Cobalt 9", "Lumenjaw",
         "Quaver"},
        {"Marsh", "Orchard", "Vanta", "Tindra", "Moirelab", "Gravel", "Fjordbit", "Kelpie"},
        {"Ochre", "Brass", "Nimbus", "Zenlaut", "Fauna", "Halcyon", "Offgrid", "Ribbons"},
        {"Dustmote", "Polyphon", "Weftwarp", "Starveil", "Monolake", "Paperjam", "Yarrow",
         "Glimmer"},
    };
    return groups[static_cast<size_t>(screen - 1)];
}

struct Look {
    int background;
    int text;
};

float background_pattern(int screen, int x, int y) {
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float dx = fx - 160, dy = fy - 100;
    switch (screen) {
        case 1:  // diagonal bands drifting across
            return 0.5f + 0.5f * std::sin((fx + fy) / 9.0f);
        case 2:  // rings about the centre
            return 0.5f + 0.5f * std::sin(std::hypot(dx, dy * 1.3f) / 6.0f);
        case 3: {  // a field of round studs
            float col = std::floor((fx + 400) / 16);
            float stagger = std::fmod(col, 2.0f) * 8;
            float sx = std::fmod(fx + 400, 16.0f) - 8,
                  sy = std::fmod(fy + stagger + 400, 16.0f) - 8;
            return std::max(0.0f, 1 - std::hypot(sx, sy) / 6);
        }
        default:  // rays from below the centre
            return 0.5f + 0.5f * std::sin(std::atan2(dy - 140, dx) * 18);
    }
}

}  // namespace

Picture greetings_picture(int screen) {
    static constexpr Look looks[4] = {{child::blue, child::gold},
                                      {child::violet, child::yellow},
                                      {child::teal, child::gold},
                                      {child::red, child::yellow}};
    const Look& look = looks[screen - 1];
    constexpr int w = 320, h = 200;
    Picture pic(w, h);
    Field text(w, h);
    const auto& names = greeted_groups(screen);
    // One size for every name of the screen: the largest at which the longest fits a panel.
    int size = 15;
    for (auto name : names)
        while (size > 8 && render_text(Typeface::condensed_bold, size, name).width > 58) --size;
    size_t half = names.size() / 2;
    for (size_t i = 0; i < names.size(); ++i) {
        bool left = i < half;
        size_t row = left ? i : i - half;
        Field word = render_text(Typeface::condensed_bold, size, names[i]);
        int cx = left ? 36 : 284;
        int cy = 31 + static_cast<int>(row) * 46;
        stamp_max(text, word, cx - word.width / 2, cy - word.height / 2);
    }
    Field outline = dilate(text, 1.5f);
    Field shadow = shifted(blur(outline, 1), 3, 3);
    Field light = emboss(blur(text, 1), 1.5f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Darker toward the middle, where the object turns, lighter at the edges.
            float edge = std::min(std::abs(static_cast<float>(x) - 160) / 160, 1.0f);
            float t = 0.1f + 0.3f * edge * edge + 0.14f * background_pattern(screen, x, y) +
                      0.08f * (1 - static_cast<float>(y) / h);
            // The names sit on two sunken panels down the sides.
            int px = x < 160 ? x - 4 : x - 252, py = y - 6;
            bool panel = px >= 0 && px < 64 && py >= 0 && py < 188;
            if (panel) {
                t = 0.12f + 0.1f * background_pattern(screen, x, y);
                if (px == 0 || py == 0) t = 0.02f;
                if (px == 63 || py == 187) t = 0.7f;
            }
            t *= 1 - 0.6f * shadow.at(x, y);
            uint8_t c = ramp(look.background, 16, t, x, y);
            if (outline.at(x, y) > 0.5f) c = static_cast<uint8_t>(child::grey + 1);
            if (text.at(x, y) > 0.5f) {
                float v = 0.35f + 0.75f * light.at(x, y) -
                          0.2f * static_cast<float>((y + 4) % 48) / 48.0f;
                c = ramp(look.text, 16, v, x, y);
            }
            pic.at(x, y) = c;
        }
    return pic;
}

}  // namespace tools
