// The show's resource archive: every entry in its form, and how each picture is viewed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/data/archive_file.h"

namespace tools {

// Every entry of KORVA.001, in directory order.
std::vector<ArchiveEntry> build_show_entries();

// The palette a picture is shown with: PNG colour v is palette colour v * stride + offset.
struct PictureView {
    std::string_view picture;
    std::string_view palette;
    int stride = 1;
    int offset = 0;
};
// The view of one picture; a picture not listed is shown with CHILD.KVC.
PictureView view_of(std::string_view picture);

// What is wrong with a picture of the given name, size and pixels for the part that shows it
// (its size, or a value the part cannot draw), or "" if nothing is; names the show does not
// load are not checked.
std::string picture_form_error(std::string_view picture, int width, int height,
                               const std::vector<uint8_t>& pixels);

}  // namespace tools
