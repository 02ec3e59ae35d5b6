/*
 * Owns the memory behind the sine tables, the off-screen picture and the four palettes, all
 * reached through global pointers that are null outside the span between build and free. Building
 * allocates the blocks first and fills them afterwards, while the child palette comes from the
 * resource archive, which must already be open. Freeing returns each block and clears its pointer.
 */
#include "framework/shared_tables.h"

#include <cmath>
#include <cstring>

#include "archive/resource_archive.h"
#include "hardware/graphics/mode13h.h"
#include "platform/pc.h"

namespace framework {

float* sin_table = nullptr;
float* cos_table = nullptr;
int32_t* sin_fixed = nullptr;
int32_t* cos_fixed = nullptr;
uint8_t* frame_buffer = nullptr;
uint8_t* black_palette = nullptr;
uint8_t* white_palette = nullptr;
uint8_t* violet_palette = nullptr;
uint8_t* child_palette = nullptr;

namespace {

constexpr double pi = 3.141592653589793;
constexpr uint16_t table_bytes = angle_steps * 4;

// The start-up memory test guarantees room for every block allocated here.
template <class T>
T* allocate(uint16_t bytes) {
    return reinterpret_cast<T*>(platform::dos_alloc(bytes));
}

// Index 128 is a quarter turn: its sine is 1.0 and the fixed-point entry 16384. The fixed values
// are derived from the float entries, so those are written first in each pass.
void fill_angle_tables() {
    for (uint16_t i = 0; i < angle_steps; ++i) {
        const double x = i * pi / 256.0;
        sin_table[i] = static_cast<float>(std::sin(x));
        cos_table[i] = static_cast<float>(std::cos(x));
        sin_fixed[i] = static_cast<int32_t>(sin_table[i] * 16384.0f);
        cos_fixed[i] = static_cast<int32_t>(cos_table[i] * 16384.0f);
    }
}

// Gives entries 1 to 255 one colour and leaves entry 0 black.
void fill_violet() {
    for (uint16_t entry = 1; entry < 256; ++entry) {
        violet_palette[3 * entry] = 7;
        violet_palette[3 * entry + 1] = 0;
        violet_palette[3 * entry + 2] = 15;
    }
    violet_palette[0] = violet_palette[1] = violet_palette[2] = 0;
}

}  // namespace

void build_shared_tables() {
    black_palette = allocate<uint8_t>(graphics::palette_size);
    white_palette = allocate<uint8_t>(graphics::palette_size);
    violet_palette = allocate<uint8_t>(graphics::palette_size);
    frame_buffer = allocate<uint8_t>(graphics::buffer_size);
    sin_fixed = allocate<int32_t>(table_bytes);
    cos_fixed = allocate<int32_t>(table_bytes);
    sin_table = allocate<float>(table_bytes);
    cos_table = allocate<float>(table_bytes);
    fill_angle_tables();
    fill_violet();
    std::memset(black_palette, 0, graphics::palette_size);
    // 63 is the brightest level of a six-bit DAC component.
    std::memset(white_palette, 63, graphics::palette_size);
    // Takes the pointer's address because the loader sets it; the block is later released with
    // dos_free like the others.
    archive::load_resource(&child_palette, "CHILD.KVC");
}

void free_shared_tables() {
    platform::dos_free(sin_table);
    platform::dos_free(cos_table);
    platform::dos_free(sin_fixed);
    platform::dos_free(cos_fixed);
    platform::dos_free(frame_buffer);
    platform::dos_free(white_palette);
    platform::dos_free(black_palette);
    platform::dos_free(violet_palette);
    platform::dos_free(child_palette);
    sin_table = cos_table = nullptr;
    sin_fixed = cos_fixed = nullptr;
    frame_buffer = white_palette = black_palette = violet_palette = child_palette = nullptr;
}

}  // namespace framework
