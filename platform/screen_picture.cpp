#include "platform/screen_picture.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>  // the widest vector unit the processor has, same hashes
#else
#define XXH_INLINE_ALL  // elsewhere (WebAssembly) the header's own portable code
#include <xxhash.h>
#endif

namespace platform {
namespace {

// Each colour as 4 bytes R, G, B, 0.
std::array<uint32_t, 256> packed_colours(const VideoFrame& frame) {
    std::array<uint32_t, 256> rgb;
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint32_t packed = 0;
        for (size_t c = 0; c < 3; ++c) packed |= dac_level(frame.dac[3 * i + c]) << (8 * c);
        rgb[i] = packed;
    }
    return rgb;
}

// A row copied in 16-byte pieces: the compiler's own expansion of a fixed 320-byte memcpy is a
// rep movsq, which costs several times as much.
void copy_row(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__)
    for (size_t x = 0; x < screen_width; x += 16) {
        const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), piece);
    }
#else
    std::memcpy(to, from, screen_width);
#endif
}

// The rows in the order the picture shows them when some are repeated or skipped, gathered into
// runs of 40 before they are hashed: fed a row at a time, the hash spends more on its own
// buffering than on the bytes. Row 2 * y / repeat of picture row y is stepped to, not divided.
void hash_shown_rows(XXH3_state_t& state, const uint8_t* pixels, int repeat) {
    constexpr size_t rows_per_run = 40;
    std::array<uint8_t, rows_per_run * screen_width> run;
    size_t gathered = 0;
    int row = 0;
    int remainder = 0;
    for (int y = 0; y < screen_height && row < screen_height; ++y) {
        copy_row(run.data() + gathered, pixels + row * screen_width);
        gathered += screen_width;
        if (gathered == run.size()) {
            XXH3_64bits_update(&state, run.data(), gathered);
            gathered = 0;
        }
        for (remainder += 2; remainder >= repeat; remainder -= repeat) ++row;
    }
    XXH3_64bits_update(&state, run.data(), gathered);
}

}  // namespace

void render_picture(const VideoFrame& frame, RgbPicture& picture) {
    picture.fill(0);
    if (frame.mode != 0x13) return;
    // A pixel is stored as one 4-byte write whose last byte the next pixel overwrites.
    const std::array<uint32_t, 256> rgb = packed_colours(frame);
    const int lines_per_row = row_repeat(frame.max_scan_line);
    std::array<uint8_t, screen_width * 3 + 1> line;
    for (int y = 0; y < screen_height; ++y) {
        const int row = 2 * y / lines_per_row;
        if (row >= screen_height) break;
        const uint8_t* source = frame.pixels + row * screen_width;
        for (size_t x = 0; x < screen_width; ++x) {
            const uint32_t colour = rgb[source[x]];
            std::memcpy(line.data() + 3 * x, &colour, sizeof colour);
        }
        std::memcpy(picture.data() + y * screen_width * 3, line.data(), screen_width * 3);
    }
}

uint64_t frame_hash(const VideoFrame& frame) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &frame.mode, 1);
    if (frame.mode != 0x13) return XXH3_64bits_digest(&state);  // text mode shows black
    const int repeat = row_repeat(frame.max_scan_line);
    std::array<uint8_t, 769> colours;
    colours[0] = static_cast<uint8_t>(repeat);
    for (size_t i = 0; i < frame.dac.size(); ++i) colours[i + 1] = frame.dac[i] & 0x3F;
    XXH3_64bits_update(&state, colours.data(), colours.size());
    // The rows in the order the picture shows them; at one row per scan line pair that is the
    // whole screen in one piece.
    if (repeat == 2) {
        XXH3_64bits_update(&state, frame.pixels, screen_width * screen_height);
        return XXH3_64bits_digest(&state);
    }
    hash_shown_rows(state, frame.pixels, repeat);
    return XXH3_64bits_digest(&state);
}

}  // namespace platform
