/*
 * Defines an 8-bit RGB value type that converts to and from RGBQUAD palette entries, plus a float
 * counterpart with the same channel indexing and distance functions. color is ordered by a packed
 * integer key, which lets it serve as a sorted-container key; color3f has equality but no
 * ordering. The free dist_sq and dist functions simply forward to the members.
 */
#pragma once
// 8-bit RGB color and its floating-point mirror.
#include <cstdint>

#include "windows_types.h"

namespace vendrix {

class color {
public:
    color() = default;
    color(std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue)
        : i_red(p_red), i_green(p_green), i_blue(p_blue)
    {
    }

    // Only the three channels are copied; rgbReserved is discarded.
    color& operator=(const RGBQUAD& p_rgbQuad)
    {
        from_rgbquad(p_rgbQuad);
        return *this;
    }
    void from_rgbquad(const RGBQUAD& p_rgbQuad)
    {
        i_red = p_rgbQuad.rgbRed;
        i_green = p_rgbQuad.rgbGreen;
        i_blue = p_rgbQuad.rgbBlue;
    }
    // RGBQUAD stores blue first, so the braces list blue, green, red, then a reserved value of 0.
    RGBQUAD to_rgbquad() const { return RGBQUAD{i_blue, i_green, i_red, 0}; }

    color& operator-=(const color& p_rhs);
    bool operator==(const color& p_rhs) const
    {
        return i_red == p_rhs.i_red && i_green == p_rhs.i_green && i_blue == p_rhs.i_blue;
    }
    // Ordering compares key(), in which blue weighs most. For example, (255,0,0) < (0,1,0) because
    // 255 < 256.
    bool operator<(const color& p_rhs) const { return key() < p_rhs.key(); }
    bool operator>(const color& p_rhs) const { return key() > p_rhs.key(); }
    bool operator<=(const color& p_rhs) const { return !(*this > p_rhs); }
    bool operator>=(const color& p_rhs) const { return !(*this < p_rhs); }

    // Index 0 selects red and 1 selects green. Any other value, including a negative one, selects
    // blue.
    std::uint8_t& operator[](int p_colorIndex)
    {
        return p_colorIndex == 0 ? i_red : p_colorIndex == 1 ? i_green : i_blue;
    }
    const std::uint8_t& operator[](int p_colorIndex) const
    {
        return p_colorIndex == 0 ? i_red : p_colorIndex == 1 ? i_green : i_blue;
    }

    // Squared RGB distance; 0 for equal colors, at most 3 * 255^2.
    int dist_sq(const color& p_color2) const
    {
        const int dr = int(p_color2.i_red) - int(i_red);
        const int dg = int(p_color2.i_green) - int(i_green);
        const int db = int(p_color2.i_blue) - int(i_blue);
        return dr * dr + dg * dg + db * db;
    }
    double dist(const color& p_color2) const;

    std::uint8_t i_red = 0;
    std::uint8_t i_green = 0;
    std::uint8_t i_blue = 0;

private:
    // Packs the channels into a unique 24-bit integer: red + 256*green + 65536*blue. Two colors
    // get equal keys only when they are ==, so the ordering agrees with equality.
    int key() const { return int(i_red) + 256 * int(i_green) + 65536 * int(i_blue); }
};
// Compilation fails if padding is ever added, which protects code that treats arrays of color as
// packed 3-byte pixels.
static_assert(sizeof(color) == 3, "colors are packed at 3 bytes in arrays");

color operator-(const color& p_lhs, const color& p_rhs);
inline int dist_sq(const color& p_color1, const color& p_color2)
{
    return p_color1.dist_sq(p_color2);
}
inline double dist(const color& p_color1, const color& p_color2)
{
    return p_color1.dist(p_color2);
}

class color3f {
public:
    color3f() = default;
    color3f(float p_red, float p_green, float p_blue) : i_red(p_red), i_green(p_green), i_blue(p_blue) {}

    color3f& operator-=(const color3f& p_rhs);
    bool operator==(const color3f& p_rhs) const
    {
        return i_red == p_rhs.i_red && i_green == p_rhs.i_green && i_blue == p_rhs.i_blue;
    }
    // Uses the same index mapping as color: any value other than 0 or 1 selects blue.
    float& operator[](int p_colorIndex) { return p_colorIndex == 0 ? i_red : p_colorIndex == 1 ? i_green : i_blue; }
    const float& operator[](int p_colorIndex) const
    {
        return p_colorIndex == 0 ? i_red : p_colorIndex == 1 ? i_green : i_blue;
    }
    float dist_sq(const color3f& p_color2) const;
    double dist(const color3f& p_color2) const;

    // The float channels have no range limit, unlike the 0..255 of color.
    float i_red = 0.0f;
    float i_green = 0.0f;
    float i_blue = 0.0f;
};

color3f operator-(const color3f& p_lhs, const color3f& p_rhs);
inline float dist_sq(const color3f& p_color1, const color3f& p_color2)
{
    return p_color1.dist_sq(p_color2);
}
inline double dist(const color3f& p_color1, const color3f& p_color2)
{
    return p_color1.dist(p_color2);
}

}  // namespace vendrix
