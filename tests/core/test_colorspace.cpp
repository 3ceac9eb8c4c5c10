// Reductions with the Oklab color space: an imposed palette gives each pixel its nearest entry in
// Oklab, the marks and the transparent entry hold with refinement and dithering, the same bytes
// come on every run and thread count, and flat areas of near colors beside a gradient each keep a
// color of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "colorrefinement.h"
#include "oklabnearest.h"
#include "reduction_images.h"
#include "reductionrequest.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::color_space;
using vendrix::dither_method;
using vendrix::oklabnearest;
using vendrix::palette;
using vendrix::reduction_options;
using vendrix::tilesetbitmap;

using vendrix_test::index_at;
using vendrix_test::indices;
using vendrix_test::make_image;
using vendrix_test::reduce;
using vendrix_test::rgba;

namespace {

color color_at(const bitmap& p_image, int p_x, int p_row)
{
    const std::uint8_t* in = p_image.pixel_bytes() + static_cast<std::size_t>(p_row) * p_image.stride() + 4 * p_x;
    return color(in[2], in[1], in[0]);
}

// Every entry "Available".
palette all_open()
{
    palette open;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        open.set_open(i);
    return open;
}

reduction_options perceptual(bool p_refine, dither_method p_method = dither_method::none)
{
    reduction_options options;
    options.i_refine = p_refine;
    options.i_dither.i_method = p_method;
    options.i_colorSpace = color_space::oklab;
    return options;
}

// A picture with many colors: hue across, lightness down, some texture.
rgba many_colors(int p_x, int p_row)
{
    return rgba{static_cast<std::uint8_t>((p_x * 5 + p_row) % 256), static_cast<std::uint8_t>((p_row * 3) % 256),
                static_cast<std::uint8_t>(255 - (p_x * 2 + p_row * 7) % 200), 255};
}

// CIEDE2000 of two sRGB colors (D65), as the published formula gives it.
double ciede2000(const color& p_first, const color& p_second)
{
    const auto lab = [](const color& p_color, double p_out[3]) {
        const auto linear = [](int p_value) {
            const double v = p_value / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const double r = linear(p_color.i_red), g = linear(p_color.i_green), b = linear(p_color.i_blue);
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                               (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i)
            f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
        p_out[0] = 116 * f[1] - 16;
        p_out[1] = 500 * (f[0] - f[1]);
        p_out[2] = 200 * (f[1] - f[2]);
    };
    double x[3], y[3];
    lab(p_first, x);
    lab(p_second, y);
    const double pi = std::acos(-1.0);
    const double degrees = 180 / pi;
    const double cBar = (std::hypot(x[1], x[2]) + std::hypot(y[1], y[2])) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cBar, 7) / (std::pow(cBar, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + g) * x[1], a2 = (1 + g) * y[1];
    const double c1 = std::hypot(a1, x[2]), c2 = std::hypot(a2, y[2]);
    const auto hue = [&](double p_b, double p_a) {
        const double h = std::atan2(p_b, p_a) * degrees;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(x[2], a1), h2 = hue(y[2], a2);
    const double dL = y[0] - x[0], dC = c2 - c1;
    double dh = 0;
    if (c1 * c2 != 0)
        dh = std::fabs(h2 - h1) <= 180 ? h2 - h1 : h2 - h1 > 180 ? h2 - h1 - 360 : h2 - h1 + 360;
    const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 / degrees);
    const double lBar = (x[0] + y[0]) / 2, cBarPrime = (c1 + c2) / 2;
    double hBar = h1 + h2;
    if (c1 * c2 != 0)
        hBar = std::fabs(h1 - h2) <= 180 ? (h1 + h2) / 2 : h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    const double t = 1 - 0.17 * std::cos((hBar - 30) / degrees) + 0.24 * std::cos(2 * hBar / degrees) +
                     0.32 * std::cos((3 * hBar + 6) / degrees) - 0.20 * std::cos((4 * hBar - 63) / degrees);
    const double sL = 1 + 0.015 * (lBar - 50) * (lBar - 50) / std::sqrt(20 + (lBar - 50) * (lBar - 50));
    const double sC = 1 + 0.045 * cBarPrime, sH = 1 + 0.015 * cBarPrime * t;
    const double rT = -2 * std::sqrt(std::pow(cBarPrime, 7) / (std::pow(cBarPrime, 7) + std::pow(25.0, 7))) *
                      std::sin(60 * std::exp(-std::pow((hBar - 275) / 25, 2)) / degrees);
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) + rT * (dC / sC) * (dH / sH));
}

}  // namespace

// A palette given whole (every entry fixed, some repeated): each pixel gets the entry nearest in
// Oklab, the lower index among equals, with and without refinement; on these colors that differs
// from the nearest in RGB.
TEST(colorspace, an_imposed_palette_gives_each_pixel_its_nearest_entry_in_oklab)
{
    palette given;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        given.i_colors[i] = color(static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(i * 91 % 256),
                                  static_cast<std::uint8_t>(i * 53 % 256));
        if (i % 5 == 4)
            given.i_colors[i] = given.i_colors[i - 3];  // equal colors: the lower index wins
        given.set_fixed(i);
    }
    const std::shared_ptr<bitmap> source = make_image(160, 120, many_colors);
    int differsFromRgb = 0;
    for (const bool refine : {false, true}) {
        const tilesetbitmap result = reduce(*source, given, perceptual(refine));
        for (int row = 0; row < 120; ++row) {
            for (int x = 0; x < 160; ++x) {
                const color c = color_at(*source, x, row);
                ASSERT_EQ(index_at(result, x, row), oklabnearest::scan(given, c)) << x << "," << row;
                differsFromRgb += oklabnearest::scan(given, c) != given.nearest_color(c) ? 1 : 0;
            }
        }
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            ASSERT_EQ(result.i_palette.i_colors[i], given.i_colors[i]);
    }
    EXPECT_GT(differsFromRgb, 1000);
}

