// Tests of the per-color tables.
#include <gtest/gtest.h>

#include "colortable.h"

using vendrix::color;

TEST(colortable, keys_are_a_bijection_over_all_colors)
{
    for (std::uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
        const color c(static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb >> 16));
        const std::uint32_t key = vendrix::color_key(c);
        ASSERT_LT(key, 1u << 24);
        ASSERT_EQ(vendrix::key_color(key), c) << rgb;
    }
}

TEST(colortable, neighbouring_colors_share_nearby_slots)
{
    // Interleaved bits: a change in the lowest bit of any channel moves the key by at most 4.
    EXPECT_EQ(vendrix::color_key(color(0, 0, 0)), 0u);
    EXPECT_EQ(vendrix::color_key(color(1, 0, 0)), 1u);
    EXPECT_EQ(vendrix::color_key(color(0, 1, 0)), 2u);
    EXPECT_EQ(vendrix::color_key(color(0, 0, 1)), 4u);
    EXPECT_EQ(vendrix::color_key(color(255, 255, 255)), (1u << 24) - 1);
}
