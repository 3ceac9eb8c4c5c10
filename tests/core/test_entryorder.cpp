// Tests of the entry orders: Oklab lightness, hue bands as the reduction lays them out, usage.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap.h"
#include "entryorder.h"
#include "indexingdata.h"
#include "palette.h"
#include "palettearrangement.h"

using vendrix::color;
using vendrix::palette;

namespace {

palette with_colors(const std::vector<std::pair<int, color>>& p_entries)
{
    palette p;
    for (const auto& [entry, c] : p_entries)
        p.i_colors[entry] = c;
    return p;
}

}  // namespace

TEST(entryorder, oklab_lightness_of_known_colors)
{
    struct lightness_case {
        color rgb;
        double lightness;
    };
    // Reference values of Oklab's published conversion.
    const lightness_case cases[] = {
        {color(0, 0, 0), 0.0},         {color(255, 255, 255), 1.0}, {color(128, 128, 128), 0.59987},
        {color(255, 0, 0), 0.62796},   {color(0, 255, 0), 0.86644}, {color(0, 0, 255), 0.45201},
        {color(255, 255, 0), 0.96798},
    };
    for (const lightness_case& test : cases)
        EXPECT_NEAR(vendrix::oklab_lightness(test.rgb), test.lightness, 1e-4)
            << int(test.rgb.i_red) << "," << int(test.rgb.i_green) << "," << int(test.rgb.i_blue);
}

TEST(entryorder, lightness_sorts_darkest_first_and_keeps_ties_in_order)
{
    // Blue is darker than red though its largest channel is as large; 30 and 31 are equal.
    const palette p = with_colors({{10, color(255, 0, 0)},
                                   {20, color(0, 0, 255)},
                                   {30, color(9, 9, 9)},
                                   {31, color(9, 9, 9)},
                                   {40, color(255, 255, 255)}});
    EXPECT_EQ(vendrix::entries_by_lightness(p, {40, 31, 10, 30, 20}), (std::vector<int>{31, 30, 20, 10, 40}));
}

TEST(entryorder, hue_sorts_high_bands_first_each_from_dark_to_bright)
{
    // Red (band 0), green (10), blue (21), a dark red, a grey (band 0) and two equal purples.
    const palette p = with_colors({{1, color(255, 0, 0)},
                                   {2, color(0, 255, 0)},
                                   {3, color(0, 0, 255)},
                                   {4, color(128, 0, 0)},
                                   {5, color(128, 128, 128)},
                                   {6, color(200, 0, 200)},
                                   {7, color(200, 0, 200)}});
    EXPECT_EQ(vendrix::entries_by_hue(p, {1, 2, 3, 4, 5, 7, 6}), (std::vector<int>{7, 6, 3, 2, 4, 5, 1}));
}

TEST(entryorder, hue_order_is_the_order_a_reduction_fills_open_entries_in)
{
    // New colors in several bands, each value distinct within its band, arranged and filled into
    // open entries by the reduction's own steps; sorting those entries by hue changes nothing.
    const std::vector<color> newColors = {color(30, 200, 30), color(200, 30, 30), color(90, 10, 10),
                                          color(30, 30, 200), color(250, 250, 0), color(60, 60, 60),
                                          color(10, 80, 80),  color(255, 128, 0), color(140, 0, 255)};
    std::vector<int> open;
    for (int k = 0; k < int(newColors.size()); ++k)
        open.push_back(3 + 7 * k);
    vendrix::bitmap source, result;
    palette marks;
    vendrix::indexingdata data{nullptr, &source, &result, &marks};
    for (int entry : open)
        marks.set_open(entry);
    data.i_numOpenColors = int(newColors.size());
    for (std::size_t k = 0; k < newColors.size(); ++k)
        data.i_colors[k] = newColors[k];
    vendrix::index_count_unused_colors(data);
    vendrix::index_arrange_colors(data);
    vendrix::index_fill_palette(data);

    const std::vector<int> sorted = vendrix::entries_by_hue(marks, open);
    EXPECT_EQ(sorted, open);
}

TEST(entryorder, usage_sorts_most_used_first_and_keeps_ties_in_order)
{
    vendrix::entry_usage usage{};
    usage[1] = 5;
    usage[2] = 100;
    usage[3] = 5;
    usage[4] = 0;
    EXPECT_EQ(vendrix::entries_by_usage(usage, {4, 3, 1, 2}), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(vendrix::entries_by_usage(usage, {}), std::vector<int>{});
}