// Fixed, open and unusable entries and a transparent entry, refined and matched in Oklab, with
// each kind of dithering: fixed colors stay, "Don't Use" entries are never written, the
// transparent entry is for transparent pixels alone; undithered, each opaque pixel gets its
// nearest usable entry in Oklab.
TEST(colorspace, marks_and_the_transparent_entry_hold)
{
    palette marks;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        marks.set_unusable(i);
    for (int i = 0; i < 6; ++i) {
        marks.i_colors[i] = color(static_cast<std::uint8_t>(i * 50), 90, static_cast<std::uint8_t>(250 - i * 40));
        marks.set_fixed(i);
    }
    for (int i = 10; i < 40; ++i)
        marks.set_open(i);
    marks.set_open(100);
    marks.i_colors[60] = color(200, 10, 10);  // "Don't Use", near many pixels
    const std::shared_ptr<bitmap> source = make_image(120, 90, [](int p_x, int p_row) {
        rgba pixel = many_colors(p_x, p_row);
        pixel.a = (p_x * 7 + p_row * 3) % 13 == 0 ? 0 : 255;
        return pixel;
    });
    for (const dither_method method : {dither_method::none, dither_method::floyd_steinberg, dither_method::ordered}) {
        SCOPED_TRACE(vendrix::dither_method_name(method));
        reduction_options options = perceptual(true, method);
        options.i_transparentEntry = 100;
        const tilesetbitmap result = reduce(*source, marks, options);
        ASSERT_EQ(result.transparent_index(), 100);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(result.i_palette.i_colors[i], marks.i_colors[i]);
        palette opaque = result.i_palette;
        vendrix::copy_marks(marks, opaque);
        opaque.set_unusable(100);
        for (int row = 0; row < 90; ++row) {
            for (int x = 0; x < 120; ++x) {
                const bool hidden = (x * 7 + row * 3) % 13 == 0;
                const int entry = index_at(result, x, row);
                ASSERT_EQ(entry == 100, hidden) << x << "," << row;
                ASSERT_TRUE(entry == 100 || entry < 6 || (entry >= 10 && entry < 40)) << entry;
                if (method == dither_method::none && !hidden) {
                    ASSERT_EQ(entry, oklabnearest::scan(opaque, color_at(*source, x, row))) << x << "," << row;
                }
            }
        }
    }
}

// The same bytes on every run, and with the refinement's steps on one thread or two.
TEST(colorspace, the_same_request_gives_the_same_bytes_on_one_thread_or_two)
{
    const std::shared_ptr<bitmap> source = make_image(300, 200, [](int p_x, int p_row) {
        return rgba{static_cast<std::uint8_t>(p_x * 251 % 256 ^ p_row), static_cast<std::uint8_t>(p_row * 13 + p_x),
                    static_cast<std::uint8_t>((p_x * p_row) % 256), 255};
    });
    const palette open = all_open();
    const int saved = vendrix::colorrefinement::s_twoThreadsFrom;
    for (const dither_method method : {dither_method::none, dither_method::floyd_steinberg}) {
        vendrix::colorrefinement::s_twoThreadsFrom = 1 << 30;
        const tilesetbitmap one = reduce(*source, open, perceptual(true, method));
        vendrix::colorrefinement::s_twoThreadsFrom = 100;
        const tilesetbitmap two = reduce(*source, open, perceptual(true, method));
        const tilesetbitmap again = reduce(*source, open, perceptual(true, method));
        EXPECT_EQ(indices(one), indices(two));
        EXPECT_EQ(indices(two), indices(again));
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            EXPECT_EQ(one.i_palette.i_colors[i], two.i_palette.i_colors[i]);
            EXPECT_EQ(two.i_palette.i_colors[i], again.i_palette.i_colors[i]);
        }
    }
    vendrix::colorrefinement::s_twoThreadsFrom = saved;
}

// Five flat areas whose colors lie 1.5 to 3 apart in CIEDE2000, beside a gradient of many colors
// that takes most of the picture: refined in Oklab, each area keeps a color within 1.0 of its own.
TEST(colorspace, flat_areas_of_near_colors_beside_a_gradient_keep_their_own_colors)
{
    const color flats[] = {color(146, 114, 102), color(142, 114, 98), color(144, 118, 106), color(140, 114, 104),
                           color(146, 116, 102)};
    for (const color& first : flats)
        for (const color& second : flats)
            if (!(first == second)) {
                const double distance = ciede2000(first, second);
                ASSERT_TRUE(distance >= 1.5 && distance <= 3.0) << distance;  // the fixture is as described
            }
    const std::shared_ptr<bitmap> source = make_image(384, 256, [&](int p_x, int p_row) {
        if (p_x >= 320) {
            const color& c = flats[p_row / 52];
            return rgba{c.i_red, c.i_green, c.i_blue, 255};
        }
        return rgba{static_cast<std::uint8_t>(p_x * 255 / 319), static_cast<std::uint8_t>(p_row),
                    static_cast<std::uint8_t>((p_x + 2 * p_row) % 256), 255};
    });
    const tilesetbitmap result = reduce(*source, all_open(), perceptual(true));
    for (int area = 0; area < 5; ++area) {
        const int row = area * 52 + 20;
        EXPECT_LE(ciede2000(flats[area], result.i_palette.i_colors[index_at(result, 350, row)]), 1.0) << area;
    }
}
