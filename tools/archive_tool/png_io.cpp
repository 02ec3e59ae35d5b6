/*
 * Moves pictures between memory and PNG files through libpng. Palette images are written with the
 * row-based API under a setjmp guard, and RGB and RGBA ones with libpng's simplified API. Reading
 * parses the file twice: the first pass gets the size and colour type, from which the buffers are
 * sized, and the second fills them. The guarded helpers report failure as false, and their
 * callers, which own the vectors and the open file, turn that into a PngError carrying the path.
 */
#include "tools/archive_tool/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tools {

namespace {

struct FileCloser {
    // unique_ptr calls this for a non-null pointer only, so a failed fopen is never passed to
    // fclose.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng's messages become the one error each function reports, not text on stderr.
void quiet_error(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; the 1 makes the matching setjmp read
    // as true and enter the cleanup branch.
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
    // Errors raised by the libpng calls below land here, so one branch frees both structs; the
    // destroy call accepts a null info.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette must follow the header, since libpng checks its length against the bit depth: at
    // 8 bits, more than 256 colours is an error and returns false.
    png_set_PLTE(png, info, colours, static_cast<int>(image.palette.size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    int palette_size = 0;
    // 256 slots cover every value of a one-byte index, so a lookup stays inside the array even
    // when the file defines fewer colours.
    png_color palette[256] = {};
};

// Stage one: the header and palette. Stage two (rows != nullptr): the pixels, one byte per
// palette index or three per RGB colour; grey becomes RGB, 16 bits 8, alpha is dropped. No
// gamma is applied, so the values are the file's own.
bool read_png(std::FILE* f, PngHeader& header, png_bytep* rows) {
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
    header.colour_type = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    header.palette_size = 0;
    if (png_get_PLTE(png, info, &plte, &header.palette_size) != 0) {
        // plte points into memory owned by the info struct, so the colours are copied out before
        // that is destroyed.
        for (int i = 0; i < header.palette_size; ++i) header.palette[i] = plte[i];
    }
    if (rows) {
        if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
            // Spreads 1, 2 and 4-bit indices to a byte each without scaling them: a 4-bit byte
            // 0x3A becomes 3 and 10.
            png_set_packing(png);
        } else {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_strip_alpha(png);
            png_set_gray_to_rgb(png);
        }
        // Applies the transforms chosen above to the row layout; without them the rows would not
        // match the one or three bytes per pixel the caller allocated.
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
    // libpng takes non-const row pointers, hence a copy of the const image's pixels.
    std::vector<uint8_t> pixels = image.pixels;
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(pixels.data() + static_cast<size_t>(y * image.width));
    File f = open(path, "wb");
    // stdio may still hold buffered bytes, so a full disk can show up only at the flush; the
    // closer ignores fclose's result.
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
    // The 0 after the path keeps 8-bit output, and the 0 after the data means tightly packed rows,
    // so bytes must hold width * height * 3 or 4 values.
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

ColourImage read_colour_png(const std::string& path) {
    PngHeader header;
    {
        // The scope closes the file after the header pass; the second pass opens it again because
        // libpng must start at the signature.
        File f = open(path, "rb");
        if (!read_png(f.get(), header, nullptr)) throw PngError(path + ": not a PNG file");
    }
    // Checked before anything is allocated: at 4096 x 4096 the RGB buffer takes 50,331,648 bytes.
    if (header.width == 0 || header.height == 0 || header.width > 4096 || header.height > 4096)
        throw PngError(path + ": unreasonable size");
    ColourImage image;
    image.width = static_cast<int>(header.width);
    image.height = static_cast<int>(header.height);
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    const bool indexed = header.colour_type == PNG_COLOR_TYPE_PALETTE;
    const size_t row_bytes = static_cast<size_t>(image.width) * (indexed ? 1 : 3);
    std::vector<uint8_t> bytes(row_bytes * static_cast<size_t>(image.height));
    std::vector<png_bytep> rows;
    // The row pointers look into bytes, which must not be resized until the read is done.
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y)
        rows.push_back(bytes.data() + y * row_bytes);
    File f = open(path, "rb");
    if (!read_png(f.get(), header, rows.data())) throw PngError(path + ": damaged PNG data");
    image.colours.resize(count);
    if (indexed) {
        image.indices = bytes;
        for (int i = 0; i < header.palette_size; ++i)
            image.palette.push_back(
                {header.palette[i].red, header.palette[i].green, header.palette[i].blue});
        for (size_t i = 0; i < count; ++i) {
            // A 4-bit PNG with 10 colours can still hold index 12; unchecked, it would take a slot
            // the palette never filled.
            if (bytes[i] >= header.palette_size)
                throw PngError(path + ": a pixel's index lies past the palette");
            const png_color& c = header.palette[bytes[i]];
            image.colours[i] = {c.red, c.green, c.blue};
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            image.colours[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return image;
}

}  // namespace tools
