// The creature: a round child with a big head, four frames of a kicking loop.
#include <cmath>
#include <numbers>

#include "tools/data/pictures.h"

namespace tools {

namespace {

enum class Role { skin, cheek, eye_white, pupil, shine };

// An ellipse (a == b for a segment of zero length) or a capsule from a to b, in units of the
// 71 x 70 frame.
struct Shape {
    float ax, ay, bx, by;
    float rx, ry;
    Role role;
};

// Normalised distance from the shape's centre line: below 1 inside.
float shape_distance(const Shape& s, float x, float y) {
    float dx = s.bx - s.ax, dy = s.by - s.ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? clamp01(((x - s.ax) * dx + (y - s.ay) * dy) / len2) : 0.0f;
    float px = (x - (s.ax + t * dx)) / s.rx, py = (y - (s.ay + t * dy)) / s.ry;
    return std::sqrt(px * px + py * py);
}

Shape limb(float x, float y, float angle, float length, float radius) {
    return {x,      y,         x + std::sin(angle) * length, y + std::cos(angle) * length, radius,
            radius, Role::skin};
}

// Back to front.
std::vector<Shape> creature_shapes(int frame) {
    // Frame 0 kicks the left leg out, frame 2 the right; in frames 1 and 3 both legs pass the
    // middle while the arms swing one way and then the other.
    float phase = static_cast<float>(frame) * std::numbers::pi_v<float> / 2;
    float c = std::cos(phase), sn = std::sin(phase);
    float left_kick = (1 + c) / 2, right_kick = (1 - c) / 2;
    float bob = -1.0f * std::abs(sn);
    float cx = 35.5f, body_y = 44.0f + bob, head_y = 24.0f + bob * 0.6f;
    std::vector<Shape> s;
    s.push_back(limb(cx - 9, body_y - 4, -1.8f - 0.5f * sn, 13, 3.6f));                 // left arm
    s.push_back(limb(cx + 9, body_y - 4, 1.8f - 0.5f * sn, 13, 3.6f));                  // right arm
    s.push_back(limb(cx - 6, body_y + 6, -0.12f - 0.75f * left_kick, 12, 4.4f));        // left leg
    s.push_back(limb(cx + 6, body_y + 6, 0.12f + 0.75f * right_kick, 12, 4.4f));        // right leg
    s.push_back({cx, body_y, cx, body_y, 13, 12, Role::skin});                          // body
    s.push_back({cx, head_y, cx, head_y, 19, 17, Role::skin});                          // head
    s.push_back({cx - 13, head_y - 13, cx - 16, head_y - 18, 2.6f, 2.6f, Role::skin});  // feelers
    s.push_back({cx + 13, head_y - 13, cx + 16, head_y - 18, 2.6f, 2.6f, Role::skin});
    s.push_back({cx - 14, head_y + 6, cx - 14, head_y + 6, 3.2f, 2.2f, Role::cheek});
    s.push_back({cx + 14, head_y + 6, cx + 14, head_y + 6, 3.2f, 2.2f, Role::cheek});
    float look = 1.5f * c;
    for (float side : {-1.0f, 1.0f}) {
        float ex = cx + side * 7.5f;
        s.push_back({ex, head_y - 1, ex, head_y - 1, 6, 7, Role::eye_white});
        s.push_back({ex + look, head_y, ex + look, head_y, 3, 3.8f, Role::pupil});
        s.push_back({ex + look - 1.2f, head_y - 1.8f, ex + look - 1.2f, head_y - 1.8f, 1.1f, 1.1f,
                     Role::shine});
    }
    float mouth = 1.6f + 1.4f * std::abs(c);
    s.push_back({cx, head_y + 9, cx, head_y + 9, 3.5f, mouth, Role::pupil});
    return s;
}

}  // namespace

Picture creature_picture(int frame, float scale, int w, int h, const CreatureColours& c) {
    std::vector<Shape> shapes = creature_shapes(frame);
    Picture pic(w, h);
    // Which shape owns each pixel (the front-most containing it), -1 for none.
    std::vector<int> owner(static_cast<size_t>(w * h), -1);
    std::vector<float> depth(static_cast<size_t>(w * h), 0.0f);
    float ox = (static_cast<float>(w) - 71 * scale) / 2,
          oy = (static_cast<float>(h) - 70 * scale) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = (static_cast<float>(x) + 0.5f - ox) / scale,
                  v = (static_cast<float>(y) + 0.5f - oy) / scale;
            for (size_t i = 0; i < shapes.size(); ++i) {
                float d = shape_distance(shapes[i], u, v);
                if (d < 1.0f) {
                    owner[static_cast<size_t>(y * w + x)] = static_cast<int>(i);
                    depth[static_cast<size_t>(y * w + x)] = d;
                }
            }
        }
    auto owner_at = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return -1;
        return owner[static_cast<size_t>(y * w + x)];
    };
    int line = std::max(1, static_cast<int>(std::lround(scale * 0.9f)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int o = owner_at(x, y);
            if (o < 0) continue;
            const Shape& s = shapes[static_cast<size_t>(o)];
            // Outline where the part ends against nothing or against a part behind it.
            bool edge = false;
            for (int dy = -line; dy <= line && !edge; ++dy)
                for (int dx = -line; dx <= line && !edge; ++dx) {
                    int n = owner_at(x + dx, y + dy);
                    bool behind = n < o && (s.role == Role::skin || n < 0) &&
                                  (n < 0 || shapes[static_cast<size_t>(n)].role == Role::skin);
                    if (behind && dx * dx + dy * dy <= line * line) edge = true;
                }
            uint8_t colour;
            float d = depth[static_cast<size_t>(y * w + x)];
            if (edge && s.role != Role::shine && s.role != Role::cheek) {
                colour = static_cast<uint8_t>(c.outline);
            } else if (s.role == Role::skin) {
                float u = (static_cast<float>(x) + 0.5f - ox) / scale,
                      v = (static_cast<float>(y) + 0.5f - oy) / scale;
                float nz = std::sqrt(std::max(0.0f, 1 - d * d));
                // Light from the upper left: brighter toward that side of every part.
                float cxs = (s.ax + s.bx) / 2, cys = (s.ay + s.by) / 2;
                float lx = (cxs - u) / (s.rx + 4), ly = (cys - v) / (s.ry + 4);
                float light = clamp01(0.25f + 0.55f * nz + 0.35f * (lx * 0.7f + ly * 0.9f));
                colour = ramp(c.skin, c.skin_count, light, x, y);
            } else if (s.role == Role::cheek) {
                colour = static_cast<uint8_t>(c.cheek);
            } else if (s.role == Role::eye_white) {
                colour = static_cast<uint8_t>(d > 0.75f ? c.eye_shadow : c.eye_white);
            } else if (s.role == Role::pupil) {
                colour = static_cast<uint8_t>(c.pupil);
            } else {
                colour = static_cast<uint8_t>(c.shine);
            }
            pic.at(x, y) = colour;
        }
    return pic;
}

}  // namespace tools
