// The water's step and drawing: the plain loops, and the SSE2 and AVX2 ones that give the same
// fields and pictures.
#include "parts/water_kernels.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "hardware/graphics/mode13h.h"

namespace parts {
namespace {

// The window of cells that is stepped and drawn; the cells around it keep their heights.
constexpr int16_t first_row = 15;
constexpr int16_t last_row = 83;
constexpr int16_t first_column = 5;
constexpr int16_t last_column = 154;

#if !defined(__SSE2__)
int16_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A shift that rounds a negative result one step toward zero, as the water's means do.
int16_t quarter(int16_t value) {
    const auto shifted = static_cast<int16_t>(value >> 2);
    return shifted < 0 ? static_cast<int16_t>(shifted + 1) : shifted;
}

// The new height of one cell from its neighbours' mean and its velocity, which it updates.
// `at` points at the cell in the source field, `v` at its velocity.
int16_t new_height(const int16_t* at, int16_t* v, uint16_t mode) {
    const int16_t f = wrap16(at[water_width] + at[-water_width] + at[1] + at[-1]);
    const int16_t h = wrap16(quarter(f) + *v);
    *v = wrap16(h - at[0]);
    return mode == 1 ? quarter(wrap16(3 * h)) : h;
}
#endif

// A logo's pixels and its last row: rows past the logo's edge read its nearest row.
struct LogoRows {
    const uint8_t* pixels;
    int last;
};

LogoRows logo_rows(const graphics::PictureBlock* logo) {
    return {graphics::block_pixels(logo), std::max(logo->height - 1, 0)};
}

// The byte of column x in the logo's row `row`, or in its nearest row past the edge.
const uint8_t* logo_row_at(const LogoRows& logo, int row, int x) {
    return logo.pixels + std::clamp(row, 0, logo.last) * logo_row_bytes + x;
}

#if defined(__SSE2__)
// quarter() on eight cells: the arithmetic shift, then 1 added where the result is negative.
__m128i quarter8(__m128i value) {
    const __m128i shifted = _mm_srai_epi16(value, 2);
    return _mm_sub_epi16(shifted, _mm_srai_epi16(shifted, 15));
}

__m128i load8(const int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// new_height() on eight cells, in the same wrapping 16-bit arithmetic: the new heights and
// velocities.
struct Stepped8 {
    __m128i h;
    __m128i v;
};

Stepped8 stepped8(const int16_t* at, const int16_t* v, uint16_t mode) {
    const __m128i f = _mm_add_epi16(_mm_add_epi16(load8(at + water_width), load8(at - water_width)),
                                    _mm_add_epi16(load8(at + 1), load8(at - 1)));
    __m128i h = _mm_add_epi16(quarter8(f), load8(v));
    const __m128i velocity = _mm_sub_epi16(h, load8(at));
    if (mode == 1) h = quarter8(_mm_add_epi16(_mm_add_epi16(h, h), h));
    return {h, velocity};
}

void new_heights8(const int16_t* at, int16_t* h_out, int16_t* v, uint16_t mode) {
    const Stepped8 cells = stepped8(at, v, mode);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), cells.v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h_out), cells.h);
}

// The first `count` (under 8) of eight cells stepped; the others, past the window's last column
// but inside the field's row, keep their heights and velocities.
void new_heights_before(const int16_t* at, int16_t* h_out, int16_t* v, int count, uint16_t mode) {
    const Stepped8 cells = stepped8(at, v, mode);
    const __m128i stepped = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(count)),
                                            _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const auto keep = [stepped](__m128i value, __m128i old) {
        return _mm_or_si128(_mm_and_si128(stepped, value), _mm_andnot_si128(stepped, old));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), keep(cells.v, load8(v)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h_out), keep(cells.h, load8(h_out)));
}
#endif

#if defined(__SSE2__)
__attribute__((target("avx2"), always_inline)) inline __m256i load16(const int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"), always_inline)) inline __m256i quarter16(__m256i value) {
    const __m256i shifted = _mm256_srai_epi16(value, 2);
    return _mm256_sub_epi16(shifted, _mm256_srai_epi16(shifted, 15));
}

