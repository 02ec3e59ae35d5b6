// One picture of the screen as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "platform/screen_picture.h"

namespace host {

// False when the file cannot be written.
bool write_png(const std::string& path, const platform::RgbPicture& picture);

}  // namespace host
