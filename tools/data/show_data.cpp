/*
 * Builds the archive's entries in memory, palettes as bytes and pictures as blocks, in the order
 * they are added. Two separate tables, searched by exact name, tell which palette a picture is
 * viewed with and what size and colours it may have. The builder does not consult them, so a
 * renamed picture must be renamed there too: otherwise it falls back to the default view and is no
 * longer checked.
 */
#include "tools/data/show_data.h"

#include <string>

#include "tools/data/pictures.h"

namespace tools {

namespace {

// Both arguments are taken by value and moved on, so the temporaries passed below are handed to
// the entry.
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
    // Frames count from 0 but names from 1: frame 0 becomes BIO1.KVG. The size and the
    // small_creature colours must agree with the creature rows in form_of().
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
    // Unlike the loops above, this one starts at 1, because greetings_picture() numbers its
    // screens from 1 as the names do.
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
    // The font is already in its table form, so its bytes go in as they are, without block().
    add(e, "ENDING.KVV", ending_font());
    return e;
}

namespace {

// The title's values 0 to 3 are spread by stride 64 and offset 40 to colours 40, 104, 168 and 232,
// which is heat 40 in each of the four banks of title_palette(). The other rows keep stride 1 and
// offset 0, so their pixels are palette indices already.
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

namespace {

// The sets of pixel values a picture may use. A title value selects one of four banks of 64
// colours, so 4 would run past 255. Tunnel values stay inside one block of 16, since the palette's
// dimmed copies lie 16 colours apart. Creature values are 0 or the range of small_creature.
enum class Values { any, title, tunnel, creature };

struct PictureForm {
    std::string_view name;
    int width, height;
    bool exact;  // otherwise width and height are the largest allowed
    Values values;
};

const PictureForm* form_of(std::string_view picture) {
    // Filled once, on the first call, and constant afterwards, so the pointers returned below stay
    // valid until the program ends. The lambda lets the numbered families be appended in loops.
    static const std::vector<PictureForm> forms = [] {
        std::vector<PictureForm> f = {
            {"VORELIN.KVG", 160, 100, true, Values::any},
            {"AND.KVG", 160, 100, true, Values::any},
            {"QUINTARO.KVG", 160, 100, true, Values::any},
            {"PRESENT.KVG", 160, 100, true, Values::any},
            {"KORVA.KVG", 200, 90, true, Values::title},
            {"TUNNEL.KVG", 128, 128, true, Values::tunnel},
            {"PLASMA.KVG", 320, 200, true, Values::any},
            {"SMALL5.KVG", 60, 60, true, Values::any},
            {"SPIRAL1.KVG", 160, 160, true, Values::any},
            {"SPIRAL2.KVG", 160, 160, true, Values::any},
            {"TUBE1.KVG", 160, 160, true, Values::any},
            {"TUBE2.KVG", 160, 160, true, Values::any},
            {"CUBE1.KVG", 256, 192, true, Values::any},
            {"CUBE2.KVG", 256, 192, true, Values::any},
            {"BLOCK1.KVG", 256, 192, true, Values::any},
            {"BLOCK2.KVG", 256, 192, true, Values::any},
            {"JAIL1.KVG", 160, 150, true, Values::any},
            {"JAIL2.KVG", 160, 150, true, Values::any},
            {"ENDING1.KVG", 160, 200, false, Values::any},
            {"ENDING2.KVG", 166, 122, false, Values::any},
        };
        for (std::string_view n : {"BIO1.KVG", "BIO2.KVG", "BIO3.KVG", "BIO4.KVG"})
            f.push_back({n, 71, 70, true, Values::creature});
        // SMALL5.KVG is left out because it is 60 x 60 and has its own row above.
        for (std::string_view n : {"SMALL1.KVG", "SMALL2.KVG", "SMALL3.KVG", "SMALL4.KVG"})
            f.push_back({n, 60, 30, true, Values::any});
        for (std::string_view n : {"GREETZ1.KVG", "GREETZ2.KVG", "GREETZ3.KVG", "GREETZ4.KVG"})
            f.push_back({n, 320, 200, true, Values::any});
        return f;
    }();
    for (const PictureForm& f : forms)
        if (f.name == picture) return &f;
    return nullptr;
}

bool value_fits(Values values, uint8_t v) {
    switch (values) {
        case Values::title:
            return v <= 3;
        case Values::tunnel:
            return v <= 15;
        case Values::creature:
            return v == 0 || (v >= 128 && v <= 143);
        case Values::any:
            return true;
    }
    return true;
}

// The wording used in error messages. It repeats the ranges of value_fits(), so the two must be
// changed together.
const char* value_rule(Values values) {
    switch (values) {
        case Values::title:
            return "0 to 3";
        case Values::tunnel:
            return "0 to 15";
        case Values::creature:
            return "0 or 128 to 143";
        case Values::any:
            return "any";
    }
    return "any";
}

}  // namespace

std::string picture_form_error(std::string_view picture, int width, int height,
                               const std::vector<uint8_t>& pixels) {
    // An unknown name counts as no error. Otherwise the size is tested before the pixels and only
    // the first problem is reported: ENDING1.KVG at 161 x 200 gives "ENDING1.KVG must be at most
    // 160 x 200, not 161 x 200".
    const PictureForm* f = form_of(picture);
    if (!f) return "";
    std::string size = std::to_string(f->width) + " x " + std::to_string(f->height);
    bool fits = f->exact ? width == f->width && height == f->height
                         : width <= f->width && height <= f->height;
    if (!fits)
        return std::string(picture) + " must be " + (f->exact ? "" : "at most ") + size + ", not " +
               std::to_string(width) + " x " + std::to_string(height);
    // Stops at the first value outside the set. A 16 in TUNNEL.KVG is reported as "may hold only
    // the colours 0 to 15, not 16"; to_string prints the byte as a number, not as a character.
    for (uint8_t v : pixels)
        if (!value_fits(f->values, v))
            return std::string(picture) + " may hold only the colours " + value_rule(f->values) +
                   ", not " + std::to_string(v);
    return "";
}

PictureView view_of(std::string_view picture) {
    for (const PictureView& v : picture_views())
        if (v.picture == picture) return v;
    // The fallback carries the caller's own string_view, so its name is valid only as long as the
    // caller's text, while the names in the table are literals. Stride and offset take their
    // defaults, 1 and 0.
    return {picture, "CHILD.KVC"};
}

}  // namespace tools