// new_heights8() on sixteen cells.
__attribute__((target("avx2"), always_inline)) inline void new_heights16(const int16_t* at,
                                                                         int16_t* h_out, int16_t* v,
                                                                         uint16_t mode) {
    const __m256i f =
        _mm256_add_epi16(_mm256_add_epi16(load16(at + water_width), load16(at - water_width)),
                         _mm256_add_epi16(load16(at + 1), load16(at - 1)));
    __m256i h = _mm256_add_epi16(quarter16(f), load16(v));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm256_sub_epi16(h, load16(at)));
    if (mode == 1) h = quarter16(_mm256_add_epi16(_mm256_add_epi16(h, h), h));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h_out), h);
}
#endif

// The heights of one row's window from column x on. Each cell reads only the source and its own
// velocity, so the cells of a row are independent of each other (the fields never overlap).
inline void step_cells(const int16_t* source, int16_t* destination, int16_t* velocity, int x,
                       uint16_t mode) {
#if defined(__SSE2__)
    for (; x + 8 <= last_column + 1; x += 8) {
        new_heights8(source + x, destination + x, velocity + x, mode);
    }
    if (x <= last_column) {
        new_heights_before(source + x, destination + x, velocity + x, last_column + 1 - x, mode);
    }
#else
    for (; x <= last_column; ++x) destination[x] = new_height(source + x, velocity + x, mode);
#endif
}

void step_row(const int16_t* source, int16_t* destination, int16_t* velocity, uint16_t mode) {
    step_cells(source, destination, velocity, first_column, mode);
}

#if defined(__SSE2__)
// Sixteen cells at a time, the last ones left to the narrower loops: a cell stepped twice would
// move its velocity twice.
__attribute__((target("avx2"))) void step_row_avx2(const int16_t* source, int16_t* destination,
                                                   int16_t* velocity, uint16_t mode) {
    int x = first_column;
    for (; x + 16 <= last_column + 1; x += 16) {
        new_heights16(source + x, destination + x, velocity + x, mode);
    }
    step_cells(source, destination, velocity, x, mode);
}
#endif

#if !defined(__SSE2__)
// The byte of the logo row that a cell's height displaces it to: the next logo where the water
// rests (heights 0 to 63), else the current one.
uint8_t cell_colour(int16_t h, int y, int x, const LogoRows logos[2]) {
    // Without branches: whether a cell rests is as good as random to the branch predictor.
    const bool rests = static_cast<uint16_t>(h) <= 63;
    return *logo_row_at(logos[rests], y - (h >> 8), x);
}

void put_cell(uint8_t* pixels, int x, uint8_t colour) {
    pixels[2 * x] = colour;
    pixels[2 * x + 1] = colour;
}
#else
// Where eight cells from x on read: the byte of the logo row that a cell's height displaces it
// to, in the next logo where the water rests (heights 0 to 63), else in the current one. A
// resting cell is never displaced, so only the current logo is read at scattered rows: `offsets`
// are the bytes' offsets in it (displaced rows lie within y - 127 to y + 128, so they fit 16 bits
// unsigned and the clamp can stop at row 255), `next` marks the words of resting cells that show
// the next logo's row y instead, `shift` holds the row displacements.
struct CellReads8 {
    __m128i offsets;
    __m128i next;
    __m128i shift;
};

__m128i lane(int value) {
    return _mm_set1_epi16(static_cast<int16_t>(value));
}

// Words of all ones where the cell of `h` rests (heights 0 to 63).
__m128i resting8(__m128i h) {
    return _mm_cmpeq_epi16(_mm_and_si128(h, lane(~63)), _mm_setzero_si128());
}

CellReads8 cell_reads8(__m128i h, __m128i rests, int y, int x, const LogoRows logos[2]) {
    const __m128i shift = _mm_srai_epi16(h, 8);
    const __m128i row =
        _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(lane(y), shift), _mm_setzero_si128()),
                      lane(std::min(logos[0].last, 255)));
    const __m128i columns = _mm_add_epi16(lane(x), _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0));
    return {_mm_add_epi16(_mm_mullo_epi16(row, lane(logo_row_bytes)), columns), rests, shift};
}

__m128i logo_row8(const LogoRows& logo, int row, int x) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(logo_row_at(logo, row, x)));
}

// The eight bytes of the cells from x on, `next` (bytes of 0 or FFh) choosing the next logo's
// row y over `current`, doubled into the sixteen pixels. When both logos are one picture a
// resting cell's byte in `current` is already that of row y.
void put_cells8(uint8_t* pixels, int x, __m128i current, __m128i next, const LogoRows logos[2],
                int y) {
    const __m128i bytes = logos[1].pixels == logos[0].pixels
                              ? current
                              : _mm_or_si128(_mm_and_si128(next, logo_row8(logos[1], y, x)),
                                             _mm_andnot_si128(next, current));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 2 * x), _mm_unpacklo_epi8(bytes, bytes));
}

