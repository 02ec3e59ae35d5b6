#include "host/surface_scaler.h"

#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr int width = platform::screen_width;
constexpr int height = platform::screen_height;

uint32_t pixel_of(const SDL_PixelFormat* format, const uint8_t* rgb) {
    return uint32_t{rgb[0]} << format->Rshift | uint32_t{rgb[1]} << format->Gshift |
           uint32_t{rgb[2]} << format->Bshift | format->Amask;
}

uint32_t* row_of(SDL_Surface* surface, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
}

}  // namespace

bool can_scale_to(const SDL_Surface* surface) {
    return surface != nullptr && surface->format->BytesPerPixel == 4;
}

void scale_to_surface(const platform::RgbPicture& picture, SDL_Surface* surface,
                      const SDL_Rect& target) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // Which source column each window column shows, worked out once a frame.
    std::vector<int> column(static_cast<size_t>(target.w));
    for (int x = 0; x < target.w; ++x) column[static_cast<size_t>(x)] = x * width / target.w;
    std::vector<uint32_t> source(width);
    std::vector<uint32_t> wide(static_cast<size_t>(target.w));
    int widened_row = -1;
    for (int y = 0; y < surface->h; ++y) {
        uint32_t* row = row_of(surface, y);
        if (y < target.y || y >= target.y + target.h) {
            std::memset(row, 0, static_cast<size_t>(surface->w) * 4);
            continue;
        }
        const int source_row = (y - target.y) * height / target.h;
        if (source_row != widened_row) {
            const uint8_t* rgb = picture.data() + source_row * width * 3;
            for (int x = 0; x < width; ++x)
                source[static_cast<size_t>(x)] = pixel_of(surface->format, rgb + 3 * x);
            for (size_t x = 0; x < wide.size(); ++x)
                wide[x] = source[static_cast<size_t>(column[x])];
            widened_row = source_row;
        }
        std::memset(row, 0, static_cast<size_t>(target.x) * 4);
        std::memcpy(row + target.x, wide.data(), wide.size() * 4);
        const int right = target.x + target.w;
        std::memset(row + right, 0, static_cast<size_t>(surface->w - right) * 4);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace host
