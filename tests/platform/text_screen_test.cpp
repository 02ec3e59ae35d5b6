// The text screen and the keyboard: the teletype's rules, the BIOS keyboard buffer, DOS's line
// editing, the default palettes and the text picture against the ROM font.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/default_palettes.h"
#include "platform/keyboard_controller.h"
#include "platform/machine_state.h"
#include "platform/pc.h"
#include "platform/rom_font.h"
#include "platform/screen_picture.h"
#include "platform/vga.h"
#include "tests/support/machine_run.h"

namespace {

// Row `row` of the text screen as characters, trailing blanks dropped.
std::string screen_row(size_t row) {
    // Characters and attributes alternate, hence the factor of 2: row 1 starts at byte 160.
    const uint8_t* cells = platform::memory() + platform::text_memory;
    std::string text;
    for (size_t column = 0; column < platform::text_columns; ++column) {
        text += static_cast<char>(cells[(row * platform::text_columns + column) * 2]);
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct ScreenAfter {
    std::vector<std::string> rows;
    uint16_t cursor = 0;
};

ScreenAfter print_on_text_screen(const std::string& text) {
    ScreenAfter after;
    support::run_in_machine([&] {
        platform::bios_set_mode(0x03);
        platform::console_printf("%s", text.c_str());
        for (size_t row = 0; row < platform::text_rows; ++row) {
            after.rows.push_back(screen_row(row));
        }
        platform::VideoFrame frame;
        platform::vga().capture(frame, 0, 0);
        after.cursor = frame.cursor.cell;
    });
    return after;
}

TEST(Teletype, FollowsTheConsoleRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> first_rows;
        // Counted over the whole screen as row * 80 + column: 82 is column 2 of row 1.
        uint16_t cursor;
    };
    // A backspace moves left without erasing, so two of them and an X leave the c of "abc"
    // standing. A tab moves on even from a stop: after 8 characters the x lands in column 16 and
    // the cursor in 17.
    const Case cases[] = {
        {"carriage return", "abc\rX", {"Xbc"}, 1},
        {"line end", "ab\ncd", {"ab", "cd"}, 82},
        {"backspace", "abc\b\bX", {"aXc"}, 2},
        {"backspace at the left edge", "\bX", {"X"}, 1},
        {"tab stops of 8", "a\tb\t\tc", {"a       b               c"}, 25},
        {"tab from a stop", "12345678\tx", {"12345678        x"}, 17},
        {"wrap at the right edge", std::string(81, '#'), {std::string(80, '#'), "#"}, 81},
        {"bell prints nothing", "a\ab", {"ab"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenAfter after = print_on_text_screen(c.text);
        for (size_t i = 0; i < c.first_rows.size(); ++i) EXPECT_EQ(after.rows[i], c.first_rows[i]);
        EXPECT_EQ(after.cursor, c.cursor);
    }
}

TEST(Teletype, ScrollsAtTheBottomRow) {
    std::string text;
    for (int line = 0; line < 27; ++line) text += "line " + std::to_string(line) + "\n";
    const ScreenAfter after = print_on_text_screen(text);
    EXPECT_EQ(after.rows[0], "line 3");
    EXPECT_EQ(after.rows[23], "line 26");
    EXPECT_EQ(after.rows[24], "");
    EXPECT_EQ(after.cursor, 24 * 80);
}

// Reads one reply as the show does; what it read, the console's text and the typed line's row.
struct Reply {
    // As with scanf: 1 when a number was read, 0 when the line does not begin with one, -1 at the
    // end of the input.
    int result = 0;
    uint16_t value = 0;
    std::string console;
    std::string row;
    platform::Clock end = 0;
};

// The screen row and the clock are taken inside the run, right after the read returns; the console
// text comes from the finished run's result.
Reply read_reply(const std::string& keys, bool echo) {
    support::RunOptions options;
    options.config.console_input = keys;
    options.config.echo_typed_keys = echo;
    options.hash_frames = false;
    Reply reply;
    const auto run = support::run_in_machine(
        [&] {
            platform::bios_set_mode(0x03);
            platform::console_printf(">");
            reply.result = platform::console_scan_decimal(reply.value);
            reply.row = screen_row(0);
            reply.end = platform::now();
        },
        options);
    reply.console = run.console;
    return reply;
}

TEST(LineEditing, EchoesTypedKeysAndTakesBackspaceBack) {
    const Reply reply = read_reply("12\b3\n", true);
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.value, 13);
    EXPECT_EQ(reply.row, ">13");
    // The console text keeps what was sent, not what is left on the screen. A backspace alone
    // would not erase, so the 2 is taken back with backspace, blank, backspace.
    EXPECT_EQ(reply.console, ">12\b \b3\n");
}

TEST(LineEditing, RedirectedTextIsNotEchoed) {
    const Reply reply = read_reply("12\b3\n", false);
    // Line editing still applies without the echo: the backspace removes the 2, though nothing
    // appears.
    EXPECT_EQ(reply.value, 13);
    EXPECT_EQ(reply.row, ">");
    EXPECT_EQ(reply.console, ">");
}

TEST(LineEditing, ControlCharactersShowAsCaretsAndTheLineHasRoomFor127) {
    const Reply control = read_reply("\x01x\n", true);
    EXPECT_EQ(control.result, 0);
    EXPECT_EQ(control.row, ">^Ax");
    // 127 digits are taken, the rest of the line is never typed.
    const Reply digits = read_reply(std::string(126, '0') + "12345\n", true);
    EXPECT_EQ(digits.result, 1);
    // The 126 zeros and the 1 fill the 127 places, so 2345 is dropped. The console then holds the
    // prompt, 127 digits and the line end.
    EXPECT_EQ(digits.value, 1);
    EXPECT_EQ(digits.console.size(), 1 + 127 + 1u);
}

TEST(LineEditing, KeysComeAtAHumanPace) {
    // A second before the first key, then one every 150 ms: Enter is the third key.
    const Reply reply = read_reply("42\n", true);
    const double seconds = static_cast<double>(reply.end) / platform::pit_input_hz;
    // 1 s + 2 * 0.15 s = 1.3 s on the machine's clock; the upper limit leaves no room for another
    // key interval.
    EXPECT_GE(seconds, 1.3);
    EXPECT_LT(seconds, 1.35);
}

TEST(LineEditing, InputThatEndsMidLineGivesWhatWasTypedThenTheEnd) {
    support::RunOptions options;
    options.config.console_input = "7";
    int first = 0;
    int second = 0;
    uint16_t value = 0;
    support::run_in_machine(
        [&] {
            first = platform::console_scan_decimal(value);
            second = platform::console_scan_decimal(value);
        },
        options);
    EXPECT_EQ(first, 1);
    // Checked after both calls: the second read, which finds no input, leaves the 7 in place.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(second, -1);
}

// Every byte a keyboard can type reaches the BIOS buffer as itself.
TEST(KeyboardBuffer, TypesEveryCharacterThroughTheScanCodes) {
    std::string typed;
    support::run_in_machine([&] {
        for (int c = 1; c < 256; ++c) {
            if (c == '\r') continue;  // Enter types a carriage return, as '\n' does
            for (const uint8_t code : platform::scan_codes_typing(static_cast<uint8_t>(c))) {
                platform::press_key(code);
            }
            while (platform::keyboard().pending()) platform::idle();
            // Taking each key before the next one is pressed keeps the buffer from filling up.
            const auto key = platform::bios_take_key();
            ASSERT_TRUE(key.has_value()) << c;
            typed += static_cast<char>(key->ascii);
        }
    });
    // 255 codes less the carriage return. A failed ASSERT inside the lambda leaves only the
    // lambda, so this check also keeps the loop below from indexing a string that is too short.
    ASSERT_EQ(typed.size(), 254u);
    for (int c = 1, i = 0; c < 256; ++c) {
        if (c == '\r') continue;
        EXPECT_EQ(static_cast<uint8_t>(typed[static_cast<size_t>(i++)]), c == '\n' ? '\r' : c);
    }
    EXPECT_TRUE(platform::scan_codes_typing(0).empty());
}

TEST(KeyboardBuffer, HoldsFifteenKeysInOrder) {
    std::string taken;
    support::run_in_machine([&] {
        // All 17 letters are pressed before one is taken, so p and q meet a full buffer.
        for (const char c : std::string("abcdefghijklmnopq")) {
            for (const uint8_t code : platform::scan_codes_typing(static_cast<uint8_t>(c))) {
                platform::press_key(code);
            }
        }
        while (platform::keyboard().pending()) platform::idle();
        while (const auto key = platform::bios_take_key()) taken += static_cast<char>(key->ascii);
    });
    EXPECT_EQ(taken, "abcdefghijklmno");  // a full buffer refuses the rest
}

TEST(DefaultPalettes, TextColoursGreysAndTheWheel) {
    const auto text = platform::default_dac(0x03);
    const auto graphics = platform::default_dac(0x13);
    const auto entry = [](const platform::DacColours& dac, size_t i) {
        return std::vector<int>{dac[3 * i], dac[3 * i + 1], dac[3 * i + 2]};
    };
    // Brown, light grey, dark grey, white among the 64 EGA colours.
    EXPECT_EQ(entry(text, 0x14), (std::vector<int>{42, 21, 0}));
    // Bits 0 to 2 add 42 to blue, green and red, bits 3 to 5 add 21. 0x14 has bits 2 and 4, so red
    // 42 and green 21; 0x38 gives 21 in all three.
    EXPECT_EQ(entry(text, 0x07), (std::vector<int>{42, 42, 42}));
    EXPECT_EQ(entry(text, 0x38), (std::vector<int>{21, 21, 21}));
    EXPECT_EQ(entry(text, 0x3F), (std::vector<int>{63, 63, 63}));
    EXPECT_EQ(entry(text, 64), (std::vector<int>{0, 0, 0}));
    for (size_t i = 0; i < 16; ++i) {
        // In text mode a colour reaches its DAC entry through this table; the graphics palette
        // holds the same 16 colours directly at 0 to 15.
        EXPECT_EQ(entry(graphics, i), entry(text, platform::text_colour_entries[i])) << i;
    }
    EXPECT_EQ(entry(graphics, 16), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(entry(graphics, 31), (std::vector<int>{63, 63, 63}));
    // The wheel has 24 hues, with red and green 8 and 16 entries after blue. Three saturations
    // make 72 entries per intensity, so the second starts at 32 + 72 = 104 and the third ends at
    // 247.
    EXPECT_EQ(entry(graphics, 32), (std::vector<int>{0, 0, 63}));   // blue
    EXPECT_EQ(entry(graphics, 40), (std::vector<int>{63, 0, 0}));   // red
    EXPECT_EQ(entry(graphics, 48), (std::vector<int>{0, 63, 0}));   // green
    EXPECT_EQ(entry(graphics, 104), (std::vector<int>{0, 0, 28}));  // second intensity
    EXPECT_EQ(entry(graphics, 247), (std::vector<int>{11, 12, 16}));
    EXPECT_EQ(entry(graphics, 248), (std::vector<int>{0, 0, 0}));
}

TEST(DefaultPalettes, EveryModeSwitchLoadsThem) {
    support::run_in_machine([] {
        platform::bios_set_mode(0x13);
        // Port 0x3C8 sets the entry to write and 0x3C7 the entry to read; 0x3C9 then passes red,
        // green and blue in turn. Entry 7, made black here, has to come back as light grey after
        // the switch.
        platform::outp(0x3C8, 7);
        for (int c = 0; c < 3; ++c) platform::outp(0x3C9, 0);
        platform::bios_set_mode(0x03);
        platform::outp(0x3C7, 7);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(platform::inp(0x3C9), 42);
    });
}

TEST(Crtc, CursorFollowsItsRegisters) {
    platform::TextCursor cursor;
    support::run_in_machine([&] {
        platform::bios_set_mode(0x03);
        // The index goes to 0x3D4 before the value goes to 0x3D5. Registers 0x0E and 0x0F are the
        // high and low byte of the cell: 0x123 = 291, row 3, column 51.
        for (const auto& [index, value] :
             {std::pair{0x0A, 0x26}, {0x0B, 0x09}, {0x0E, 0x01}, {0x0F, 0x23}}) {
            platform::outp(0x3D4, static_cast<uint8_t>(index));
            platform::outp(0x3D5, static_cast<uint8_t>(value));
        }
        platform::VideoFrame frame;
        platform::vga().capture(frame, 0, 0);
        cursor = frame.cursor;
    });
    EXPECT_EQ(cursor.start, 0x26);  // bit 5: hidden
    EXPECT_EQ(cursor.end, 0x09);
    EXPECT_EQ(cursor.cell, 0x123);
}

TEST(RomFont, HoldsCodePage437) {
    std::set<std::vector<uint8_t>> shapes;
    for (size_t code = 0; code < platform::rom_font_codes; ++code) {
        const auto* glyph = platform::rom_font.data() + code * platform::rom_font_height;
        shapes.emplace(glyph, glyph + platform::rom_font_height);
    }
    // Nearly every code its own shape; look-alikes (sharp s and beta, the blanks) share one.
    EXPECT_GE(shapes.size(), 210u);
    const auto blank = [](uint8_t code) {
        for (size_t row = 0; row < platform::rom_font_height; ++row) {
            if (platform::rom_font[code * platform::rom_font_height + row] != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(blank(0));
    EXPECT_TRUE(blank(' '));
    EXPECT_FALSE(blank(0xDB));  // full block
    EXPECT_EQ(platform::rom_font[0xDB * platform::rom_font_height + 8], 0xFF);
}

// The dots of one cell of a rendered text picture, as 9-bit rows, set where the foreground
// shows.
std::vector<int> cell_dots(const platform::StoredFrame& frame, size_t cell) {
    std::vector<uint8_t> rgb(720 * 400 * 3);
    platform::render_text_picture(frame.view(), rgb.data());
    const uint8_t* background = nullptr;
    std::vector<int> rows;
    // The picture is 80 cells of 9 dots by 25 rows of 16: cell 85 starts at x 45, y 16.
    const size_t x0 = cell % 80 * 9;
    const size_t y0 = cell / 80 * 16;
    // Red alone tells the colours apart here: light grey has 42 of it, the blue background none.
    const uint8_t fg = static_cast<uint8_t>(platform::dac_level(42));  // light grey's red
    for (size_t y = 0; y < 16; ++y) {
        int bits = 0;
        for (size_t x = 0; x < 9; ++x) {
            const uint8_t* dot = rgb.data() + ((y0 + y) * 720 + x0 + x) * 3;
            if (background == nullptr && dot[0] != fg) background = dot;
            // The leftmost dot ends up in bit 8 and the ninth column in bit 0.
            bits = bits << 1 | (dot[0] == fg ? 1 : 0);
        }
        rows.push_back(bits);
    }
    return rows;
}

TEST(TextPicture, DrawsTheFontWithTheNinthColumnCursorAndBlinking) {
    platform::StoredFrame frame;
    frame.dac = platform::default_dac(0x03);
    for (size_t i = 0; i < frame.text.size(); i += 2) {
        frame.text[i] = ' ';
        frame.text[i + 1] = 0x17;  // light grey on blue
    }
    frame.text[2 * 5] = 'A';
    frame.text[2 * 6] = 0xC4;  // a line-drawing character
    frame.text[2 * 7] = 'B';
    // This is 0x17 with bit 7 set, which selects blinking and leaves the background blue.
    frame.text[2 * 7 + 1] = 0x97;  // blinking
    frame.cursor = {14, 15, 8};
    const auto glyph_rows = [](uint8_t code, bool ninth) {
        std::vector<int> rows;
        for (size_t row = 0; row < 16; ++row) {
            const int bits = platform::rom_font[code * platform::rom_font_height + row];
            // The font stores eight dots a row. For line-drawing characters the ninth repeats the
            // eighth, so 0xFF becomes 0x1FF and lines join across cells; for the others it stays
            // background, giving 0x1FE.
            rows.push_back(bits << 1 | (ninth ? bits & 1 : 0));
        }
        return rows;
    };
    EXPECT_EQ(cell_dots(frame, 5), glyph_rows('A', false));
    EXPECT_EQ(cell_dots(frame, 6), glyph_rows(0xC4, true));
    EXPECT_EQ(cell_dots(frame, 7), glyph_rows('B', false));
    std::vector<int> cursor(16, 0);
    cursor[14] = cursor[15] = 0x1FF;
    EXPECT_EQ(cell_dots(frame, 8), cursor);
    // Half a period on, the cursor is off; the blinking character goes at character blink.
    frame.index = platform::cursor_blink_retraces;
    EXPECT_EQ(cell_dots(frame, 8), std::vector<int>(16, 0));
    // The two phases are separate: the cursor has gone off, but the blinking character still
    // shows.
    EXPECT_EQ(cell_dots(frame, 7), glyph_rows('B', false));
    frame.index = platform::character_blink_retraces;
    EXPECT_EQ(cell_dots(frame, 7), std::vector<int>(16, 0));
    EXPECT_EQ(cell_dots(frame, 5), glyph_rows('A', false));
}

}  // namespace
