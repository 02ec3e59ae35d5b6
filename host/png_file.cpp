/*
 * Writes 8-bit RGB pixels to a PNG file through libpng. The two picture overloads supply the size
 * and pass on to the one for raw pixels, which owns the file and the row table while write_rows
 * talks to libpng.
 */
#include "host/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace host {
namespace {

// libpng reports errors by a long jump back here; nothing with a destructor lives in between.
bool write_rows(std::FILE* file, png_bytep* rows, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // The info struct is tested first, so setjmp is reached only with both structs made. Later
    // libpng errors return here and release both.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);  // thousands of frames: speed before size
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* rgb, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows are packed without padding: at width 320, row 1 starts at byte 960. libpng wants
        // non-const pointers but only reads the rows.
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb + y * width * 3);
    }
    const bool written = write_rows(file, rows.data(), width, height);
    // fclose comes first so that the file is closed after a failed write too, and an error in its
    // last flush counts as failure. A partial file stays on disk.
    return std::fclose(file) == 0 && written;
}

bool write_png(const std::string& path, const platform::RgbPicture& picture) {
    return write_png(path, picture.data(), platform::screen_width, platform::screen_height);
}

bool write_png(const std::string& path, const platform::ScreenPicture& picture) {
    return write_png(path, picture.rgb.data(), picture.width, picture.height);
}

}  // namespace host
