#include "parts/flame_title.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/resource_archive.h"
#include "framework/palette_fade.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "music/sequencer.h"
#include "platform/pc.h"

namespace parts {

graphics::PictureBlock* title_picture = nullptr;
uint8_t* title_palette = nullptr;
uint8_t* fire_buffer = nullptr;

namespace {

uint8_t& fire(int y, int x) {
    return fire_buffer[y * fire_width + x];
}

// The sum of a cell's four sources, less 1, a quarter of it, at least 1; in bytes.
uint8_t smoothed(int y, int x) {
    const auto sum = static_cast<uint8_t>(fire(y + 1, x - 1) + fire(y + 1, x) + fire(y + 2, x + 1) +
                                          fire(y + 3, x) - 1);
    const auto heat = static_cast<uint8_t>(sum >> 2);
    return heat == 0 ? 1 : heat;
}

// Row y of the smoothing. Its cells read only the rows below it, so they are independent of
// each other.
void smooth_row(int y) {
    int x = 1;
#if defined(__SSE2__)
    const auto load = [](int row, int column) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&fire(row, column)));
    };
    // Sixteen cells at a time, the same byte arithmetic: wrapping sums, and the shift of the
    // 16-bit lanes masked back to the bytes.
    for (; x + 16 <= fire_width - 1; x += 16) {
        const __m128i sum =
            _mm_sub_epi8(_mm_add_epi8(_mm_add_epi8(load(y + 1, x - 1), load(y + 1, x)),
                                      _mm_add_epi8(load(y + 2, x + 1), load(y + 3, x))),
                         _mm_set1_epi8(1));
        const __m128i heat = _mm_and_si128(_mm_srli_epi16(sum, 2), _mm_set1_epi8(0x3F));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&fire(y, x)),
                         _mm_max_epu8(heat, _mm_set1_epi8(1)));
    }
#endif
    for (; x <= fire_width - 2; ++x) fire(y, x) = smoothed(y, x);
}

// One row of the composite: the fire's heat in the low six bits, the picture's two low bits
// on top.
void compose_row(const uint8_t* heat, const uint8_t* picture, uint8_t* row) {
    int x = 0;
#if defined(__SSE2__)
    // The 16-bit shift carries each byte's low bits into the next byte; the mask drops them.
    for (; x + 16 <= title_width; x += 16) {
        const auto load = [x](const uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        };
        const __m128i top = _mm_and_si128(_mm_slli_epi16(load(picture), 6), _mm_set1_epi8(-64));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(load(heat), top));
    }
#endif
    for (; x < title_width; ++x) {
        const auto top = static_cast<uint8_t>(picture[x] << 6);
        row[x] = static_cast<uint8_t>(heat[x] | top);
    }
}

}  // namespace

int16_t random_below(int16_t n) {
    const int32_t v = platform::rand();
    return static_cast<int16_t>((v * n) / 32768);
}

void flame_title_run() {
    flame_title_load();
    framework::run_part(flame_title_script, flame_title_frame);
    flame_title_free();
}

void flame_title_load() {
    archive::load_resource(&title_picture, "KORVA.KVG");
    archive::load_resource(&title_palette, "KORVA.KVC");
    fire_buffer = static_cast<uint8_t*>(platform::dos_alloc(fire_buffer_size));
    // The spare rows below the field are read by the smoothing and stay 0.
    std::memset(fire_buffer, 0, fire_buffer_size);
    music::wait_music_sync();
}

void flame_title_frame() {
    if (framework::event_changed.load() != 0) {
        framework::event_changed.store(0);
        const uint16_t code = framework::current_event.load()->code;
        if (code == flame_title_event::fade_in)
            framework::begin_palette_fade(framework::black_palette, title_palette);
        if (code == flame_title_event::fade_out)
            framework::begin_palette_fade(title_palette, framework::black_palette);
    }
    const uint16_t code = framework::current_event.load()->code;
    if (code == flame_title_event::fade_in || code == flame_title_event::fade_out) {
        framework::step_palette_fade(static_cast<int16_t>(framework::event_ticks.load()));
    }
    graphics::clear_buffer(framework::frame_buffer, 0);
    draw_flame_title(framework::frame_buffer);
    update_fire();
    framework::wait_frame_tick();
    graphics::copy_buffer(framework::frame_buffer, graphics::video_memory());
}

void flame_title_free() {
    platform::dos_free(fire_buffer);
    platform::dos_free(title_palette);
    platform::dos_free(title_picture);
    fire_buffer = nullptr;
    title_palette = nullptr;
    title_picture = nullptr;
}

void draw_flame_title(uint8_t* buffer) {
    const uint8_t* picture = graphics::block_pixels(title_picture);
    for (int y = 0; y < title_rows; ++y) {
        compose_row(&fire(y, 0), picture + y * title_width,
                    buffer + title_screen_offset + y * graphics::screen_width);
    }
}

void update_fire() {
    // In place, top down: each cell still sees the previous frame's rows below it.
    for (int y = 1; y <= fire_rows - 1; ++y) smooth_row(y);
    for (int x = 0; x < fire_width; ++x) {
        if (random_below(2) != 0) fire(fire_spark_row, x) = 63;
    }
}

}  // namespace parts
