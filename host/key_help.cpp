/*
 * Renders the host keys' help text into one SDL surface that can be blended over the picture. The
 * last surface is kept and redrawn only for another height. A redraw opens the font, measures the
 * text in fixed-width cells, fills the box and then sets the glyphs into it. FreeType is started
 * and shut down within each redraw, so between calls only the surface, its height and the failure
 * flag remain.
 */
#include "host/key_help.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/viewer_controls.h"

namespace host {
namespace {

constexpr const char* font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int lines_per_monitor = 28;  // the lettering's size: a line is this part of the height
constexpr uint8_t box_alpha = 190;

// The text's last line has to end in a newline as well, because each next start is counted from
// the newline just found.
std::vector<std::string> help_lines() {
    std::vector<std::string> lines{"Keys"};
    std::string text = host_keys_text();
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The glyph's coverage over the surface's pixels: white, its alpha the larger of box and glyph.
void draw_glyph(SDL_Surface* surface, const FT_Bitmap& bitmap, int left, int top) {
    auto* pixels = static_cast<uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
        for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
            const int px = left + x;
            const int py = top + y;
            if (px < 0 || py < 0 || px >= surface->w || py >= surface->h) continue;
            const uint8_t coverage = bitmap.buffer[y * bitmap.pitch + x];
            if (coverage == 0) continue;
            // The box's alpha is the floor, so a glyph's faint edge cuts no hole in the box:
            // coverage 40 gives 0xBE282828, coverage 255 opaque white.
            const uint32_t alpha = std::max<uint32_t>(coverage, box_alpha);
            const uint32_t grey = coverage;
            pixels[py * pitch + px] = alpha << 24 | grey << 16 | grey << 8 | grey;
        }
    }
}

}  // namespace

KeyHelp::~KeyHelp() {
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

// The surface stays owned here: a call with another height frees it, so a caller must neither free
// the pointer nor keep it across calls.
SDL_Surface* KeyHelp::surface(int height) {
    if (failed_) return nullptr;
    if (surface_ != nullptr && height == height_) return surface_;
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    height_ = height;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, font_path, 0, &face) != 0) {
        std::fprintf(stderr, "korva: cannot read %s for the keys' help\n", font_path);
        if (library != nullptr) FT_Done_FreeType(library);
        failed_ = true;
        return nullptr;
    }
    // At height 960 a line is 34 pixels, the letters 23 and the margin 17. The floor of 8 keeps
    // the letters at 5 pixels in a tiny window.
    const int line = std::max(8, height / lines_per_monitor);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(line * 7 / 10));
    const std::vector<std::string> lines = help_lines();
    FT_Load_Char(face, 'M', FT_LOAD_DEFAULT);
    // FreeType counts advances in 64ths of a pixel. The font is monospaced, so the M's advance
    // serves for the whole text.
    const int advance = static_cast<int>(face->glyph->advance.x >> 6);
    size_t longest = 0;
    for (const std::string& text : lines) longest = std::max(longest, text.size());
    const int margin = line / 2;
    const int width = static_cast<int>(longest) * advance + 2 * margin;
    const int box_height = static_cast<int>(lines.size()) * line + 2 * margin;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, box_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_ != nullptr) {
        SDL_FillRect(surface_, nullptr, SDL_MapRGBA(surface_->format, 0, 0, 0, box_alpha));
        SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_BLEND);
        const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        for (size_t row = 0; row < lines.size(); ++row) {
            int x = margin;
            const int baseline = margin + static_cast<int>(row) * line + ascent;
            for (const char c : lines[row]) {
                // Each byte is one character code, made unsigned so that none turns negative. A
                // glyph that fails to load leaves a gap, and the columns still line up.
                if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) == 0) {
                    draw_glyph(surface_, face->glyph->bitmap, x + face->glyph->bitmap_left,
                               baseline - face->glyph->bitmap_top);
                }
                x += advance;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return surface_;
}

}  // namespace host
