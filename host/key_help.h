// The host keys drawn over the picture: white lettering on a dark, half-transparent box, made
// through FreeType from Debian's DejaVu Sans Mono at a size that follows the window's.
#pragma once

#include <SDL.h>

namespace host {

class KeyHelp {
  public:
    KeyHelp() = default;
    ~KeyHelp();
    KeyHelp(const KeyHelp&) = delete;
    KeyHelp& operator=(const KeyHelp&) = delete;

    // The box for a monitor `height` pixels high (kept until the height changes), or null when
    // the font cannot be read (said once on stderr).
    SDL_Surface* surface(int height);

  private:
    SDL_Surface* surface_ = nullptr;
    int height_ = 0;
    bool failed_ = false;
};

}  // namespace host
