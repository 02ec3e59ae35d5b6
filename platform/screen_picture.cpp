#include "platform/screen_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/default_palettes.h"
#include "platform/rom_font.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>  // the widest vector unit the processor has, same hashes
#else
#define XXH_INLINE_ALL  // elsewhere (WebAssembly) the header's own portable code
#include <xxhash.h>
#endif

namespace platform {
namespace {

// Each colour as 4 bytes R, G, B, 0.
std::array<uint32_t, 256> packed_colours(const VideoFrame& frame) {
    std::array<uint32_t, 256> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t packed = 0;
        for (size_t c = 0; c < 3; ++c) packed |= dac_level(frame.dac[3 * i + c]) << (8 * c);
        rgb[i] = packed;
    }
    return rgb;
}

// A row copied in 16-byte pieces: the compiler's own expansion of a fixed 320-byte memcpy is a
// rep movsq, which costs several times as much.
void copy_row(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
    for (size_t x = 0; x < screen_width; x += 16) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), piece);
    }
#else
    std::memcpy(to, from, screen_width);
#endif
}

// The rows in the order the picture shows them when some are repeated or skipped, gathered into
// runs of 40 before they are hashed: fed a row at a time, the hash spends more on its own
// buffering than on the bytes. Row 2 * y / repeat of picture row y is stepped to, not divided.
void hash_shown_rows(XXH3_state_t& state, const uint8_t* pixels, int repeat) {
    constexpr size_t rows_per_run = 40;
    std::array<uint8_t, rows_per_run * screen_width> run;
    size_t gathered = 0;
    int row = 0;
    int remainder = 0;
    for (int y = 0; y < screen_height && row < screen_height; ++y) {
        copy_row(run.data() + gathered, pixels + row * screen_width);
        gathered += screen_width;
        if (gathered == run.size()) {
            XXH3_64bits_update(&state, run.data(), gathered);
            gathered = 0;
        }
        for (remainder += 2; remainder >= repeat; remainder -= repeat) ++row;
    }
    XXH3_64bits_update(&state, run.data(), gathered);
}

constexpr uint8_t blink_attribute = 0x80;
constexpr uint8_t cursor_hidden = 0x20;
// Characters C0h..DFh, the line-drawing ones, repeat their eighth column in the ninth.
constexpr uint8_t line_graphics_first = 0xC0;
constexpr uint8_t line_graphics_last = 0xDF;

bool cursor_shown(const VideoFrame& frame) {
    const TextCursor& c = frame.cursor;
    return (c.start & cursor_hidden) == 0 && (c.start & 0x1F) <= (c.end & 0x1F) &&
           c.cell < text_columns * text_rows && frame.index / cursor_blink_retraces % 2 == 0;
}

bool characters_shown(const VideoFrame& frame) {
    return frame.index / character_blink_retraces % 2 == 0;
}

bool anything_blinks(const VideoFrame& frame) {
    for (size_t i = 1; i < text_bytes; i += 2) {
        if ((frame.text[i] & blink_attribute) != 0) return true;
    }
    return false;
}

// The 16 text colours as R, G, B bytes.
std::array<std::array<uint8_t, 3>, 16> text_colours(const VideoFrame& frame) {
    std::array<std::array<uint8_t, 3>, 16> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        for (size_t c = 0; c < 3; ++c) {
            colours[i][c] =
                static_cast<uint8_t>(dac_level(frame.dac[text_colour_entries[i] * 3u + c]));
        }
    }
    return colours;
}

}  // namespace

void render_text_picture(const VideoFrame& frame, uint8_t* rgb) {
    const auto colours = text_colours(frame);
    const bool blink_on = characters_shown(frame);
    const bool cursor_on = cursor_shown(frame);
    const int cursor_first = frame.cursor.start & 0x1F;
    const int cursor_last = frame.cursor.end & 0x1F;
    for (size_t cell = 0; cell < text_columns * text_rows; ++cell) {
        const uint8_t code = frame.text[2 * cell];
        const uint8_t attribute = frame.text[2 * cell + 1];
        const auto& background = colours[(attribute >> 4) & 7];
        const bool hidden = (attribute & blink_attribute) != 0 && !blink_on;
        const auto& foreground = hidden ? background : colours[attribute & 0x0F];
        const bool wide = code >= line_graphics_first && code <= line_graphics_last;
        const size_t x0 = cell % text_columns * cell_width;
        const size_t y0 = cell / text_columns * cell_height;
        for (int row = 0; row < cell_height; ++row) {
            const bool cursor_row =
                cursor_on && cell == frame.cursor.cell && row >= cursor_first && row <= cursor_last;
            const uint8_t bits = rom_font[code * rom_font_height + static_cast<size_t>(row)];
            const int dots = cursor_row ? 0x1FF : bits << 1 | (wide ? bits & 1 : 0);
            uint8_t* out = rgb + ((y0 + static_cast<size_t>(row)) * text_width + x0) * 3;
            for (int x = 0; x < cell_width; ++x) {
                const auto& colour =
                    (dots >> (cell_width - 1 - x) & 1) != 0 ? foreground : background;
                std::memcpy(out + 3 * x, colour.data(), 3);
            }
        }
    }
}

