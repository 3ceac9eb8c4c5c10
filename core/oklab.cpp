// Oklab from and to 8-bit sRGB in fixed point.
#include "oklab.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace vendrix {

namespace {

// Linear light in 1/2^LINEAR_BITS, cone responses in 1/2^48 and their cube roots in 1/2^16,
// matrix coefficients in 1/2^COEFFICIENT_BITS.
constexpr int LINEAR_BITS = 20;
constexpr int COEFFICIENT_BITS = 20;
constexpr int ROOT_COEFFICIENT_BITS = 16;
constexpr int ROOT_TABLE_BITS = 11;

double srgb_to_linear(double p_encoded)
{
    return p_encoded <= 0.04045 ? p_encoded / 12.92 : std::pow((p_encoded + 0.055) / 1.055, 2.4);
}

// The tables below are computed once with pow and rounded to integers; their rounding decides
// every later value, which is integer arithmetic.
struct tables {
    // The linear light of each 8-bit value.
    std::array<std::int64_t, 256> i_linear;
    // The linear light halfway (in sRGB) between value v and v + 1, in 1/2^LINEAR_BITS.
    std::array<double, 255> i_halfway;
    // Linear sRGB to cone responses (Ottosson's M1) and the cube roots to Lab (M2), scaled;
    // the rows for a and b carry the chroma weight.
    std::int64_t i_toCones[3][3];
    std::int64_t i_toLab[3][3];
    // The cube roots of 0 .. 2^ROOT_TABLE_BITS, the start of integer_cube_root.
    std::array<double, (1 << ROOT_TABLE_BITS) + 1> i_cubeRoots;

    tables()
    {
        for (std::size_t m = 0; m < i_cubeRoots.size(); ++m)
            i_cubeRoots[m] = std::cbrt(static_cast<double>(m));
        for (int v = 0; v < 256; ++v)
            i_linear[static_cast<std::size_t>(v)] = std::llround(srgb_to_linear(v / 255.0) * (1 << LINEAR_BITS));
        for (int v = 0; v < 255; ++v)
            i_halfway[static_cast<std::size_t>(v)] = srgb_to_linear((v + 0.5) / 255.0) * (1 << LINEAR_BITS);
        const double cones[3][3] = {
            {0.4122214708, 0.5363325363, 0.0514459929},
            {0.2119034982, 0.6806995451, 0.1073969566},
            {0.0883024619, 0.2817188376, 0.6299787005},
        };
        const double lab[3][3] = {
            {0.2104542553, 0.7936177850, -0.0040720468},
            {1.9779984951, -2.4285922050, 0.4505937099},
            {0.0259040371, 0.7827717662, -0.8086757660},
        };
        for (int i = 0; i < 3; ++i) {
            const double weight = i == 0 ? 1.0 : oklab_units::CHROMA_WEIGHT;
            for (int j = 0; j < 3; ++j) {
                i_toCones[i][j] = std::llround(cones[i][j] * (1 << COEFFICIENT_BITS));
                i_toLab[i][j] = std::llround(lab[i][j] * weight * (1 << ROOT_COEFFICIENT_BITS));
            }
        }
    }
};

const tables& the_tables()
{
    static const tables instance;
    return instance;
}

// The largest r with r^3 <= p_value, for 0 <= p_value < 2^62. p_value = m * 2^(3k) + rest, with
// m below 2^ROOT_TABLE_BITS and at least 2^(ROOT_TABLE_BITS - 3) when k > 0, and the root is about
// cbrt(m + rest / 2^(3k)) * 2^k, taken on the straight line between two table values. The line
// lies below the curve by at most (2/9) m^(-5/3) / 8 <= 2.7e-6 (m >= 256), so for k <= 13 (p_value
// below 2^50, every cone response) the estimate is within 0.025 of the true root (the table's
// rounding adds far less): when its fraction lies between 0.05 and 0.95 it has the same whole part. Otherwise the whole
// part is corrected by exact comparisons of cubes. Inlined, so that the three roots of a color overlap.
inline __attribute__((always_inline)) std::int64_t cube_root_from(const tables& p_tables, std::int64_t p_value)
{
    const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(p_value)));
    const int k = bits > ROOT_TABLE_BITS ? (bits - ROOT_TABLE_BITS + 2) / 3 : 0;
    const std::int64_t m = p_value >> (3 * k);
    // 2^k and 2^-2k, exactly.
    const double up = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
    const double down = std::bit_cast<double>(static_cast<std::uint64_t>(1023 - 2 * k) << 52);
    const double low = p_tables.i_cubeRoots[static_cast<std::size_t>(m)];
    const double high = p_tables.i_cubeRoots[static_cast<std::size_t>(m) + 1];
    const double rest = static_cast<double>(p_value - (m << (3 * k)));
    const double estimate = low * up + (high - low) * rest * down;
    std::int64_t root = static_cast<std::int64_t>(estimate);
    const double fraction = estimate - static_cast<double>(root);
    if (k <= 13 && fraction > 0.05 && fraction < 0.95) [[likely]]
        return root;
    while ((root + 1) * (root + 1) * (root + 1) <= p_value)
        ++root;
    while (root > 0 && root * root * root > p_value)
        --root;
    return root;
}

