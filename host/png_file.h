// One picture of the screen as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "platform/screen_picture.h"

namespace host {

// False when the file cannot be written.
bool write_png(const std::string& path, const uint8_t* rgb, int width, int height);
bool write_png(const std::string& path, const platform::RgbPicture& picture);
bool write_png(const std::string& path, const platform::ScreenPicture& picture);

}  // namespace host
