// Lettering rendered through FreeType from Debian's DejaVu faces.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/data/canvas.h"

namespace tools {

enum class Typeface { sans_bold, condensed_bold, serif_bold };

// Coverage (0..1) of the text set on one line at the pixel size, cropped to its inked box.
Field render_text(Typeface face, int pixel_size, std::string_view text, int tracking = 0);
// The text at the largest pixel size up to max_size whose inked box fits w x h.
Field fit_text(Typeface face, std::string_view text, int w, int h, int max_size, int tracking = 0);

// One glyph as a 1-bit bitmap placed on a line of the given ascent.
struct MonoGlyph {
    int advance = 0;
    int left = 0;  // first bitmap column relative to the pen
    int top = 0;   // first bitmap row below the top of the line
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> ink;  // width * rows values, 0 or 1
};
struct LineMetrics {
    int ascent = 0;
    int descent = 0;
};
LineMetrics line_metrics(Typeface face, int pixel_size);
MonoGlyph render_mono_glyph(Typeface face, int pixel_size, char32_t code);

}  // namespace tools
