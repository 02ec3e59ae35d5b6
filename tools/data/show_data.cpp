#include "tools/data/show_data.h"

#include <string>

#include "tools/data/pictures.h"

namespace tools {

namespace {

void add(std::vector<ArchiveEntry>& entries, std::string name, std::vector<uint8_t> data) {
    entries.push_back({std::move(name), std::move(data)});
}

}  // namespace

std::vector<ArchiveEntry> build_show_entries() {
    std::vector<ArchiveEntry> e;
    add(e, "INTRO.KVC", palette_bytes(intro_palette()));
    add(e, "VORELIN.KVG", logo_picture("VORELIN", false).block());
    add(e, "AND.KVG", logo_picture("AND", true).block());
    add(e, "QUINTARO.KVG", logo_picture("QUINTARO", false).block());
    add(e, "PRESENT.KVG", logo_picture("PRESENT", true).block());
    add(e, "KORVA.KVG", title_picture().block());
    add(e, "KORVA.KVC", palette_bytes(title_palette()));
    add(e, "TUNNEL.KVG", tunnel_picture().block());
    add(e, "TUNNEL.KVC", palette_bytes(tunnel_palette()));
    for (int k = 0; k < 4; ++k)
        add(e, "BIO" + std::to_string(k + 1) + ".KVG",
            creature_picture(k, 1.0f, 71, 70, small_creature).block());
    add(e, "CHILD.KVC", palette_bytes(child_palette()));
    add(e, "PLASMA.KVG", plasma_picture().block());
    for (int k = 0; k < 4; ++k)
        add(e, "SMALL" + std::to_string(k + 1) + ".KVG", orbit_sprite(k).block());
    add(e, "SMALL5.KVG", centre_sprite().block());
    add(e, "SPIRAL1.KVG", spiral_picture(true).block());
    add(e, "SPIRAL2.KVG", spiral_picture(false).block());
    for (int k = 1; k <= 4; ++k)
        add(e, "GREETZ" + std::to_string(k) + ".KVG", greetings_picture(k).block());
    add(e, "CUBE1.KVG", cube_picture(true).block());
    add(e, "CUBE2.KVG", cube_picture(false).block());
    add(e, "BLOCK1.KVG", block_picture(true).block());
    add(e, "BLOCK2.KVG", block_picture(false).block());
    add(e, "TUBE1.KVG", tube_picture(true).block());
    add(e, "TUBE2.KVG", tube_picture(false).block());
    add(e, "JAIL1.KVG", cage_bars_picture().block());
    add(e, "JAIL2.KVG", cage_walls_picture().block());
    add(e, "ENDING1.KVG", ending1_picture().block());
    add(e, "ENDING2.KVG", ending2_picture().block());
    add(e, "ENDING1.KVC", palette_bytes(ending1_palette()));
    add(e, "ENDING2.KVC", palette_bytes(ending2_palette()));
    add(e, "ENDING.KVV", ending_font());
    return e;
}

namespace {

const std::vector<PictureView>& picture_views() {
    static const std::vector<PictureView> views = {
        {"VORELIN.KVG", "INTRO.KVC"},       {"AND.KVG", "INTRO.KVC"},
        {"QUINTARO.KVG", "INTRO.KVC"},      {"PRESENT.KVG", "INTRO.KVC"},
        {"KORVA.KVG", "KORVA.KVC", 64, 40}, {"TUNNEL.KVG", "TUNNEL.KVC"},
        {"ENDING1.KVG", "ENDING1.KVC"},     {"ENDING2.KVG", "ENDING2.KVC"},
    };
    return views;
}

}  // namespace

PictureView view_of(std::string_view picture) {
    for (const PictureView& v : picture_views())
        if (v.picture == picture) return v;
    return {picture, "CHILD.KVC"};
}

}  // namespace tools