// Eight resting cells show the next logo's row y, whatever the current one holds.
void put_resting_cells8(uint8_t* pixels, const LogoRows& next_logo, int y, int x) {
    const __m128i bytes = logo_row8(next_logo, y, x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 2 * x), _mm_unpacklo_epi8(bytes, bytes));
}

// Eight cells displaced alike read one row of the current logo. Returns false, writing nothing,
// when the displacements differ.
bool put_level_cells8(const CellReads8& cells, uint8_t* pixels, const LogoRows logos[2], int y,
                      int x) {
    const __m128i first = _mm_shuffle_epi32(_mm_shufflelo_epi16(cells.shift, 0), 0);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(cells.shift, first)) != 0xFFFF) return false;
    const auto shift = static_cast<int16_t>(_mm_cvtsi128_si32(cells.shift));
    put_cells8(pixels, x, logo_row8(logos[0], y - shift, x),
               _mm_packs_epi16(cells.next, cells.next), logos, y);
    return true;
}

// The groups of eight cells of one row whose displacements differ, read one by one from the
// offsets that cell_reads8() found.
struct ScatteredCells {
    static constexpr int most = water_width / 8;
    alignas(16) uint16_t offsets[8 * most];
    __m128i next[most];
    int16_t columns[most];
    int count = 0;

    void add(const CellReads8& cells, int x) {
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 8 * count), cells.offsets);
        next[count] = _mm_packs_epi16(cells.next, cells.next);
        columns[count++] = static_cast<int16_t>(x);
    }

    void put(uint8_t* pixels, const LogoRows logos[2], int y) const {
        const uint8_t* current = logos[0].pixels;
        for (int g = 0; g < count; ++g) {
            uint64_t colours = 0;
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                colours |= uint64_t{current[offsets[8 * g + i]]} << (8 * i);
            }
            put_cells8(pixels, columns[g], _mm_cvtsi64_si128(static_cast<int64_t>(colours)),
                       next[g], logos, y);
        }
    }
};

// Sixteen cells at a time where the processor has AVX2, as draw_row() below draws them eight at
// a time: each cell's byte doubled in a 16-bit word, so that one lane of 16 bits is one cell.
__attribute__((target("avx2"), always_inline)) inline __m256i doubled16(__m128i bytes) {
    const __m256i words = _mm256_cvtepu8_epi16(bytes);
    return _mm256_or_si256(words, _mm256_slli_epi16(words, 8));
}

__attribute__((target("avx2"), always_inline)) inline __m128i logo_row16(const LogoRows& logo,
                                                                         int row, int x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(logo_row_at(logo, row, x)));
}

// The sixteen cells from x on: `current` their doubled bytes, resting cells (`rests`) taking the
// next logo's row y instead when the logos differ.
__attribute__((target("avx2"), always_inline)) inline void put_cells16(
    uint8_t* pixels, int x, __m256i current, __m256i rests, const LogoRows logos[2], int y) {
    if (logos[1].pixels != logos[0].pixels) {
        current = _mm256_blendv_epi8(current, doubled16(logo_row16(logos[1], y, x)), rests);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 2 * x), current);
}

// The bytes' offsets of sixteen non-resting cells in the current logo, as cell_reads8() finds
// them; `top` is the logo's last row, at most 255.
__attribute__((target("avx2"), always_inline)) inline __m256i cell_offsets16(__m256i shift, int y,
                                                                             int x, __m256i top) {
    const __m256i row = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(y)), shift),
                         _mm256_setzero_si256()),
        top);
    const __m256i columns =
        _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(x)),
                         _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    return _mm256_add_epi16(_mm256_mullo_epi16(row, _mm256_set1_epi16(logo_row_bytes)), columns);
}

// The groups of sixteen cells of one row whose displacements differ, their bytes read one by
// one after the row's other groups are drawn.
struct ScatteredCells16 {
    static constexpr int most = water_width / 16 + 1;
    alignas(32) uint16_t offsets[16 * most];
    __m256i rests[most];
    int16_t columns[most];
    int count = 0;

