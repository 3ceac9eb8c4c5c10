#pragma once
// Oklab, the perceptual color space published by Björn Ottosson (2020): lightness L and the two
// opponent axes a (green to red) and b (blue to yellow), computed from linear-light sRGB. Here in
// fixed point with integer arithmetic only, so that every machine gets the same values.
#include <cstdint>

#include "color.h"

namespace vendrix {

// Oklab in integer units: L times SCALE, a and b times SCALE * CHROMA_WEIGHT.
struct oklab {
    int i_l = 0;
    int i_a = 0;
    int i_b = 0;

    bool operator==(const oklab& p_rhs) const = default;
};

// An Oklab value in 16 bits a coordinate (every color's lies well within +-2 * SCALE): half the
// memory of oklab, for tables of many colors.
struct packedoklab {
    std::int16_t i_l;
    std::int16_t i_a;
    std::int16_t i_b;

    packedoklab() = default;
    explicit packedoklab(const oklab& p_lab)
        : i_l(static_cast<std::int16_t>(p_lab.i_l))
        , i_a(static_cast<std::int16_t>(p_lab.i_a))
        , i_b(static_cast<std::int16_t>(p_lab.i_b))
    {
    }
    oklab value() const { return oklab{i_l, i_a, i_b}; }
};

namespace oklab_units {
// Units per 1.0 of L (black 0, white SCALE).
inline constexpr int SCALE = 4096;
// How much more a difference along a or b counts than the same difference of lightness. Plain
// Oklab (1.0) spends the palette on lightness steps, and hues drift: on photographs and tile
// sheets both the mean CIEDE2000 and the RGB error (PSNR) of a refined 256-color result are
// lower with the chroma stretched by half (bench/perceptual.sh measures it).
inline constexpr double CHROMA_WEIGHT = 1.5;
}  // namespace oklab_units

// The Oklab value of an 8-bit sRGB color.
oklab to_oklab(const color& p_color);

// The largest r with r^3 <= p_value, for 0 <= p_value < 2^62 (to_oklab's cube roots, exact).
std::int64_t integer_cube_root(std::int64_t p_value);

// The 8-bit sRGB color closest to the Oklab value (p_l, p_a, p_b) in the units of oklab, each
// channel rounded in sRGB and clamped to 0..255. Uses only additions, multiplications and
// comparisons of doubles in a fixed order.
color from_oklab(double p_l, double p_a, double p_b);

// Squared distance of two Oklab values in the units of oklab.
inline std::int64_t oklab_dist_sq(const oklab& p_first, const oklab& p_second)
{
    const std::int64_t dl = p_first.i_l - p_second.i_l;
    const std::int64_t da = p_first.i_a - p_second.i_a;
    const std::int64_t db = p_first.i_b - p_second.i_b;
    return dl * dl + da * da + db * db;
}

}  // namespace vendrix
