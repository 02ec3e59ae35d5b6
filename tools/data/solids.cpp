// Textures of the tunnel, the turning solids and the cage: metal frames, bands and bars.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/data/pictures.h"

namespace tools {

namespace {

// A raised plate: 0 outside, rising over `bevel` pixels from each edge of the band
// [inner, outer] (distances), 1 on its flat.
float plate(float d, float from, float to, float bevel) {
    if (d < from || d > to) return 0.0f;
    return std::min({1.0f, (d - from + 0.5f) / bevel, (to - d + 0.5f) / bevel});
}

// Dome of a rivet of radius r at distance d from its centre, 0..1.
float dome(float d, float r) {
    return d < r ? std::sqrt(1 - (d * d) / (r * r)) : 0.0f;
}

// Shading of a height field with its solid mask into a ramp; 0 where the mask is empty.
void shade_into(Picture& pic, int x0, int y0, const Field& height, const Field& solid, int base,
                int count, float dark, float bright, float strength) {
    Field light = emboss(height, strength);
    for (int y = 0; y < height.height; ++y)
        for (int x = 0; x < height.width; ++x) {
            if (solid.at(x, y) <= 0.0f) continue;
            float t = mix(dark, bright, light.at(x, y));
            pic.at(x0 + x, y0 + y) = ramp(base, count, t, x0 + x, y0 + y);
        }
}

// Height and mask of a square window frame of side n: an outer bead, a flat with rivets,
// an inner bevel; opening (mask 0) inside `border`.
void window_frame(int n, float border, bool mullions, Field& height, Field& solid) {
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y),
                  last = static_cast<float>(n - 1);
            float d = std::min({fx, fy, last - fx, last - fy});
            float h = 0.0f;
            if (d < border)
                h = 0.6f * plate(d, 0, border * 0.35f, 1.5f) + 0.45f * plate(d, 0, border, 2.0f);
            float mid = last / 2;
            if (mullions && (std::abs(fx - mid) < 1.6f || std::abs(fy - mid) < 1.6f) &&
                d >= border - 1)
                h = std::max(
                    h, 0.55f * (1.0f - std::min(std::abs(fx - mid), std::abs(fy - mid)) / 2.0f));
            float r = border * 0.5f;
            for (float cx : {r, last - r})
                for (float cy : {r, last - r})
                    h = std::max(h, 0.9f * dome(std::hypot(fx - cx, fy - cy), border * 0.28f) +
                                        (d < border ? 0.4f : 0.0f));
            height.at(x, y) = h;
            solid.at(x, y) = h > 0.0f ? 1.0f : 0.0f;
        }
}

// The six 64 x 64 squares of the unfolded cube, as (column, row) in squares.
constexpr int cube_squares[6][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}};

}  // namespace

Picture tunnel_picture() {
    constexpr int n = 128;
    Picture pic(n, n);
    Field height(n, n), solid(n, n);
    const float last = n - 1, mid = last / 2;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float d = std::min({fx, fy, last - fx, last - fy});
            // Rim, groove and riveted plate.
            float h = 0.8f * plate(d, 0, 7, 2) + 0.55f * plate(d, 9, 21, 2);
            float along = (fx < 22 || last - fx < 22) ? fy : fx;
            float rivet_at = std::round((along - 4) / 17) * 17 + 4;
            if (d > 11 && d < 19)
                h = std::max(h, 0.55f + 0.6f * dome(std::hypot(along - rivet_at, d - 15), 3.2f));
            // Quarter rings in the corners and a diamond on each side.
            for (float cx : {0.0f, last})
                for (float cy : {0.0f, last}) {
                    float r = std::hypot(fx - cx, fy - cy);
                    h = std::max(h, 0.7f * plate(r, 30, 36, 2));
                }
            float dm = std::abs(fx - mid) + std::abs(fy - mid);
            float side = std::min(std::abs(fx - mid), std::abs(fy - mid));
            if (d < 32 && side < 12 - (d - 20) && dm > 30)
                h = std::max(h, 0.6f * plate(side, -20, 12 - std::max(0.0f, d - 20), 2));
            height.at(x, y) = h;
            solid.at(x, y) = h > 0.0f ? 1.0f : 0.0f;
        }
    shade_into(pic, 0, 0, height, solid, 1, 15, 0.05f, 1.0f, 2.5f);
    return pic;
}

