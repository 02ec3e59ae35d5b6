// PNG files through libpng: palette PNGs written, any PNG read as colours.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

class PngError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using Rgb = std::array<uint8_t, 3>;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // one colour index per pixel
    std::vector<Rgb> palette;     // 8-bit red, green, blue
};

// A PNG of any colour type as read back: each pixel's colour, and for a palette PNG each
// pixel's index as well.
struct ColourImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> colours;      // one per pixel, in row order
    std::vector<uint8_t> indices;  // one per pixel for a palette PNG, else empty
    std::vector<Rgb> palette;      // a palette PNG's own colours
};

// Writes an 8-bit palette PNG; PngError on failure.
void write_indexed_png(const std::string& path, const IndexedImage& image);
// Writes an 8-bit RGB PNG of width * height * 3 bytes; PngError on failure.
void write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// Writes an 8-bit RGBA PNG of width * height * 4 bytes (straight alpha); PngError on failure.
void write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgba);
// Reads any PNG (palette, grey or RGB, any bit depth; alpha is dropped); PngError for a file
// that is not one, or a palette index past the PNG's palette.
ColourImage read_colour_png(const std::string& path);

}  // namespace tools
