// Indexed PNG files through libpng.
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

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;                  // one colour index per pixel
    std::vector<std::array<uint8_t, 3>> palette;  // 8-bit red, green, blue
};

// Writes an 8-bit palette PNG; PngError on failure.
void write_indexed_png(const std::string& path, const IndexedImage& image);
// Writes an 8-bit RGB PNG of width * height * 3 bytes; PngError on failure.
void write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// Writes an 8-bit RGBA PNG of width * height * 4 bytes (straight alpha); PngError on failure.
void write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgba);
// Reads a palette PNG (any bit depth); PngError for a file that is not one.
IndexedImage read_indexed_png(const std::string& path);

}  // namespace tools
