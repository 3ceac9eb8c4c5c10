// 8-bit RGB color and its floating-point mirror.
#include "color.h"

#include <cmath>

namespace vendrix {

// Channel subtraction wraps modulo 256 rather than clamping, so 10 - 20 gives 246.
color& color::operator-=(const color& p_rhs)
{
    i_red = static_cast<std::uint8_t>(i_red - p_rhs.i_red);
    i_green = static_cast<std::uint8_t>(i_green - p_rhs.i_green);
    i_blue = static_cast<std::uint8_t>(i_blue - p_rhs.i_blue);
    return *this;
}

// Identical colors return 0.0 without calling sqrt. Otherwise the result is the root of the
// integer squared distance; for example, (0,0,0) to (3,4,0) gives 5.0.
double color::dist(const color& p_color2) const
{
    const int squared = dist_sq(p_color2);
    return squared == 0 ? 0.0 : std::sqrt(static_cast<double>(squared));
}

color operator-(const color& p_lhs, const color& p_rhs)
{
    color result = p_lhs;
    result -= p_rhs;
    return result;
}

// Unlike color, these channels are floats, so a result can go negative instead of wrapping.
color3f& color3f::operator-=(const color3f& p_rhs)
{
    i_red -= p_rhs.i_red;
    i_green -= p_rhs.i_green;
    i_blue -= p_rhs.i_blue;
    return *this;
}

float color3f::dist_sq(const color3f& p_color2) const
{
    // Equal colors return exactly 0. A NaN channel never compares equal, so it falls through and
    // the result is NaN.
    if (*this == p_color2)
        return 0.0f;
    const float dr = p_color2.i_red - i_red;
    const float dg = p_color2.i_green - i_green;
    const float db = p_color2.i_blue - i_blue;
    return dr * dr + dg * dg + db * db;
}

double color3f::dist(const color3f& p_color2) const
{
    const float squared = dist_sq(p_color2);
    // Squared distances are never negative, so zero can only mean equal or very close colors. That
    // case skips sqrt.
    return squared == 0.0f ? 0.0 : std::sqrt(static_cast<double>(squared));
}

color3f operator-(const color3f& p_lhs, const color3f& p_rhs)
{
    color3f result = p_lhs;
    result -= p_rhs;
    return result;
}

}  // namespace vendrix
