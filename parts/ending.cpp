/*
 * Scrolls two lists of credit lines up the screen, one for each of two pictures, between screen
 * fades. The text lives in framework::frame_buffer, where a line is drawn once at row 180, below
 * the visible window, and then shifted in place one row per step. After each shift compose_buffer
 * is rebuilt from that text and the picture, and its top 180 rows go to video memory. The next
 * shift takes its edge pixels from compose_buffer, so both buffers are cleared together before
 * each list.
 */
#include "parts/ending.h"

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/spans.h"
#include "platform/pc.h"

namespace parts {

uint8_t* ending_font = nullptr;
std::array<graphics::PictureBlock*, 2> ending_pictures{};
uint8_t* compose_buffer = nullptr;

namespace {

std::array<uint8_t*, 2> ending_palettes{};

constexpr uint8_t first_glyph = 32;

// The advance and rows of a character: its record in the font entry.
const uint8_t* glyph_record(uint8_t character) {
    // With a height of 16 a record takes 3 * 16 + 1 = 49 bytes, so 'A' (65) starts at byte 1 + 33
    // * 49 = 1618. A code below 32 would point before the first record.
    const uint16_t height = ending_font[0];
    return ending_font + 1 + (character - first_glyph) * (3 * height + 1);
}

bool glyph_bit(const uint8_t* row, int column) {
    return (row[column / 8] & (0x80 >> (column % 8))) != 0;
}

struct RollLayout {
    int16_t centre;
    int16_t shift_x0;  // the text layer moves left by this much per step
    int16_t picture_x;
    int16_t picture_y;
};

// In the first roll a line starts centred on column 250 and, losing one column with each row, is
// centred on column 70 when its top reaches row 0. The second roll climbs straight up at column
// 125.
RollLayout layout_of(Roll roll) {
    if (roll == Roll::first) return {first_roll_centre, 1, 0, 0};
    return {second_roll_centre, 0, second_picture_x, second_picture_y};
}

}  // namespace

uint16_t draw_glyph(uint8_t* buffer, int16_t x, int16_t y, uint8_t character, uint8_t colour) {
    const uint8_t* record = glyph_record(character);
    const uint16_t height = ending_font[0];
    const uint16_t width = record[0];
    for (int r = 0; r < height; ++r) {
        const int row = y + r;
        if (row < 0 || row >= graphics::screen_height) continue;
        const uint8_t* bits = record + 1 + 3 * r;
        uint8_t* line = buffer + graphics::row_offsets[static_cast<size_t>(row)];
        // The extra column at j == width lies where the next glyph begins; as only set pixels are
        // written, the overlap erases nothing. The bound of 24 stops at the end of the row's three
        // bytes.
        for (int j = 0; j <= width && j < 24; ++j) {
            const int column = x + j;
            // A line wider than the screen is cut at the row's edges.
            if (column < 0 || column >= graphics::screen_width) continue;
            if (glyph_bit(bits, j)) line[column] = colour;
        }
    }
    return width;
}

void draw_credit_text(uint8_t* buffer, int16_t x, int16_t y, const char* text) {
    bool bright = false;
    int pen = x;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '[' || *c == ']') {
            bright = *c == '[';
            continue;
        }
        const uint8_t colour = bright ? bright_colour : text_colour;
        pen += draw_glyph(buffer, static_cast<int16_t>(pen), y, static_cast<uint8_t>(*c), colour);
    }
}

// Has to skip the same characters as draw_credit_text, or lines with brackets would be off centre.
// An empty string gives 0.
int16_t credit_text_width(const char* text) {
    int width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '[' && *c != ']') width += glyph_record(static_cast<uint8_t>(*c))[0];
    }
    return static_cast<int16_t>(width);
}

