/*
 * Works on float fields first and turns them into palette indices last: masks and heights are
 * blurred, grown, shifted or lit as a Field, then ramp picks a dithered index for a Picture. The
 * field filters return a new field, while stamp_max changes its destination. Filters read
 * neighbours through get, which gives 0 outside, whereas at does no bounds check. Noise and
 * dithering depend on their arguments alone, so the same input gives the same picture.
 */
#include "tools/data/canvas.h"

#include <algorithm>
#include <cmath>

namespace tools {

Picture::Picture(int w, int h, uint8_t fill)
    : width(w), height(h), pixels(static_cast<size_t>(w * h), fill) {}

// Both sizes are written as 16 bits, low byte first: a picture 160 wide and 200 high starts C8 00
// A0 00.
std::vector<uint8_t> Picture::block() const {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() + 4);
    for (int v : {height, width}) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Field::Field(int w, int h, float fill)
    : width(w), height(h), values(static_cast<size_t>(w * h), fill) {}

float Field::get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return at(x, y);
}

// Two rounds of a box average, each done along rows into b and then along columns back into a. The
// second buffer keeps already averaged pixels out of the sums.
Field blur(const Field& f, int radius) {
    Field a = f;
    Field b(f.width, f.height);
    // The divisor stays the full window width at the borders, where outside pixels count as 0, so
    // values fade toward the edges.
    float n = static_cast<float>(2 * radius + 1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                float s = 0;
                for (int d = -radius; d <= radius; ++d) s += a.get(x + d, y);
                b.at(x, y) = s / n;
            }
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                float s = 0;
                for (int d = -radius; d <= radius; ++d) s += b.get(x, y + d);
                a.at(x, y) = s / n;
            }
    }
    return a;
}

Field dilate(const Field& f, float radius) {
    Field out(f.width, f.height);
    int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            float best = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    // Gives the disc a soft rim one pixel wide: for radius 2 a distance of 1.5
                    // still has full weight, 2 has half and 2.5 none.
                    float w = clamp01(radius + 0.5f - d);
                    best = std::max(best, f.get(x + dx, y + dy) * w);
                }
            out.at(x, y) = best;
        }
    return out;
}

// Positive dx and dy move the content right and down; the uncovered strip becomes 0.
Field shifted(const Field& f, int dx, int dy) {
    Field out(f.width, f.height);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) out.at(x, y) = f.get(x - dx, y - dy);
    return out;
}

void stamp_max(Field& dst, const Field& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            int tx = x0 + x, ty = y0 + y;
            // Parts that hang over the edge are clipped, so x0 and y0 may be negative.
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            dst.at(tx, ty) = std::max(dst.at(tx, ty), src.at(x, y));
        }
}

// The slopes give the normal (-gx, -gy, 1), whose dot product with the light is divided by its
// length. Flat ground comes out at 0.58, and a slope rising to the right is brighter because it
// faces left.
Field emboss(const Field& h, float strength) {
    Field out(h.width, h.height);
    const float lx = -0.55f, ly = -0.6f, lz = 0.58f;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            float gx = (h.get(x + 1, y) - h.get(x - 1, y)) * strength;
            float gy = (h.get(x, y + 1) - h.get(x, y - 1)) * strength;
            float len = std::sqrt(gx * gx + gy * gy + 1.0f);
            out.at(x, y) = clamp01((-gx * lx - gy * ly + lz) / len);
        }
    return out;
}

float hash01(int x, int y, uint32_t seed) {
    // Unsigned arithmetic wraps, so negative coordinates are fine too.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, and both 0 and 1 can occur.
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

float value_noise(float x, float y, int cell, int period, uint32_t seed) {
    float fx = x / static_cast<float>(cell), fy = y / static_cast<float>(cell);
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // Smoothstep flattens the blend at the cell borders so that no creases show: 0.25 becomes
    // about 0.156.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto corner = [&](int cx, int cy) {
        // The second modulo brings negative corners into range: with period 4, corner -1 becomes
        // 3.
        int px = ((cx % period) + period) % period, py = ((cy % period) + period) % period;
        return hash01(px, py, seed);
    };
    float top = mix(corner(ix, iy), corner(ix + 1, iy), tx);
    float bottom = mix(corner(ix, iy + 1), corner(ix + 1, iy + 1), tx);
    return mix(top, bottom, ty);
}

float fractal_noise(float x, float y, int cell, int period, uint32_t seed, int octaves) {
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < octaves && cell >= 1; ++o) {
        sum += amp * value_noise(x, y, cell, period, seed + static_cast<uint32_t>(o) * 977u);
        weight += amp;
        amp *= 0.5f;
        // Halving the cell while doubling the period keeps the tile size: 16 * 4 and 8 * 8 are
        // both 64. This holds only while the cell halves evenly.
        cell /= 2;
        period *= 2;
    }
    // Dividing by the summed weights keeps the result in 0..1; at least one octave must have run.
    return sum / weight;
}

float bayer(int x, int y) {
    static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (static_cast<float>(m[y & 3][x & 3]) + 0.5f) / 16.0f;
}

uint8_t ramp(int base, int count, float t, int x, int y) {
    float v = clamp01(t) * static_cast<float>(count - 1);
    int i = static_cast<int>(std::floor(v));
    // The fraction decides how many pixels of each 4x4 block move up a step. With count 8 and t
    // 0.5, v is 3.5, so half take index 3 and half index 4.
    if (v - static_cast<float>(i) > bayer(x, y)) ++i;
    return static_cast<uint8_t>(base + std::clamp(i, 0, count - 1));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

Rgb mix(Rgb a, Rgb b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)};
}

void set_colour(Palette& p, int index, Rgb c) {
    auto to6 = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 63.0f)));
    };
    size_t i = static_cast<size_t>(index) * 3;
    p[i] = to6(c.r);
    p[i + 1] = to6(c.g);
    p[i + 2] = to6(c.b);
}

Rgb get_colour(const Palette& p, int index) {
    size_t i = static_cast<size_t>(index) * 3;
    return {static_cast<float>(p[i]), static_cast<float>(p[i + 1]), static_cast<float>(p[i + 2])};
}

// Needs at least two stops. With 5 colours and 3 stops, colour 3 lies at position 1.5, halfway
// between stops 1 and 2.
void gradient(Palette& p, int first, int count, const std::vector<Rgb>& stops) {
    for (int i = 0; i < count; ++i) {
        float t = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
        float pos = t * static_cast<float>(stops.size() - 1);
        // The last colour lands exactly on the last stop; the cap keeps k + 1 in range and lets
        // the blend reach 1 there.
        size_t k = std::min(static_cast<size_t>(pos), stops.size() - 2);
        set_colour(p, first + i, mix(stops[k], stops[k + 1], pos - static_cast<float>(k)));
    }
}

void cyclic_gradient(Palette& p, int first, int count, const std::vector<Rgb>& stops) {
    for (int i = 0; i < count; ++i) {
        // Divides by count, not count - 1, so the last colour stops short of the first stop and
        // the cycle has no doubled colour. With 8 colours and 4 stops, colour 7 is halfway between
        // stops 3 and 0.
        float pos =
            static_cast<float>(i) * static_cast<float>(stops.size()) / static_cast<float>(count);
        size_t k = static_cast<size_t>(pos);
        set_colour(p, first + i,
                   mix(stops[k], stops[(k + 1) % stops.size()], pos - static_cast<float>(k)));
    }
}

std::vector<uint8_t> palette_bytes(const Palette& p) {
    return {p.begin(), p.end()};
}

}  // namespace tools