void render_screen(const VideoFrame& frame, ScreenPicture& picture) {
    if (frame.mode == 0x13) {
        picture.width = screen_width;
        picture.height = screen_height;
        picture.rgb.resize(sizeof(RgbPicture));
        render_picture(frame, *reinterpret_cast<RgbPicture*>(picture.rgb.data()));
        return;
    }
    picture.width = text_width;
    picture.height = text_height;
    picture.rgb.resize(static_cast<size_t>(text_width * text_height * 3));
    render_text_picture(frame, picture.rgb.data());
}

// A dot covers 4/9 of a pixel's width: in ninths of a pixel, dot x spans [4x, 4x + 4), which
// lies in pixel 4x / 9 and, when it reaches past that pixel's end, in the next one.
void render_monitor(const VideoFrame& frame, ScreenPicture& picture) {
    if (frame.mode != 0x13) {
        render_screen(frame, picture);
        return;
    }
    RgbPicture small;
    render_picture(frame, small);
    picture.width = text_width;
    picture.height = text_height;
    picture.rgb.resize(static_cast<size_t>(text_width * text_height * 3));
    constexpr int dot_share = 4;
    constexpr int pixel_share = 9;
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t* in = small.data() + y * screen_width * 3;
        uint8_t* out = picture.rgb.data() + 2 * y * text_width * 3;
        for (int x = 0; x < text_width; ++x) {
            const int start = dot_share * x;
            const int pixel = start / pixel_share;
            const int first = std::min(dot_share, pixel_share * (pixel + 1) - start);
            const int next = std::min(pixel + 1, screen_width - 1);
            for (int c = 0; c < 3; ++c) {
                const int sum = in[3 * pixel + c] * first + in[3 * next + c] * (dot_share - first);
                out[3 * x + c] = static_cast<uint8_t>((sum + dot_share / 2) / dot_share);
            }
        }
        std::memcpy(out + text_width * 3, out, text_width * 3);
    }
}

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    // A pixel is stored as one 4-byte write whose last byte the next pixel overwrites.
    const std::array<uint32_t, 256> rgb = packed_colours(frame);
    const int lines_per_row = row_repeat(frame.max_scan_line);
    std::array<uint8_t, screen_width * 3 + 1> line;
    for (int y = 0; y < screen_height; ++y) {
        const int row = 2 * y / lines_per_row;
        if (row >= screen_height) break;
        const uint8_t* source = frame.pixels + row * screen_width;
        for (size_t x = 0; x < screen_width; ++x) {
            const uint32_t colour = rgb[source[x]];
            std::memcpy(line.data() + 3 * x, &colour, sizeof colour);
        }
        std::memcpy(picture.data() + y * screen_width * 3, line.data(), screen_width * 3);
    }
}

namespace {

uint64_t text_hash(XXH3_state_t& state, const VideoFrame& frame) {
    std::array<uint8_t, 769> colours;
    for (size_t i = 0; i < frame.dac.size(); ++i) colours[i] = frame.dac[i] & 0x3F;
    colours[768] =
        static_cast<uint8_t>((anything_blinks(frame) && characters_shown(frame) ? 1 : 0) |
                             (cursor_shown(frame) ? 2 : 0));
    XXH3_64bits_update(&state, colours.data(), colours.size());
    XXH3_64bits_update(&state, frame.text, text_bytes);
    const TextCursor& c = frame.cursor;
    const std::array<uint8_t, 4> cursor = {c.start, c.end, static_cast<uint8_t>(c.cell >> 8),
                                           static_cast<uint8_t>(c.cell)};
    XXH3_64bits_update(&state, cursor.data(), cursor.size());
    return XXH3_64bits_digest(&state);
}

}  // namespace

uint64_t frame_hash(const VideoFrame& frame) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &frame.mode, 1);
    if (frame.mode != 0x13) return text_hash(state, frame);
    const int repeat = row_repeat(frame.max_scan_line);
    std::array<uint8_t, 769> colours;
    colours[0] = static_cast<uint8_t>(repeat);
    for (size_t i = 0; i < frame.dac.size(); ++i) colours[i + 1] = frame.dac[i] & 0x3F;
    XXH3_64bits_update(&state, colours.data(), colours.size());
    // The rows in the order the picture shows them; at one row per scan line pair that is the
    // whole screen in one piece.
    if (repeat == 2) {
        XXH3_64bits_update(&state, frame.pixels, screen_width * screen_height);
        return XXH3_64bits_digest(&state);
    }
    hash_shown_rows(state, frame.pixels, repeat);
    return XXH3_64bits_digest(&state);
}

}  // namespace platform
