// Tests of the palette, its marks and its nearest-color search.
#include <gtest/gtest.h>

#include <cstring>

#include "palette.h"

using vendrix::color;
using vendrix::palette;

namespace {

// Writes a raw flag byte, for states the setters never produce.
void poke_flags(palette& p_palette, int p_index, std::uint8_t p_flags)
{
    // This relies on the layout of palette: 768 color bytes (256 × 3) come first, then one flag
    // byte per entry.
    reinterpret_cast<std::uint8_t*>(&p_palette)[768 + p_index] = p_flags;
}

}  // namespace

TEST(palette, new_palette_is_black_and_unusable)
{
    palette p;
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(p.is_unusable(i));
        EXPECT_FALSE(p.is_open(i));
        EXPECT_FALSE(p.is_fixed(i));
        EXPECT_FALSE(p.is_selected(i));
        EXPECT_FALSE(p.is_redraw_needed(i));
        EXPECT_EQ(p.i_colors[i], color(0, 0, 0));
    }
}

TEST(palette, state_setters_keep_selection_and_redraw_bits)
{
    palette p;
    p.set_fixed(3);
    p.set_open(3);
    EXPECT_TRUE(p.is_open(3));
    EXPECT_FALSE(p.is_fixed(3));

    p.set_selected(4, true);
    p.set_redraw_needed(4, true);
    p.set_fixed(4);
    EXPECT_TRUE(p.is_fixed(4));
    p.set_unusable(4);
    EXPECT_TRUE(p.is_unusable(4));
    EXPECT_FALSE(p.is_open(4));
    EXPECT_TRUE(p.is_selected(4));
    EXPECT_TRUE(p.is_redraw_needed(4));
    p.set_selected(4, false);
    p.set_redraw_needed(4, false);
    EXPECT_FALSE(p.is_selected(4));
    EXPECT_FALSE(p.is_redraw_needed(4));
}

TEST(palette, fixed_bit_without_usable_bit_reads_as_unusable)
{
    palette p;
    // 0x04 is the fixed bit with no usable bit; every query must then read the entry as unusable.
    poke_flags(p, 9, 0x04);
    EXPECT_TRUE(p.is_unusable(9));
    EXPECT_FALSE(p.is_open(9));
    EXPECT_FALSE(p.is_fixed(9));
}

TEST(palette, assignment_copies_colors_only)
{
    palette a;
    palette b;
    a.set_fixed(5);
    b.set_open(5);
    b.i_colors[5] = color(1, 2, 3);
    b.i_colors[255] = color(9, 9, 9);
    // The marks of a stay as they were (entry 5 remains fixed); only the 256 colors come from b.
    a = b;
    EXPECT_TRUE(a.is_fixed(5));
    EXPECT_EQ(a.i_colors[5], color(1, 2, 3));
    EXPECT_EQ(a.i_colors[255], color(9, 9, 9));
    // Self-assignment must leave the colors unchanged.
    a = a;
    EXPECT_EQ(a.i_colors[5], color(1, 2, 3));
}

TEST(palette, copy_moves_a_range_of_colors)
{
    palette src;
    for (int i = 0; i < 256; ++i)
        src.i_colors[i] = color(static_cast<std::uint8_t>(i), 0, 0);
    palette dest;
    dest.set_fixed(100);
    // Copies 3 colors starting at src entry 10 into dest entries 100 to 102, so dest[100] is red
    // 10 and dest[103] is untouched. The fixed mark on 100 stays.
    dest.copy(src, 3, 10, 100);
    EXPECT_EQ(dest.i_colors[99], color(0, 0, 0));
    EXPECT_EQ(dest.i_colors[100], color(10, 0, 0));
    EXPECT_EQ(dest.i_colors[102], color(12, 0, 0));
    EXPECT_EQ(dest.i_colors[103], color(0, 0, 0));
    EXPECT_TRUE(dest.is_fixed(100));
}

TEST(palette, nearest_color_scans_usable_entries_in_order)
{
    struct Case {
        const char* name;
        void (*setup)(palette&);
        color source;
        int expected;
    };
    // Each case starts from a new palette, which is all black and unusable, so any entry a setup
    // leaves unmarked cannot win.
    const Case cases[] = {
        {"no usable entry gives 0", [](palette&) {}, color(50, 50, 50), 0},
        {"first exact match among usable entries",
         [](palette& p) {
             p.set_open(10);
             p.set_fixed(20);
         },
         color(0, 0, 0), 10},
        {"equal distance keeps the lower index",
         [](palette& p) {
             p.set_open(7);
             p.i_colors[7] = color(10, 0, 0);
             p.set_open(3);
             p.i_colors[3] = color(0, 10, 0);
         },
         color(0, 0, 0), 3},
        {"unusable exact match is skipped",
         [](palette& p) {
             p.i_colors[1] = color(200, 0, 0);
             p.set_open(2);
             p.i_colors[2] = color(190, 0, 0);
         },
         color(200, 0, 0), 2},
        {"farthest possible color still found",
         [](palette& p) {
             p.set_open(255);
             p.i_colors[255] = color(255, 255, 255);
         },
         color(0, 0, 0), 255},
        {"nearest wins over earlier",
         [](palette& p) {
             p.set_open(0);
             p.i_colors[0] = color(0, 0, 0);
             p.set_fixed(200);
             p.i_colors[200] = color(120, 120, 120);
         },
         color(100, 100, 100), 200},
    };
    for (const Case& c : cases) {
        palette p;
        c.setup(p);
        EXPECT_EQ(p.nearest_color(c.source), c.expected) << c.name;
    }
}
