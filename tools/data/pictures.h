// Every picture of the show, drawn in code for the palette that shows it.
#pragma once

#include <string_view>
#include <vector>

#include "tools/data/canvas.h"
#include "tools/data/palettes.h"

namespace tools {

// The logo intro: text inside the water window over a caustic pool floor.
Picture logo_picture(std::string_view word, bool gold);
// The title word in values 0 (background), 1 (outline), 2 (body), 3 (highlight).
Picture title_picture();
// One square of the tunnel: an ornamented frame in texels 1..15, 0 where it is open.
Picture tunnel_picture();
// Frame 0..3 of the creature's kicking loop, drawn at the given scale into a w x h picture.
Picture creature_picture(int frame, float scale, int w, int h, const CreatureColours& colours);
Picture plasma_picture();
Picture orbit_sprite(int index);  // 0..3
Picture centre_sprite();
Picture spiral_picture(bool front);
Picture cube_picture(bool front);
Picture block_picture(bool front);
Picture tube_picture(bool front);
Picture cage_bars_picture();
Picture cage_walls_picture();
// Greeting screens 1..4.
Picture greetings_picture(int screen);
Picture ending1_picture();
Picture ending2_picture();
// The ending's bitmap font in its glyph table form.
std::vector<uint8_t> ending_font();

}  // namespace tools
