#include "host/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace host {

bool write_png(const std::string& path, const platform::RgbPicture& picture) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    if (!file) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = platform::screen_width;
    image.height = platform::screen_height;
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&image, file.get(), 0, picture.data(),
                                                  platform::screen_width * 3, nullptr) != 0;
    png_image_free(&image);
    return written && std::fflush(file.get()) == 0;
}

}  // namespace host
