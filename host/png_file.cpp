/*
 * Writes one RGB picture of the screen to a PNG file through libpng and stdio. write_png opens the
 * file and builds the row pointers, write_rows encodes them and frees libpng's structures on
 * success and on error, and write_png then closes the file either way.
 */
#include "host/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace host {
namespace {

// libpng reports errors by a long jump back here; nothing with a destructor lives in between.
bool write_rows(std::FILE* file, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A later libpng call that fails comes back to this setjmp with a non-zero value, so one
    // branch cleans up for all of them.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);  // thousands of frames: speed before size
    png_set_IHDR(png, info, platform::screen_width, platform::screen_height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const platform::RgbPicture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_bytep rows[platform::screen_height];
    for (int y = 0; y < platform::screen_height; ++y) {
        rows[y] = const_cast<png_bytep>(picture.data() + y * platform::screen_width * 3);
    }
    const bool written = write_rows(file, rows);
    // fclose comes first so that it runs even when the encoding failed; it also flushes, so a full
    // disk may show only here.
    return std::fclose(file) == 0 && written;
}

}  // namespace host
