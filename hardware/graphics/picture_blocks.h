// Picture blocks (height, width, pixels), rectangle copies, the wipe transition and the
// retrace-paced screen fades.
#pragma once

#include <cstdint>

namespace graphics {

// The header of a picture block; height * width colour bytes follow it row by row.
struct PictureBlock {
    uint16_t height;
    uint16_t width;
};
static_assert(sizeof(PictureBlock) == 4);

inline const uint8_t* block_pixels(const PictureBlock* block) {
    return reinterpret_cast<const uint8_t*>(block) + sizeof(PictureBlock);
}
inline uint8_t* block_pixels(PictureBlock* block) {
    return reinterpret_cast<uint8_t*>(block) + sizeof(PictureBlock);
}

void put_block(uint8_t* buffer, int16_t x, int16_t y, const PictureBlock* block);
// Block pixels of colour 0 leave the buffer unchanged.
void put_row_transparent(const uint8_t* source, uint8_t* row, uint16_t width);
void put_block_transparent(uint8_t* buffer, int16_t x, int16_t y, const PictureBlock* block);
// Rows y1..y2 of `under` into the same rows of `destination`, the block at (x, y) over them as
// put_block_transparent puts it; the block's rows outside y1..y2 are left out. One pass instead
// of a copy and a put.
void compose_block(const uint8_t* under, uint8_t* destination, int16_t y1, int16_t y2, int16_t x,
                   int16_t y, const PictureBlock* block);
// The block needs room for 4 + width * height bytes.
void grab_block(const uint8_t* buffer, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                PictureBlock* block);
void copy_rect(const uint8_t* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t* destination, int16_t dx, int16_t dy);
void copy_row_span(const uint8_t* source, int16_t x1, int16_t y, int16_t x2, uint8_t* destination,
                   int16_t dx, int16_t dy);
void copy_column(const uint8_t* source, int16_t x, int16_t y1, int16_t y2, uint8_t* destination,
                 int16_t dx, int16_t dy);
// Styles: 0 at once; 2 and 4 columns or rows from both edges; 3 and 5 sixteen interleaved
// passes; 1 and above 5 copy nothing.
void wipe_rect(const uint8_t* source, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
               uint8_t* destination, int16_t dx, int16_t dy, uint16_t style);
constexpr uint16_t fade_steps = 64;  // retraces a fade takes
// From black to the palette over fade_steps retraces.
void fade_in(const uint8_t* palette);
// From the DAC's present contents to black over fade_steps retraces.
void fade_out();

}  // namespace graphics
