// Puts the screen picture on a 32-bit window surface by nearest-neighbour scaling, for machines
// without a graphics card: every source row is widened once and copied to each window row that
// shows it, so a frame costs little more than one pass over the window's pixels.
#pragma once

#include <SDL.h>

#include "platform/screen_picture.h"

namespace host {

// True when `surface` has the 32-bit pixels scale_to_surface writes.
bool can_scale_to(const SDL_Surface* surface);

// Fills `surface` with black and the picture scaled into `target` (inside the surface).
void scale_to_surface(const platform::RgbPicture& picture, SDL_Surface* surface,
                      const SDL_Rect& target);

}  // namespace host
