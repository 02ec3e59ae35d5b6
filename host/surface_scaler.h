// Puts the monitor's picture of a retrace on a 32-bit window surface by nearest-neighbour scaling,
// for machines without a graphics card. The palette becomes surface pixels once a frame; each
// shown video row is widened once, straight into the first window row that shows it, and copied
// to the rows below that show it too. Only the rows whose video rows changed since the last
// draw are painted again, so a held picture costs a comparison and nothing more.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace host {

// True when `surface` has the 32-bit pixels SurfaceScaler writes.
bool can_scale_to(const SDL_Surface* surface);

class SurfaceScaler {
  public:
    // The next draw paints the whole surface (its pixels were lost or are not ours).
    void invalidate() { valid_ = false; }

    // Brings `surface` to the picture render_picture makes of `frame`, scaled into `target`
    // (inside the surface) with black around it. Returns the band of surface rows it painted,
    // of height 0 when the surface already showed the frame.
    SDL_Rect draw(const platform::VideoFrame& frame, SDL_Surface* surface, const SDL_Rect& target);

  private:
    // A rectangle of the screen, inclusive; first > last for none.
    struct Change {
        int first_row = 0;
        int last_row = -1;
        int first_column = 0;
        int last_column = -1;
    };

    bool same_place(const SDL_Surface* surface, const SDL_Rect& target) const;
    Change changed(const platform::VideoFrame& frame) const;
    void remember(const platform::VideoFrame& frame, const SDL_Surface* surface,
                  const SDL_Rect& target);
    void prepare(const platform::VideoFrame& frame, const SDL_Surface* surface,
                 const SDL_Rect& target);
    SDL_Rect paint(const platform::VideoFrame& frame, SDL_Surface* surface,
                   const Change& change) const;
    void widen(const uint8_t* source, int left, int right, uint32_t* out) const;
    void paint_borders(SDL_Surface* surface) const;

    // What the surface shows.
    bool valid_ = false;
    const SDL_Surface* surface_ = nullptr;
    int surface_w_ = 0;
    int surface_h_ = 0;
    int pitch_ = 0;
    SDL_Rect target_{};
    uint8_t mode_ = 0;
    uint8_t max_scan_line_ = 0;
    std::array<uint8_t, 768> dac_{};
    std::array<uint8_t, 64000> pixels_{};

    std::array<uint32_t, 256> colours_{};  // the palette as surface pixels
    std::vector<uint16_t> columns_;        // the source column of each target column
    std::vector<int16_t> video_rows_;      // the video row of each target row, -1 for black
};

}  // namespace host