void scroll_text_layer(Roll roll) {
    // The layer moves within itself, in one downward copy: byte i + 320 + x0 to byte i is one
    // row up and x0 columns left. The copy also carries each row's first x0 bytes to the end of
    // the row above; those bytes, and the last row, are what the move does not reach, and they
    // take compose_buffer's, as the layer would have passing through it.
    const int16_t x0 = layout_of(roll).shift_x0;
    uint8_t* text = framework::frame_buffer;
    const auto last_row = static_cast<int16_t>(graphics::screen_height - 1);
    const auto last_column = static_cast<int16_t>(graphics::screen_width - 1);
    // With x0 = 1 this moves 63680 - 1 = 63679 bytes from offset 321, so the source ends at 321 +
    // 63679 = 64000, the end of the layer. Without the subtraction it would read one byte past it.
    graphics::copy_span(text + graphics::screen_width + x0, text,
                        static_cast<uint16_t>(graphics::row_offsets[last_row] - x0));
    // One pass in the first roll, for column 319 in rows 0 to 198; in the second the loop starts
    // at 320 and does nothing.
    for (int16_t column = static_cast<int16_t>(graphics::screen_width - x0); column <= last_column;
         ++column) {
        graphics::copy_column(compose_buffer, column, 0, static_cast<int16_t>(last_row - 1), text,
                              column, 0);
    }
    graphics::copy_row_span(compose_buffer, 0, last_row, last_column, text, 0, last_row);
}

// All 200 rows are composed although only 180 are shown, because the next scroll_text_layer takes
// its missing edge pixels from here.
void put_roll_picture(Roll roll) {
    const RollLayout layout = layout_of(roll);
    graphics::compose_block(framework::frame_buffer, compose_buffer, 0, graphics::screen_height - 1,
                            layout.picture_x, layout.picture_y,
                            ending_pictures[roll == Roll::first ? 0 : 1]);
}

// Leaves screen rows 180 to 199 alone, so a new line is not seen until its rows have climbed above
// row 180.
void show_roll_window() {
    graphics::copy_rect(compose_buffer, 0, 0, 319, roll_text_row - 1, graphics::video_memory(), 0,
                        0);
}

void roll_line(Roll roll, const char* text) {
    const int16_t width = credit_text_width(text);
    // A width of 41 gives 250 - 20 = 230 in the first roll. The 22 steps below take the line's top
    // to row 158, so glyphs up to 22 rows high stay clear of the next line.
    draw_credit_text(framework::frame_buffer,
                     static_cast<int16_t>(layout_of(roll).centre - width / 2), roll_text_row, text);
    for (uint16_t step = 0; step < roll_line_steps; ++step) {
        scroll_text_layer(roll);
        framework::wait_frame_tick();
        put_roll_picture(roll);
        framework::wait_frame_tick();
        show_roll_window();
        platform::trace(platform::Trace::frame_drawn);  // a roll step is the ending's frame
    }
}

void ending_load() {
    archive::load_resource(&ending_font, "ENDING.KVV");
    archive::load_resource(&ending_pictures[0], "ENDING1.KVG");
    archive::load_resource(&ending_pictures[1], "ENDING2.KVG");
    archive::load_resource(&ending_palettes[0], "ENDING1.KVC");
    archive::load_resource(&ending_palettes[1], "ENDING2.KVC");
    compose_buffer = static_cast<uint8_t*>(platform::dos_alloc(graphics::buffer_size));
    // Both layers have to start at zero: the first scroll_text_layer reads compose_buffer before
    // put_roll_picture has filled it.
    graphics::clear_buffer(framework::frame_buffer, 0);
    graphics::clear_buffer(compose_buffer, 0);
    graphics::set_palette(framework::black_palette);
    graphics::put_block(graphics::video_memory(), 0, 0, ending_pictures[0]);
}

void ending_free() {
    for (auto*& palette : ending_palettes) {
        platform::dos_free(palette);
        palette = nullptr;
    }
    for (auto*& picture : ending_pictures) {
        platform::dos_free(picture);
        picture = nullptr;
    }
    platform::dos_free(ending_font);
    platform::dos_free(compose_buffer);
    ending_font = nullptr;
    compose_buffer = nullptr;
}

