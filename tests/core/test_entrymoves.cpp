// Tests of rearranging palette entries with the final image's indices following.
#include <gtest/gtest.h>

#include <vector>

#include "entrymoves.h"
#include "tilesetbitmap.h"

using vendrix::color;
using vendrix::palette;
using vendrix::tilesetbitmap;

namespace {

// A 5 x 3 image using entries 0..4 (pixel (x, y) has index (x + y) % 5), colors i * 10 and marks
// open, fixed, unusable in turn; entry 1 selected.
void make_image(tilesetbitmap& p_image)
{
    p_image.create(5, 3, 8);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        // Each entry gets its own color (i, 255 - i, 7), so entry 0 is (0, 255, 7) as the later
        // checks expect, and the rgbquad copy is kept equal to it so a move can be checked in both
        // places.
        p_image.i_palette.i_colors[i] = color(std::uint8_t(i), std::uint8_t(255 - i), 7);
        p_image.rgbquad_palette()[i] = p_image.i_palette.i_colors[i].to_rgbquad();
        // Marks cycle with i % 3 (0 open, 1 fixed, 2 unusable), so entries 0..4 hold every kind of
        // mark at least once.
        if (i % 3 == 0)
            p_image.i_palette.set_open(i);
        else if (i % 3 == 1)
            p_image.i_palette.set_fixed(i);
        else
            p_image.i_palette.set_unusable(i);
    }
    p_image.i_palette.set_selected(1, true);
    // Each row runs x over 0..4, so (x + y) % 5 takes each of the five indices once per row, three
    // times over the three rows; the usage test counts on this.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            p_image.pixel_bytes()[y * p_image.stride() + x] = std::uint8_t((x + y) % 5);
    // Entry 2 is transparent here, so the move test can see whether the transparent index follows
    // its pixels.
    p_image.set_transparent_index(2);
}

// Flattens the image to the colors actually shown, row by row, so a move that remaps both the
// pixel indices and the palette must give the same vector.
std::vector<color> picture(const tilesetbitmap& p_image)
{
    std::vector<color> colors;
    for (int y = 0; y < p_image.height(); ++y)
        for (int x = 0; x < p_image.width(); ++x)
            colors.push_back(p_image.i_palette.i_colors[p_image.index_at(x, y)]);
    return colors;
}

}  // namespace

// A swap maps both ends to each other and leaves every other entry on itself; swapping an entry
// with itself is the same as no moves.
TEST(entrymoves, building_moves)
{
    EXPECT_TRUE(vendrix::moves_nothing(vendrix::no_moves()));
    const vendrix::entry_moves swap = vendrix::swap_moves(3, 200);
    EXPECT_EQ(swap[3], 200);
    EXPECT_EQ(swap[200], 3);
    EXPECT_EQ(swap[4], 4);
    EXPECT_TRUE(vendrix::moves_nothing(vendrix::swap_moves(9, 9)));
    // Entries 30, 10, 20 go to slots 10, 20, 30 in that order.
    const vendrix::entry_moves into = vendrix::moves_into_places({10, 20, 30}, {30, 10, 20});
    EXPECT_EQ(into[30], 10);
    EXPECT_EQ(into[10], 20);
    EXPECT_EQ(into[20], 30);
    EXPECT_EQ(into[11], 11);
}

TEST(entrymoves, entries_take_color_and_mark_along_and_the_picture_stays)
{
    tilesetbitmap image;
    make_image(image);
    const palette before(image.i_palette);
    const std::vector<color> shown = picture(image);
    // 0 -> 4 -> 1 -> 0, 2 <-> 3.
    vendrix::entry_moves moves = vendrix::no_moves();
    moves[0] = 4;
    moves[4] = 1;
    moves[1] = 0;
    moves[2] = 3;
    moves[3] = 2;
    // The move cycle 0 -> 4 -> 1 -> 0 plus the swap 2 <-> 3 is a permutation, so the call is
    // expected to succeed.
    ASSERT_TRUE(vendrix::move_entries(image, moves));

    EXPECT_EQ(picture(image), shown);
    for (int i = 0; i < 5; ++i) {
        const int to = moves[i];
        EXPECT_EQ(image.i_palette.i_colors[to], before.i_colors[i]) << i;
        EXPECT_EQ(image.i_palette.is_open(to), before.is_open(i)) << i;
        EXPECT_EQ(image.i_palette.is_fixed(to), before.is_fixed(i)) << i;
        EXPECT_EQ(image.i_palette.is_unusable(to), before.is_unusable(i)) << i;
        EXPECT_EQ(color(image.rgbquad_palette()[to].rgbRed, image.rgbquad_palette()[to].rgbGreen,
                        image.rgbquad_palette()[to].rgbBlue),
                  before.i_colors[i]);
    }
    // The selection stays at its index; the transparent entry moves with its pixels.
    EXPECT_TRUE(image.i_palette.is_selected(1));
    EXPECT_FALSE(image.i_palette.is_selected(0));
    // The moves send entry 2 to 3, so the transparent index is expected to read 3 afterwards.
    EXPECT_EQ(image.transparent_index(), 3);
    // Entry 5 is not moved, so its color must be what it was.
    EXPECT_EQ(image.i_palette.i_colors[5], before.i_colors[5]);
}

TEST(entrymoves, moves_that_are_not_a_permutation_change_nothing)
{
    tilesetbitmap image;
    make_image(image);
    const std::vector<color> shown = picture(image);
    // Entries 0 and 1 would both land on 1, and 256 is not an entry index; either way nothing may
    // change.
    vendrix::entry_moves twoToOne = vendrix::no_moves();
    twoToOne[0] = 1;
    vendrix::entry_moves outside = vendrix::no_moves();
    outside[0] = 256;
    for (const vendrix::entry_moves& moves : {twoToOne, outside}) {
        EXPECT_FALSE(vendrix::move_entries(image, moves));
        EXPECT_EQ(picture(image), shown);
        EXPECT_EQ(image.index_at(0, 0), 2);
        EXPECT_EQ(image.i_palette.i_colors[0], color(0, 255, 7));
    }
}

TEST(entrymoves, a_palette_without_an_image_moves_alone)
{
    // A default tilesetbitmap has no pixels, so only its palette colors and marks move.
    tilesetbitmap none;
    none.i_palette.i_colors[0] = color(1, 2, 3);
    none.i_palette.set_fixed(0);
    none.i_palette.set_open(9);
    ASSERT_TRUE(vendrix::move_entries(none, vendrix::swap_moves(0, 9)));
    EXPECT_EQ(none.i_palette.i_colors[9], color(1, 2, 3));
    EXPECT_TRUE(none.i_palette.is_fixed(9));
    EXPECT_TRUE(none.i_palette.is_open(0));
}

TEST(entrymoves, usage_counts_the_pixels_of_each_index)
{
    tilesetbitmap image;
    make_image(image);
    const vendrix::entry_usage usage = vendrix::count_entry_usage(image);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(usage[i], 3u) << i;
    EXPECT_EQ(usage[5], 0u);
    // An image with no pixels counts zero for every entry.
    EXPECT_EQ(vendrix::count_entry_usage(tilesetbitmap())[0], 0u);
}