// The cube roots of the cone responses of linear light (p_red, p_green, p_blue).
void cone_roots(const tables& p_tables, std::int64_t p_red, std::int64_t p_green, std::int64_t p_blue,
                std::int64_t p_roots[3])
{
    constexpr int TO_CONE_BITS = 48 - LINEAR_BITS - COEFFICIENT_BITS;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t cone =
            p_tables.i_toCones[i][0] * p_red + p_tables.i_toCones[i][1] * p_green + p_tables.i_toCones[i][2] * p_blue;
        p_roots[i] = cube_root_from(p_tables, cone << TO_CONE_BITS);
    }
}

// Row p_row of M2 applied to cube roots, in the units of oklab (rounded half up).
int lab_component(const tables& p_tables, int p_row, const std::int64_t p_roots[3])
{
    // Roots in 1/2^16 times coefficients in 1/2^16: 1/2^32, to 1/SCALE = 1/2^12.
    constexpr int SHIFT = 16 + ROOT_COEFFICIENT_BITS - 12;
    static_assert(oklab_units::SCALE == 1 << 12);
    const std::int64_t sum = p_tables.i_toLab[p_row][0] * p_roots[0] + p_tables.i_toLab[p_row][1] * p_roots[1] +
                             p_tables.i_toLab[p_row][2] * p_roots[2];
    return static_cast<int>((sum + (std::int64_t(1) << (SHIFT - 1))) >> SHIFT);
}

}  // namespace

std::int64_t integer_cube_root(std::int64_t p_value)
{
    return cube_root_from(the_tables(), p_value);
}

oklab to_oklab(const color& p_color)
{
    const tables& t = the_tables();
    std::int64_t roots[3];
    cone_roots(t, t.i_linear[p_color.i_red], t.i_linear[p_color.i_green], t.i_linear[p_color.i_blue], roots);
    return oklab{lab_component(t, 0, roots), lab_component(t, 1, roots), lab_component(t, 2, roots)};
}

color from_oklab(double p_l, double p_a, double p_b)
{
    const double l = p_l / oklab_units::SCALE;
    const double a = p_a / (oklab_units::SCALE * oklab_units::CHROMA_WEIGHT);
    const double b = p_b / (oklab_units::SCALE * oklab_units::CHROMA_WEIGHT);
    const double lRoot = (l + 0.3963377774 * a) + 0.2158037573 * b;
    const double mRoot = (l - 0.1055613458 * a) - 0.0638541728 * b;
    const double sRoot = (l - 0.0894841775 * a) - 1.2914855480 * b;
    const double lCone = lRoot * lRoot * lRoot;
    const double mCone = mRoot * mRoot * mRoot;
    const double sCone = sRoot * sRoot * sRoot;
    const double linear[3] = {
        (4.0767416621 * lCone - 3.3077115913 * mCone) + 0.2309699292 * sCone,
        (-1.2684380046 * lCone + 2.6097574011 * mCone) - 0.3413193965 * sCone,
        (-0.0041960863 * lCone - 0.7034186147 * mCone) + 1.7076147010 * sCone,
    };
    const tables& t = the_tables();
    std::uint8_t channels[3];
    for (int c = 0; c < 3; ++c) {
        // The number of halfway points below the value is its rounded 8-bit value.
        const double scaled = linear[c] * (1 << LINEAR_BITS);
        channels[c] = static_cast<std::uint8_t>(std::upper_bound(t.i_halfway.begin(), t.i_halfway.end(), scaled) -
                                                t.i_halfway.begin());
    }
    return color(channels[0], channels[1], channels[2]);
}

}  // namespace vendrix
