#include "tools/archive_tool/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tools {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng's messages become the one error each function reports, not text on stderr.
void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp: the functions that call it keep every object with a
// destructor outside the jumped-over frames.
bool write_rows(std::FILE* f, const IndexedImage& image, png_bytep* rows, png_colorp colours) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, static_cast<int>(image.palette.size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0;
};

// Stage one: the header. Stage two (rows != nullptr): the palette and the pixels.
bool read_png(std::FILE* f, PngHeader& header, png_bytep* rows, png_colorp colours,
              int* colour_count) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.depth = png_get_bit_depth(png, info);
    header.colour_type = png_get_color_type(png, info);
    if (rows) {
        png_colorp plte = nullptr;
        *colour_count = 0;
        png_get_PLTE(png, info, &plte, colour_count);
        for (int i = 0; i < *colour_count; ++i) colours[i] = plte[i];
        if (header.depth < 8) png_set_packing(png);
        png_read_update_info(png, info);
        png_read_image(png, rows);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

File open(const std::string& path, const char* mode) {
    File f(std::fopen(path.c_str(), mode));
    if (!f) throw PngError(path + ": cannot open");
    return f;
}

}  // namespace

void write_indexed_png(const std::string& path, const IndexedImage& image) {
    std::vector<png_color> colours;
    for (const auto& c : image.palette) colours.push_back({c[0], c[1], c[2]});
    std::vector<uint8_t> pixels = image.pixels;
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(pixels.data() + static_cast<size_t>(y * image.width));
    File f = open(path, "wb");
    if (!write_rows(f.get(), image, rows.data(), colours.data()) || std::fflush(f.get()) != 0)
        throw PngError(path + ": cannot write the PNG");
}

namespace {

void write_simple_png(const std::string& path, int width, int height, png_uint_32 format,
                      const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    if (!png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr))
        throw PngError(path + ": cannot write the PNG");
}

}  // namespace

void write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<uint8_t>& rgb) {
    write_simple_png(path, width, height, PNG_FORMAT_RGB, rgb);
}

void write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgba) {
    write_simple_png(path, width, height, PNG_FORMAT_RGBA, rgba);
}

IndexedImage read_indexed_png(const std::string& path) {
    PngHeader header;
    {
        File f = open(path, "rb");
        if (!read_png(f.get(), header, nullptr, nullptr, nullptr))
            throw PngError(path + ": not a PNG file");
    }
    if (header.colour_type != PNG_COLOR_TYPE_PALETTE)
        throw PngError(path + ": not an indexed PNG (no palette)");
    if (header.width == 0 || header.height == 0 || header.width > 4096 || header.height > 4096)
        throw PngError(path + ": unreasonable size");
    IndexedImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(image.pixels.data() + static_cast<size_t>(y * image.width));
    std::vector<png_color> colours(256);
    int count = 0;
    File f = open(path, "rb");
    if (!read_png(f.get(), header, rows.data(), colours.data(), &count))
        throw PngError(path + ": damaged PNG data");
    for (int i = 0; i < count; ++i)
        image.palette.push_back({colours[static_cast<size_t>(i)].red,
                                 colours[static_cast<size_t>(i)].green,
                                 colours[static_cast<size_t>(i)].blue});
    return image;
}

}  // namespace tools