void ending_run() {
    ending_load();
    graphics::fade_in(ending_palettes[0]);
    for (const char* line : first_roll_lines) roll_line(Roll::first, line);
    graphics::fade_out();
    // The screen has faded by now, so the change of picture is not seen. The text layer and
    // compose_buffer are cleared as well, or the first roll's last lines would go on climbing
    // through the second.
    graphics::clear_buffer(graphics::video_memory(), 0);
    graphics::clear_buffer(compose_buffer, 0);
    graphics::clear_buffer(framework::frame_buffer, 0);
    graphics::put_block(graphics::video_memory(), second_picture_x, second_picture_y,
                        ending_pictures[1]);
    graphics::fade_in(ending_palettes[1]);
    for (const char* line : second_roll_lines) roll_line(Roll::second, line);
    graphics::fade_out();
    ending_free();
}

}  // namespace parts

namespace parts {

// Every person and group named in the rolls is made up.
const std::array<const char*, first_roll_length> first_roll_lines = {
    "[C R E D I T S]",
    "",
    "",
    "[- CODE -]",
    "",
    "[Intro]",
    "Ansel Brimby",
    "",
    "[Title Flames]",
    "Tova Quirk",
    "",
    "[KORVA Sphere]",
    "Ansel Brimby",
    "",
    "[KORVA Tunnel]",
    "Dorrit Vale",
    "",
    "[Warp Pool]",
    "Tova Quirk",
    "",
    "[Spring Child]",
    "Ansel Brimby",
    "",
    "[Cube Child]",
    "Dorrit Vale",
    "",
    "[Cheese Child]",
    "Dorrit Vale",
    "",
    "[Frame Child]",
    "Tova Quirk",
    "",
    "[KORVA Cage]",
    "Ansel Brimby",
    "",
    "[Demo System]",
    "Tova Quirk",
    "",
    "",
    "[- GRAPHICS -]",
    "",
    "[Credit Blocks]",
    "Wim Pellory",
    "",
    "[Ending Picture]",
    "Nell Oddwick",
    "",
    "",
    "[- MUSIC -]",
    "",
    "[Demo Music]",
    "Fenn Larkspur",
    "",
    "[Credits Music]",
    "Fenn Larkspur",
    "",
    "",
    "",
    "",
    "",
    "",
};

const std::array<const char*, second_roll_length> second_roll_lines = {
    "[HAPPY NEW YEAR]",
    "[FROM]",
    "",
    "[VORELIN]",
    "",
    "[TO]",
    "",
    "Pixel Onions",
    "The Floppy Hermits",
    "Gridlock Geese",
    "Null Pointer Club",
    "Copper Kettle Crew",
    "Vector Voles",
    "Sinewave Society",
    "The Raster Rabbits",
    "Mode X Monks",
    "Bitplane Badgers",
    "Tracker Toads",
    "Palette Pirates",
    "The Dither Dukes",
    "Scanline Snails",
    "Interrupt Owls",
    "",
    "Thanks to Grandma Brimby",
    "for the coffee, to Pim",
    "for the spare mouse and",
    "to our patient neighbours",
    "",
    "We thank everyone who",
    "watched this far and kept",
    "the floppy instead of",
    "formatting it. Cheers!",
    "",
    "",
    "[FROM]",
    "",
    "[QUINTARO]",
    "",
    "[TO]",
    "",
    "Fractal Ferrets",
    "The Loop Unrollers",
    "Segment Squirrels",
    "Blitter Beavers",
    "Plasma Pelicans",
    "The Cycle Counters",
    "Sprite Sparrows",
    "Opcode Otters",
    "The Retrace Ravens",
    "Modplay Moles",
    "Checksum Chickens",
    "Texel Turtles",
    "The Clipping Crows",
    "Polygon Ponies",
    "Stack Sloths",
    "Fixed Point Foxes",
    "The Baud Boars",
    "Gouraud Gophers",
    "Lookup Lemurs",
    "Register Robins",
    "",
    "",
    "",
    "Written in four months of late",
    "nights, cold pizza and hot CPUs",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

}  // namespace parts
