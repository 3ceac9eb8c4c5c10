// Tests of the fast nearest-entry search against the plain one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "nearestentry.h"
#include "palette.h"
#include "vector_kernel_params.h"

using vendrix::color;
using vendrix::nearestentry;
using vendrix::palette;

namespace {

color random_color(std::mt19937& p_random, int p_spread, int p_base)
{
    // Each channel is base plus a value from 0 to spread − 1. Callers keep base + spread − 1 at or
    // below 255, for example 120 + 15, so the byte cast never wraps.
    const auto red = static_cast<std::uint8_t>(p_base + static_cast<int>(p_random() % p_spread));
    const auto green = static_cast<std::uint8_t>(p_base + static_cast<int>(p_random() % p_spread));
    const auto blue = static_cast<std::uint8_t>(p_base + static_cast<int>(p_random() % p_spread));
    return color(red, green, blue);
}

}  // namespace

// The cell search must give exactly the entry of the full scan: ties to the lowest index, first
// exact match, unusable entries skipped, 0 when nothing is usable.
TEST(nearestentry, finds_the_same_entry_as_the_full_scan)
{
    // A fixed seed makes every failing query repeatable.
    std::mt19937 random(99);
    struct palette_case {
        int spread, base;  // entry colors drawn from base .. base + spread - 1
        int usablePercent;
        bool duplicates;
    };
    const palette_case cases[] = {
        {256, 0, 100, false}, {256, 0, 30, false}, {16, 120, 100, true}, {4, 0, 100, true},
        {256, 0, 1, false},   {256, 0, 0, false},  {64, 96, 60, true},
    };
    for (const palette_case& test : cases) {
        palette marks;
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            marks.i_colors[i] =
                test.duplicates && i % 3 == 2 ? marks.i_colors[i - 1] : random_color(random, test.spread, test.base);
            const int roll = static_cast<int>(random() % 100);
            if (roll < test.usablePercent)
                roll % 2 == 0 ? marks.set_open(i) : marks.set_fixed(i);
        }
        // At 1% the rolls may leave no usable entry, so entry 200 is opened to keep one. The 0%
        // case keeps none and checks the 0 result.
        if (test.usablePercent == 1)
            marks.set_open(200);
        nearestentry search(marks);
        for (int k = 0; k < 100000; ++k) {
            const color query =
                k % 2 == 0 ? random_color(random, 256, 0) : random_color(random, test.spread, test.base);
            ASSERT_EQ(search.find(query), marks.nearest_color(query))
                << "case spread " << test.spread << " query " << int(query.i_red) << "," << int(query.i_green) << ","
                << int(query.i_blue);
        }
    }
}

class nearestentry_kernels : public vendrix_test::vector_kernel_test {};

// Looking up a cell's colors together gives each color's entry of find, with each kernel: all
// 4096 colors of cells across the cube, and a few colors of a cell.
TEST_P(nearestentry_kernels, a_cells_colors_found_together_get_the_entries_of_find)
{
    const vendrix::vector_kernel kernel = GetParam();
    std::mt19937 random(5);
    for (const int usablePercent : {100, 40, 1, 0}) {
        palette marks;
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            marks.i_colors[i] = i % 5 == 4 ? marks.i_colors[i - 1] : random_color(random, 256, 0);
            if (static_cast<int>(random() % 100) < usablePercent)
                i % 2 == 0 ? marks.set_open(i) : marks.set_fixed(i);
        }
        nearestentry together(marks);
        nearestentry alone(marks);
        for (const int cell : {0, 1, 17, 273, 1000, 2730, 4095}) {
            // The cube is cut into 16 cells per channel, with red lowest in the cell number. For
            // example, cell 273 = 1 + 16 + 256 starts at (16, 16, 16), and cell 2730 starts at
            // (160, 160, 160).
            const int low[3] = {cell % 16 * 16, cell / 16 % 16 * 16, cell / 256 * 16};
            std::vector<color> colors;
            for (int k = 0; k < 4096; ++k)
                colors.push_back(color(static_cast<std::uint8_t>(low[0] + k % 16),
                                       static_cast<std::uint8_t>(low[1] + k / 16 % 16),
                                       static_cast<std::uint8_t>(low[2] + k / 256)));
            for (const int count : {4096, 1, 19}) {
                // Filled with 0xEE so that a slot find_in_cell leaves unwritten shows as a
                // mismatch, unless find itself gives 238.
                std::vector<std::uint8_t> entries(static_cast<std::size_t>(count), 0xEE);
                together.find_in_cell(colors.data(), count, entries.data(), kernel);
                for (int k = 0; k < count; ++k)
                    ASSERT_EQ(entries[static_cast<std::size_t>(k)], alone.find(colors[static_cast<std::size_t>(k)]))
                        << "usable " << usablePercent << "% kernel " << static_cast<int>(kernel) << " cell " << cell
                        << " color " << k;
            }
        }
    }
}
// Runs the fixture once for each vector kernel.
VENDRIX_FOR_EVERY_VECTOR_KERNEL(nearestentry_kernels);

TEST(nearestentry, equal_distances_go_to_the_lowest_index)
{
    palette marks;
    marks.i_colors[40] = color(10, 0, 0);
    marks.i_colors[30] = color(0, 10, 0);
    marks.i_colors[50] = color(0, 0, 0);
    marks.set_open(40);
    marks.set_fixed(30);
    marks.set_open(50);
    // Entry 50 is an exact match for black but unusable, so it is skipped. Entries 30 and 40 are
    // then both at squared distance 100 from black, and the lower index, 30, wins.
    marks.set_unusable(50);
    nearestentry search(marks);
    EXPECT_EQ(search.find(color(0, 0, 0)), 30);
    EXPECT_EQ(search.find(color(10, 0, 0)), 40);
    // For pure red, entry 40 is at 245² = 60025 and entry 30 at 255² + 10² = 65125, so 40 is
    // nearer.
    EXPECT_EQ(search.find(color(255, 0, 0)), 40);
}