Picture cube_picture(bool front) {
    Picture pic(256, 192);
    for (const auto& sq : cube_squares) {
        Field height(64, 64), solid(64, 64);
        if (front) {
            window_frame(64, 11, true, height, solid);
            shade_into(pic, sq[0] * 64, sq[1] * 64, height, solid, child::steel, 16, 0.1f, 1.0f,
                       2.5f);
        } else {
            // Inside: a dark panel with a sunken square and a lamp in its middle.
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    float fx = static_cast<float>(x), fy = static_cast<float>(y);
                    float d = std::min({fx, fy, 63 - fx, 63 - fy});
                    float lamp = dome(std::hypot(fx - 31.5f, fy - 31.5f), 9);
                    height.at(x, y) = 0.6f * plate(d, 0, 7, 2) + 0.3f * plate(d, 12, 40, 2) + lamp;
                    solid.at(x, y) = 1;
                }
            shade_into(pic, sq[0] * 64, sq[1] * 64, height, solid, child::violet, 16, 0.02f, 0.6f,
                       2.0f);
        }
    }
    return pic;
}

Picture block_picture(bool front) {
    Picture pic(256, 192);
    for (const auto& sq : cube_squares) {
        Field height(64, 64), solid(64, 64);
        float border = front ? 17.0f : 24.0f;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                float fx = static_cast<float>(x), fy = static_cast<float>(y);
                float d = std::min({fx, fy, 63 - fx, 63 - fy});
                if (d >= border) continue;
                // Carved profile: outer bead, a cove, a wide ogee, inner bead.
                float t = d / border;
                float h = 0.5f + 0.35f * std::sin(t * std::numbers::pi_v<float> * 2.5f) +
                          0.25f * plate(d, 0, 3, 1.5f) + 0.3f * plate(d, border - 3, border, 1.5f);
                // Little carved knots along the frame.
                float along = (fx < border || 63 - fx < border) ? fy : fx;
                if (std::abs(d - border * 0.5f) < 3)
                    h += 0.25f * dome(std::abs(std::fmod(along + 4, 8.0f) - 4), 3);
                height.at(x, y) = h;
                solid.at(x, y) = 1;
            }
        shade_into(pic, sq[0] * 64, sq[1] * 64, height, solid, front ? child::gold : child::red, 16,
                   front ? 0.12f : 0.02f, front ? 1.0f : 0.62f, 3.0f);
    }
    return pic;
}

Picture spiral_picture(bool front) {
    // Stripes that climb one period per turn of the band, so that wrapped round it they join up
    // into a coil with gaps between its turns.
    constexpr int n = 160;
    constexpr float period = 40;
    Picture pic(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float s =
                std::fmod(static_cast<float>(y) + static_cast<float>(x) * period / n, period) /
                period;
            if (s > 0.6f) continue;
            float across = s / 0.6f;  // 0..1 over the wire
            float round = std::sin(across * std::numbers::pi_v<float>);
            float t = front ? 0.15f + 0.8f * std::pow(round, 0.7f) + 0.15f * (1 - across)
                            : 0.05f + 0.45f * round;
            pic.at(x, y) = ramp(front ? child::gold : child::teal, 16, t, x, y);
        }
    return pic;
}

Picture tube_picture(bool front) {
    constexpr int n = 160;
    Picture pic(n, n);
    // Holes placed on a jittered grid; distances wrap across the band's seam (u 0 = u 160).
    struct Hole {
        float x, y, r;
    };
    std::vector<Hole> holes;
    int cells = front ? 6 : 5;
    float cell = static_cast<float>(n) / static_cast<float>(cells);
    for (int gy = 0; gy < cells; ++gy)
        for (int gx = 0; gx < cells; ++gx) {
            uint32_t seed = front ? 31 : 57;
            float r = (front ? 5.0f : 4.0f) + (front ? 7.0f : 4.0f) * hash01(gx, gy, seed);
            float hx = (static_cast<float>(gx) + 0.2f + 0.6f * hash01(gx, gy, seed + 1)) * cell;
            float hy = (static_cast<float>(gy) + 0.2f + 0.6f * hash01(gx, gy, seed + 2)) * cell;
            holes.push_back({hx, std::clamp(hy, r + 3, n - r - 4), r});
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float shade = 0.75f + 0.12f * fractal_noise(fx, fy, 16, 10, 5, 3);
            bool hole = false;
            for (const Hole& h : holes) {
                float dx = std::abs(fx - h.x);
                dx = std::min(dx, n - dx);
                float d = std::hypot(dx, fy - h.y);
                if (d < h.r) hole = true;
                // The rim of a hole falls away into it: lit on its far (lower right) side.
                else if (d < h.r + 3) {
                    float facing = ((fx - h.x) * 0.6f + (fy - h.y) * 0.8f) / d;
                    shade += (1 - (d - h.r) / 3) * 0.28f * facing;
                }
            }
            if (hole) continue;
            // The band's top and bottom edges get a crust.
            float edge = std::min(fy, n - 1 - fy);
            if (edge < 4) shade -= 0.3f * (1 - edge / 4);
            pic.at(x, y) = ramp(child::yellow, 16, front ? shade : shade * 0.55f, x, y);
        }
    return pic;
}