    __attribute__((target("avx2"))) void add(__m256i cell_offsets, __m256i cell_rests, int x) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets + 16 * count), cell_offsets);
        rests[count] = cell_rests;
        columns[count++] = static_cast<int16_t>(x);
    }

    __attribute__((target("avx2"))) void put(uint8_t* pixels, const LogoRows logos[2],
                                             int y) const {
        const uint8_t* current = logos[0].pixels;
        for (int g = 0; g < count; ++g) {
            alignas(16) uint8_t bytes[16];
#pragma GCC unroll 16
            for (int i = 0; i < 16; ++i) bytes[i] = current[offsets[16 * g + i]];
            put_cells16(pixels, columns[g],
                        doubled16(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes))),
                        rests[g], logos, y);
        }
    }
};

// Groups of resting cells show the next logo's row y, groups displaced alike one row of the
// current logo. The last group overlaps the one before it, whose cells it draws again alike.
__attribute__((target("avx2"))) void draw_row_avx2(const int16_t* heights, uint8_t* pixels,
                                                   const LogoRows logos[2], int y) {
    ScatteredCells16 scattered;
    const __m256i top = _mm256_set1_epi16(static_cast<int16_t>(std::min(logos[0].last, 255)));
    for (int x = first_column; x <= last_column; x += 16) {
        const int at = std::min(x, last_column - 15);
        const __m256i h = load16(heights + at);
        const __m256i rests =
            _mm256_cmpeq_epi16(_mm256_and_si256(h, _mm256_set1_epi16(~63)), _mm256_setzero_si256());
        if (_mm256_movemask_epi8(rests) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 2 * at),
                                doubled16(logo_row16(logos[1], y, at)));
            continue;
        }
        const __m256i shift = _mm256_srai_epi16(h, 8);
        const __m256i first = _mm256_broadcastw_epi16(_mm256_castsi256_si128(shift));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(shift, first)) == -1) {
            const auto level = static_cast<int16_t>(_mm256_cvtsi256_si32(shift));
            put_cells16(pixels, at, doubled16(logo_row16(logos[0], y - level, at)), rests, logos,
                        y);
            continue;
        }
        scattered.add(cell_offsets16(shift, y, at, top), rests, at);
    }
    scattered.put(pixels, logos, y);
}
#endif

// Each cell of the row's window as two pixels of the logo.
void draw_row(const int16_t* heights, uint8_t* pixels, const LogoRows logos[2], int y) {
#if defined(__SSE2__)
    ScatteredCells scattered;
    // The last group overlaps the one before it, whose cells it draws again alike.
    for (int x = first_column; x <= last_column; x += 8) {
        const int at = std::min(x, last_column - 7);
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heights + at));
        const __m128i rests = resting8(h);
        if (_mm_movemask_epi8(rests) == 0xFFFF) {
            put_resting_cells8(pixels, logos[1], y, at);
            continue;
        }
        const CellReads8 cells = cell_reads8(h, rests, y, at, logos);
        if (!put_level_cells8(cells, pixels, logos, y, at)) scattered.add(cells, at);
    }
    scattered.put(pixels, logos, y);
#else
    for (int x = first_column; x <= last_column; ++x) {
        put_cell(pixels, x, cell_colour(heights[x], y, x, logos));
    }
#endif
}

// The row step and drawing on the widest loops asked for that the processor runs.
struct RowLoops {
    decltype(&step_row) step;
    decltype(&draw_row) draw;
};

RowLoops widest_row_loops([[maybe_unused]] WaterKernel kernel) {
#if defined(__SSE2__)
    if (kernel == WaterKernel::widest && __builtin_cpu_supports("avx2")) {
        return {step_row_avx2, draw_row_avx2};
    }
#endif
    return {step_row, draw_row};
}

}  // namespace

void water_update(const int16_t* source, int16_t* destination, int16_t* velocity, uint8_t* video,
                  const graphics::PictureBlock* current, const graphics::PictureBlock* next,
                  uint16_t mode, WaterKernel kernel) {
    // Resting water shows the next logo only when damped. Without damping the current logo
    // stands in for it: a resting cell's displacement of 0 leaves it at row y of the current
    // logo anyway, and the next logo is never read.
    const LogoRows logos[2] = {logo_rows(current), logo_rows(mode == 1 ? next : current)};
    const RowLoops loops = widest_row_loops(kernel);
    for (int y = first_row; y <= last_row; ++y) {
        const int row = y * water_width;
        loops.step(source + row, destination + row, velocity + row, mode);
        loops.draw(destination + row, video + y * graphics::screen_width, logos, y);
    }
}

}  // namespace parts
