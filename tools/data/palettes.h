// The show's palettes and where each picture finds its colours in them.
#pragma once

#include "tools/data/canvas.h"

namespace tools {

// CHILD.KVC, shared by the pool, the spiral, the solids, the cage and the creature: sixteen
// ramps of sixteen colours, dark to light, the last five together one cyclic plasma ramp.
namespace child {
inline constexpr int grey = 0;  // 1..15 (0 is black)
inline constexpr int blue = 16;
inline constexpr int violet = 32;
inline constexpr int red = 48;
inline constexpr int gold = 64;
inline constexpr int yellow = 80;
inline constexpr int green = 96;
inline constexpr int teal = 112;
inline constexpr int creature = 128;  // the same colours as TUNNEL.KVC's block 8
inline constexpr int stone = 144;
inline constexpr int steel = 160;
inline constexpr int plasma = 176;  // 80 colours, cyclic
inline constexpr int plasma_count = 80;
}  // namespace child

// Colours of the creature's drawing within a palette.
struct CreatureColours {
    int outline;
    int skin;  // first of skin_count shades, dark to light
    int skin_count;
    int cheek;
    int eye_shadow;
    int eye_white;
    int pupil;
    int shine;
};
inline constexpr CreatureColours small_creature{128, 129, 10, 139, 140, 141, 142, 143};
inline constexpr CreatureColours large_creature{16, 17, 40, 60, 61, 62, 63, 64};

// INTRO.KVC: the water's caustics, two metals and the lettering's outline.
namespace intro {
inline constexpr int water = 1;  // 1..47
inline constexpr int water_count = 47;
inline constexpr int silver = 64;  // 64..111
inline constexpr int gold = 112;   // 112..159
inline constexpr int metal_count = 48;
inline constexpr int outline = 160;  // 160..167
}  // namespace intro

// ENDING1.KVC and ENDING2.KVC: the text colours.
inline constexpr int credit_text_colour = 5;
inline constexpr int credit_heading_colour = 255;
namespace ending2 {
inline constexpr int gold = 16;   // 16..47
inline constexpr int steel = 48;  // 48..79
inline constexpr int ramp_count = 32;
inline constexpr int outline = 80;
}  // namespace ending2

Palette child_palette();
Palette intro_palette();
Palette title_palette();
Palette tunnel_palette();
Palette ending1_palette();
Palette ending2_palette();

}  // namespace tools
