// Drawing kit for the show's pictures: indexed pictures, float fields for masks and heights,
// tileable noise, ordered dithering onto palette ramps, and palette building.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// An indexed picture; block() gives the picture block form (height, width, pixels).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Picture(int w, int h, uint8_t fill = 0);
    uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    std::vector<uint8_t> block() const;
};

// A float per pixel: coverage masks (0..1), heights, shading.
struct Field {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Field(int w, int h, float fill = 0.0f);
    float& at(int x, int y) { return values[static_cast<size_t>(y * width + x)]; }
    float at(int x, int y) const { return values[static_cast<size_t>(y * width + x)]; }
    // Outside the field reads as 0.
    float get(int x, int y) const;
};

Field blur(const Field& f, int radius);
// Largest value within a disc of the given radius (grows a mask outward).
Field dilate(const Field& f, float radius);
Field shifted(const Field& f, int dx, int dy);
// Pastes src into dst at (x, y) keeping the larger value.
void stamp_max(Field& dst, const Field& src, int x, int y);
// Lambert light on the surface whose height is h (from the upper left); about 0..1.
Field emboss(const Field& h, float strength);

// Deterministic hash noise in 0..1.
float hash01(int x, int y, uint32_t seed);
// Smooth value noise of the given cell size that repeats every `period` cells.
float value_noise(float x, float y, int cell, int period, uint32_t seed);
// Several octaves of value noise, 0..1.
float fractal_noise(float x, float y, int cell, int period, uint32_t seed, int octaves);

// 4x4 ordered dither threshold in 0..1.
float bayer(int x, int y);
// Index into the ramp [base, base + count - 1] for t in 0..1, dithered between neighbours.
uint8_t ramp(int base, int count, float t, int x, int y);

float clamp01(float v);
float mix(float a, float b, float t);

// Colour in 6-bit DAC units (0..63).
struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb mix(Rgb a, Rgb b, float t);

using Palette = std::array<uint8_t, 768>;

void set_colour(Palette& p, int index, Rgb c);
Rgb get_colour(const Palette& p, int index);
// Colours first..first + count - 1 through the stops, evenly spaced.
void gradient(Palette& p, int first, int count, const std::vector<Rgb>& stops);
// The same, going round: the colour after the last leads back to the first stop.
void cyclic_gradient(Palette& p, int first, int count, const std::vector<Rgb>& stops);
std::vector<uint8_t> palette_bytes(const Palette& p);

}  // namespace tools
