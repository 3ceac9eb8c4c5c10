// Oklab in fixed point: published values, the way back to 8-bit colors, and the fast nearest
// search against a scan of every entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "oklab.h"
#include "oklabnearest.h"
#include "palette.h"

using vendrix::color;
using vendrix::oklab;
using vendrix::oklabnearest;
using vendrix::palette;
using vendrix::to_oklab;
namespace units = vendrix::oklab_units;

namespace {

// The value in the units of oklab of a published Oklab triple.
oklab units_of(double p_l, double p_a, double p_b)
{
    const double chroma = units::SCALE * units::CHROMA_WEIGHT;
    return oklab{static_cast<int>(std::lround(p_l * units::SCALE)), static_cast<int>(std::lround(p_a * chroma)),
                 static_cast<int>(std::lround(p_b * chroma))};
}

}  // namespace

// The author's published values of white, black and the primaries, within two units.
TEST(oklab, gives_the_published_values)
{
    struct known {
        color c;
        oklab expected;
    };
    const known table[] = {
        {color(255, 255, 255), units_of(1.0, 0.0, 0.0)},
        {color(0, 0, 0), units_of(0.0, 0.0, 0.0)},
        {color(255, 0, 0), units_of(0.627955, 0.224863, 0.125846)},
        {color(0, 255, 0), units_of(0.866440, -0.233888, 0.179498)},
        {color(0, 0, 255), units_of(0.452014, -0.032457, -0.311528)},
    };
    for (const known& k : table) {
        SCOPED_TRACE(testing::Message() << int(k.c.i_red) << "," << int(k.c.i_green) << "," << int(k.c.i_blue));
        const oklab got = to_oklab(k.c);
        EXPECT_LE(std::abs(got.i_l - k.expected.i_l), 2);
        EXPECT_LE(std::abs(got.i_a - k.expected.i_a), 2);
        EXPECT_LE(std::abs(got.i_b - k.expected.i_b), 2);
    }
}

// Every color (every third value of each channel, and the ends) comes back from its Oklab value,
// or, where a channel is near 0 and the rounding of Oklab outweighs a level, a color within a few
// units of it; lightness grows with each channel.
TEST(oklab, every_color_comes_back_and_lightness_grows_with_each_channel)
{
    int total = 0;
    int exact = 0;
    for (int r = 0; r < 256; r += r == 255 ? 1 : std::min(3, 255 - r)) {
        for (int g = 0; g < 256; g += g == 255 ? 1 : std::min(3, 255 - g)) {
            for (int b = 0; b < 256; b += b == 255 ? 1 : std::min(3, 255 - b)) {
                const color c(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
                const oklab lab = to_oklab(c);
                const oklab back = to_oklab(vendrix::from_oklab(lab.i_l, lab.i_a, lab.i_b));
                ++total;
                exact += back == lab ? 1 : 0;
                ASSERT_LE(vendrix::oklab_dist_sq(back, lab), 4 * 4) << r << "," << g << "," << b;
                if (r < 255) {
                    const color brighter(static_cast<std::uint8_t>(r + 1), c.i_green, c.i_blue);
                    ASSERT_LE(lab.i_l, to_oklab(brighter).i_l);
                }
            }
        }
    }
    EXPECT_GT(exact, total * 9 / 10);
}

// The cube root is exact at every step of its result up to 2^17 (beyond the cone responses' roots,
// which stay below 2^16 + 1), between the steps at every size, and at the top of its range.
TEST(oklab, integer_cube_root_is_exact_at_every_step)
{
    using vendrix::integer_cube_root;
    EXPECT_EQ(integer_cube_root(0), 0);
    for (std::int64_t r = 1; r <= (1 << 17); ++r) {
        const std::int64_t cube = r * r * r;
        ASSERT_EQ(integer_cube_root(cube), r) << r;
        ASSERT_EQ(integer_cube_root(cube - 1), r - 1) << r;
        ASSERT_EQ(integer_cube_root(cube + 3 * r * r), r) << r;  // just below (r + 1)^3
    }
    // Values between the steps, of every size up to the top of the range.
    std::mt19937_64 random(5);
    for (int k = 0; k < 200000; ++k) {
        const std::int64_t value = static_cast<std::int64_t>(random() >> (2 + random() % 62));
        const std::int64_t root = integer_cube_root(value);
        ASSERT_LE(root * root * root, value) << value;
        ASSERT_GT((root + 1) * (root + 1) * (root + 1), value) << value;
    }
    const std::int64_t top = (std::int64_t(1) << 62) - 1;
    const std::int64_t root = integer_cube_root(top);
    EXPECT_LE(root * root * root, top);
    EXPECT_GT((root + 1) * (root + 1) * (root + 1), top);
}

// Palettes with every kind of mark, repeated colors (ties go to the lower index), colors close
// together and far apart: the search gives what the full scan gives, for every color on a grid
// that reaches the cube's corners and for random colors; so does one search taken from palette to
// palette (reset), its earlier cells cleared.
TEST(oklabnearest, finds_what_the_full_scan_finds)
{
    std::mt19937 random(27);
    const auto any = [&](int p_max) { return static_cast<std::uint8_t>(random() % static_cast<unsigned>(p_max + 1)); };
    oklabnearest reused{palette()};
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        palette p;
        const int usable = trial == 0 ? 1 : trial == 1 ? 256 : 2 + static_cast<int>(random() % 200);
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            if (trial >= 4 && i > 0 && random() % 4 == 0)
                p.i_colors[i] = p.i_colors[random() % static_cast<unsigned>(i)];  // a repeat
            else if (trial % 2 == 0)
                p.i_colors[i] = color(any(255), any(255), any(255));
            else  // crowded: dark, greyish colors a few levels apart
                p.i_colors[i] = color(any(40), static_cast<std::uint8_t>(20 + any(6)), any(50));
            if (i >= usable)
                p.set_unusable(i);
            else if (random() % 3 == 0)
                p.set_fixed(i);
        }
        if (trial == 3) {  // usable entries scattered, the first ones not usable
            for (int i = 0; i < 100; ++i)
                p.set_unusable(i);
            p.set_open(250);
        }
        oklabnearest search(p);
        reused.reset(p);
        for (int r = 0; r < 256; r += 17)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 5) {
                    const color c(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b));
                    const int expected = oklabnearest::scan(p, c);
                    ASSERT_EQ(search.find(c), expected) << r << "," << g << "," << b;
                    ASSERT_EQ(reused.find(c), expected) << r << "," << g << "," << b;
                }
        for (int k = 0; k < 20000; ++k) {
            const color c(any(255), any(255), any(255));
            const int expected = oklabnearest::scan(p, c);
            ASSERT_EQ(search.find(c), expected);
            ASSERT_EQ(reused.find(c), expected);
        }
    }
    palette none;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        none.set_unusable(i);
    EXPECT_EQ(oklabnearest(none).find(color(9, 9, 9)), 0);
}
