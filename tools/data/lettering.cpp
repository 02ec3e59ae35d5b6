/*
 * Turns strings into coverage fields and single glyphs into 1-bit bitmaps through FreeType. All
 * rendering and metrics go through one shared font cache, which opens a face on first use and sets
 * its pixel size on each request. A returned face is therefore shared state: its metrics and glyph
 * slot must be read before the same face is asked for again. Strings are decoded from UTF-8,
 * measured in one pass, drawn in a second and cropped to their ink; fitting repeats this at
 * falling sizes.
 */
#include "tools/data/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tools {

namespace {

const char* face_file(Typeface face) {
    switch (face) {
        case Typeface::sans_bold:
            return "DejaVuSans-Bold.ttf";
        case Typeface::condensed_bold:
            return "DejaVuSansCondensed-Bold.ttf";
        case Typeface::serif_bold:
            return "DejaVuSerif-Bold.ttf";
    }
    // Reached only by a value outside the three enumerators.
    return "DejaVuSans-Bold.ttf";
}

// Owns the FreeType library and the faces opened from it. Copying is deleted because two copies
// would release the same handles twice.
class FontLibrary {
  public:
    FontLibrary() {
        if (FT_Init_FreeType(&library_)) throw std::runtime_error("FreeType did not start");
    }
    ~FontLibrary() {
        // Faces go before the library, since FT_Done_FreeType destroys those still open and would
        // leave these handles dangling.
        for (auto& [face, ft] : faces_) FT_Done_Face(ft);
        FT_Done_FreeType(library_);
    }
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    FT_Face face(Typeface which, int pixel_size) {
        auto it = faces_.find(which);
        if (it == faces_.end()) {
            std::string path = std::string(KORVA_FONT_DIR) + "/" + face_file(which);
            FT_Face ft = nullptr;
            // A nonzero result is an error. Throwing before the emplace keeps a null face out of
            // the cache.
            if (FT_New_Face(library_, path.c_str(), 0, &ft))
                throw std::runtime_error("cannot open font " + path +
                                         " (install fonts-dejavu-core and fonts-dejavu-extra)");
            it = faces_.emplace(which, ft).first;
        }
        // A cached face still has the size of its last caller, so the size is set every time.
        // Width 0 means the same as the height.
        FT_Set_Pixel_Sizes(it->second, 0, static_cast<FT_UInt>(pixel_size));
        return it->second;
    }

  private:
    FT_Library library_ = nullptr;
    std::map<Typeface, FT_Face> faces_;
};

FontLibrary& fonts() {
    static FontLibrary library;
    return library;
}

// FreeType metrics count 1/64 pixels; adding 32 before the shift rounds to the nearest pixel, so
// 90 gives 122 >> 6 = 1 and 96 gives 2.
int pixels_26_6(long v) {
    return static_cast<int>((v + 32) >> 6);
}

// Expects well-formed UTF-8; the lead byte tells how many bytes follow. For C3 A9, extra is 1, C3
// & 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9. The bounds check keeps a sequence cut off at
// the end from reading past the text.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        auto code = static_cast<char32_t>(extra == 0 ? byte : byte & (0x3F >> extra));
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < text.size(); ++k)
            code = (code << 6) |
                   (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3Fu);
        out.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

Field render_text(Typeface which, int pixel_size, std::string_view text, int tracking) {
    FT_Face face = fonts().face(which, pixel_size);
    int ascent = pixels_26_6(face->size->metrics.ascender);
    // The descender is negative below the baseline, so subtracting it adds its depth.
    int height = ascent - pixels_26_6(face->size->metrics.descender) + 2;
    int width = 4;
    std::u32string codes = decode_utf8(text);
    for (char32_t c : codes) {
        FT_Load_Char(face, c, FT_LOAD_DEFAULT);
        width += pixels_26_6(face->glyph->advance.x) + tracking;
    }
    // Ink can reach beyond the last advance, so one more pixel size of room is kept.
    width += pixel_size;
    Field line(width, height);
    int pen = 2;
    for (char32_t c : codes) {
        FT_Load_Char(face, c, FT_LOAD_RENDER);
        const FT_Bitmap& bm = face->glyph->bitmap;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned col = 0; col < bm.width; ++col) {
                int x = pen + face->glyph->bitmap_left + static_cast<int>(col);
                int y = ascent - face->glyph->bitmap_top + static_cast<int>(r);
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                float v = static_cast<float>(
                              bm.buffer[static_cast<int>(r) * bm.pitch + static_cast<int>(col)]) /
                          255.0f;
                // Where neighbouring glyphs overlap, the stronger coverage wins; plain assignment
                // would let the later glyph's empty pixels erase ink.
                line.at(x, y) = std::max(line.at(x, y), v);
            }
        pen += pixels_26_6(face->glyph->advance.x) + tracking;
    }
    // The box starts inside out, so the first inked pixel sets all four edges and x1 stays -1 when
    // there is no ink.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (line.at(x, y) > 0.0f) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return Field(1, 1);
    Field out(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = line.at(x0 + x, y0 + y);
    return out;
}

// Tries every size from max_size down to 7. Size 6 is returned unmeasured, so callers must allow
// for a result larger than w x h.
Field fit_text(Typeface face, std::string_view text, int w, int h, int max_size, int tracking) {
    for (int size = max_size; size > 6; --size) {
        Field f = render_text(face, size, text, tracking);
        if (f.width <= w && f.height <= h) return f;
    }
    return render_text(face, 6, text, tracking);
}

LineMetrics line_metrics(Typeface which, int pixel_size) {
    FT_Face face = fonts().face(which, pixel_size);
    return {pixels_26_6(face->size->metrics.ascender), -pixels_26_6(face->size->metrics.descender)};
}

MonoGlyph render_mono_glyph(Typeface which, int pixel_size, char32_t code) {
    FT_Face face = fonts().face(which, pixel_size);
    int ascent = pixels_26_6(face->size->metrics.ascender);
    FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    const FT_Bitmap& bm = face->glyph->bitmap;
    MonoGlyph g;
    g.advance = pixels_26_6(face->glyph->advance.x);
    g.left = face->glyph->bitmap_left;
    // bitmap_top counts up from the baseline, while top counts down from the line's top: ascent 12
    // and bitmap_top 9 give row 3.
    g.top = ascent - face->glyph->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.ink.resize(static_cast<size_t>(g.width * g.rows));
    for (int r = 0; r < g.rows; ++r)
        for (int c = 0; c < g.width; ++c) {
            // Mono bitmaps pack eight pixels a byte, leftmost in the highest bit: column 10 is in
            // byte 1, shifted down by 5.
            uint8_t byte = bm.buffer[r * bm.pitch + c / 8];
            g.ink[static_cast<size_t>(r * g.width + c)] =
                static_cast<uint8_t>((byte >> (7 - c % 8)) & 1);
        }
    return g;
}

}  // namespace tools