namespace {

// Light on a surface of normal (nx, ny, nz), from the upper left and in front, with a glint.
float lit(float nx, float ny, float nz) {
    const float lx = -0.5f, ly = -0.6f, lz = 0.62f;
    float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    return 0.08f + 0.72f * lambert + 0.35f * std::pow(lambert, 14.0f);
}

}  // namespace

Picture cage_bars_picture() {
    constexpr int w = 160, h = 150;
    Picture pic(w, h);
    struct Bar {
        float ax, ay, bx, by;
    };
    // Inset edges of the triangle (0, 149), (80, 0), (159, 149), a strut and a cross bar: thick
    // enough to read when a face is a quarter of the texture's size on the screen.
    const std::vector<Bar> bars = {{14, 141, 80, 14},
                                   {80, 14, 145, 141},
                                   {14, 141, 145, 141},
                                   {80, 14, 80, 141},
                                   {40, 92, 120, 92}};
    const float radius = 8.0f, rivet_radius = 11.0f;
    const std::pair<float, float> rivets[] = {{14, 141}, {80, 14},  {145, 141}, {80, 141},
                                              {40, 92},  {120, 92}, {80, 92}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // The rivet or bar whose surface stands highest here decides the normal.
            float top = 0.0f, nx = 0.0f, ny = 0.0f;
            for (const Bar& b : bars) {
                float dx = b.bx - b.ax, dy = b.by - b.ay, len = std::hypot(dx, dy);
                float t = clamp01(((fx - b.ax) * dx + (fy - b.ay) * dy) / (len * len));
                float ox = (fx - (b.ax + t * dx)) / radius, oy = (fy - (b.ay + t * dy)) / radius;
                float height = dome(std::hypot(ox, oy), 1.0f);
                if (height > top) top = height, nx = ox, ny = oy;
            }
            for (const auto& [rx, ry] : rivets) {
                float ox = (fx - rx) / rivet_radius, oy = (fy - ry) / rivet_radius;
                float height = dome(std::hypot(ox, oy), 1.0f) * 1.1f;
                if (height > top) top = height, nx = ox, ny = oy;
            }
            if (top <= 0.0f) continue;
            float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
            pic.at(x, y) = ramp(child::steel, 16, lit(nx, ny, nz), x, y);
        }
    return pic;
}

Picture cage_walls_picture() {
    // Large dressed stones, bevelled, so that they still read at a quarter of their size.
    constexpr int w = 160, h = 150, stone_w = 40, stone_h = 30;
    Picture pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int row = y / stone_h, shift = (row % 2) * stone_w / 2;
            int course = (x + shift) / stone_w;
            float gx = static_cast<float>((x + shift) % stone_w),
                  gy = static_cast<float>(y % stone_h);
            float d = std::min({gx, gy, stone_w - 1 - gx, stone_h - 1 - gy});
            float fx = static_cast<float>(x), fy = static_cast<float>(y);
            float t = 0.2f + 0.14f * hash01(course, row, 3) +
                      0.16f * fractal_noise(fx, fy, 10, 16, 91, 3);
            if (d < 1.5f) {
                t = 0.03f;  // mortar
            } else if (d < 4.5f) {
                // Bevel: lit where the stone faces up or left.
                bool lit = gx < 4.5f || gy < 4.5f;
                bool shade = stone_w - 1 - gx < 4.5f || stone_h - 1 - gy < 4.5f;
                t += lit && !shade ? 0.16f : shade && !lit ? -0.1f : 0.0f;
            }
            pic.at(x, y) = ramp(child::stone, 16, t, x, y);
        }
    return pic;
}

}  // namespace tools
