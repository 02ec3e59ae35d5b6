/*
 * Each palette starts all black and is filled in by single colours and gradients, with components
 * from 0 to 63, so an index that nothing sets stays black. The positions come from the constants
 * in the header, which the drawing code uses too, so moving a ramp there moves both sides
 * together. Two palettes go further and derive colours from others: the title mixes a fire ramp
 * into three flat colours, and the tunnel computes its dimmed blocks from finished ones.
 */
#include "tools/data/palettes.h"

namespace tools {

namespace {

// The colours are fixed and only their places vary, so the creature looks the same under the child
// and tunnel palettes, which both pass small_creature and fill 128..143.
void creature_colours(Palette& p, const CreatureColours& c) {
    set_colour(p, c.outline, {7, 4, 12});
    gradient(p, c.skin, c.skin_count, {{6, 17, 9}, {14, 36, 14}, {32, 53, 18}, {54, 63, 40}});
    set_colour(p, c.cheek, {52, 22, 26});
    set_colour(p, c.eye_shadow, {38, 42, 52});
    set_colour(p, c.eye_white, {60, 62, 63});
    set_colour(p, c.pupil, {4, 6, 22});
    set_colour(p, c.shine, {63, 63, 63});
}

Rgb fire(int heat) {
    static const std::vector<Rgb> stops = {{0, 0, 0},   {14, 0, 2},  {34, 2, 0},   {52, 10, 0},
                                           {63, 28, 0}, {63, 46, 6}, {63, 59, 24}, {63, 63, 56}};
    // The whole 64-step ramp is built in a scratch palette for each call and one entry is read
    // back, so heat must stay within 0..63.
    Palette p{};
    gradient(p, 0, 64, stops);
    return get_colour(p, heat);
}

}  // namespace

Palette child_palette() {
    Palette p{};
    gradient(p, child::grey, 16, {{0, 0, 0}, {14, 14, 16}, {36, 36, 40}, {63, 63, 63}});
    gradient(p, child::blue, 16, {{1, 2, 10}, {6, 14, 36}, {20, 36, 58}, {50, 58, 63}});
    gradient(p, child::violet, 16, {{5, 1, 10}, {22, 6, 36}, {42, 22, 56}, {60, 50, 63}});
    gradient(p, child::red, 16, {{8, 1, 1}, {34, 4, 4}, {56, 20, 12}, {63, 52, 44}});
    gradient(p, child::gold, 16, {{9, 4, 0}, {36, 18, 2}, {58, 40, 8}, {63, 60, 40}});
    gradient(p, child::yellow, 16, {{12, 7, 0}, {40, 28, 2}, {60, 50, 10}, {63, 63, 42}});
    gradient(p, child::green, 16, {{1, 7, 2}, {6, 28, 8}, {24, 48, 14}, {52, 63, 42}});
    gradient(p, child::teal, 16, {{0, 6, 8}, {4, 26, 32}, {18, 48, 52}, {48, 63, 63}});
    creature_colours(p, small_creature);
    gradient(p, child::stone, 16, {{5, 4, 3}, {18, 15, 12}, {34, 30, 25}, {52, 49, 44}});
    gradient(p, child::steel, 16, {{3, 5, 9}, {14, 19, 28}, {34, 40, 50}, {60, 62, 63}});
    // The ramp takes 176..255, the rest of the palette. The last stop differs from the first
    // because the cycle leads back to it.
    cyclic_gradient(
        p, child::plasma, child::plasma_count,
        {{3, 2, 18}, {20, 4, 36}, {46, 8, 36}, {62, 30, 14}, {63, 56, 30}, {14, 42, 48}});
    return p;
}

Palette intro_palette() {
    Palette p{};
    gradient(p, intro::water, intro::water_count,
             {{0, 1, 6}, {2, 8, 22}, {8, 26, 42}, {30, 52, 60}});
    gradient(p, intro::silver, intro::metal_count,
             {{6, 8, 14}, {20, 24, 34}, {42, 46, 54}, {63, 63, 63}});
    gradient(p, intro::gold, intro::metal_count,
             {{10, 4, 0}, {34, 18, 2}, {58, 42, 10}, {63, 62, 44}});
    gradient(p, intro::outline, 8, {{0, 0, 2}, {4, 6, 16}});
    return p;
}

Palette title_palette() {
    Palette p{};
    const Rgb outline{3, 4, 10}, body{22, 30, 46}, highlight{54, 60, 63};
    // Four banks of 64 share one heat index, so picture value v at a given heat is colour 64 * v +
    // heat. Value 0 is the plain fire; the others take a growing share of it, the body from 0.05
    // at heat 0 to 0.35 at heat 63, which keeps the letters readable over the flames.
    for (int heat = 0; heat < 64; ++heat) {
        Rgb f = fire(heat);
        float t = static_cast<float>(heat) / 63.0f;
        set_colour(p, heat, f);
        set_colour(p, 64 + heat, mix(outline, f, 0.15f * t));
        set_colour(p, 128 + heat, mix(body, f, 0.05f + 0.3f * t));
        set_colour(p, 192 + heat, mix(highlight, f, 0.1f + 0.25f * t));
    }
    return p;
}

Palette tunnel_palette() {
    Palette p{};
    gradient(p, 1, 15, {{6, 3, 1}, {24, 13, 5}, {46, 32, 14}, {63, 58, 40}});
    creature_colours(p, small_creature);
    // The dimmed blocks as the tunnel builds them at load: block k is (8 - k) / 8 of block 0
    // (k = 1..7), block 8 + k the same of block 8.
    for (int k = 1; k < 8; ++k)
        for (int j = 0; j < 48; ++j) {
            // An offset in bytes: a block is 16 colours of 3 components, so 48 bytes, and block 8
            // starts at 384. Blocks 0 and 8 must be complete before this loop, which reads them
            // and never writes them. A component of 63 at k = 3 becomes 5 * 63 >> 3 = 39.
            size_t d = static_cast<size_t>(48 * k + j);
            p[d] = static_cast<uint8_t>(((8 - k) * p[static_cast<size_t>(j)]) >> 3);
            p[384 + d] = static_cast<uint8_t>(((8 - k) * p[static_cast<size_t>(384 + j)]) >> 3);
        }
    return p;
}

Palette ending1_palette() {
    Palette p{};
    set_colour(p, credit_text_colour, {44, 50, 58});
    set_colour(p, credit_heading_colour, {63, 50, 16});
    // The creature spans 16..64 here, clear of the text colours at 5 and 255.
    creature_colours(p, large_creature);
    return p;
}

Palette ending2_palette() {
    Palette p{};
    set_colour(p, credit_text_colour, {44, 50, 58});
    set_colour(p, credit_heading_colour, {63, 50, 16});
    gradient(p, ending2::gold, ending2::ramp_count,
             {{10, 4, 0}, {36, 20, 2}, {58, 42, 10}, {63, 62, 46}});
    gradient(p, ending2::steel, ending2::ramp_count,
             {{3, 5, 10}, {14, 20, 32}, {34, 42, 54}, {60, 62, 63}});
    gradient(p, ending2::outline, 4, {{1, 1, 3}, {6, 8, 14}});
    return p;
}

}  // namespace tools
