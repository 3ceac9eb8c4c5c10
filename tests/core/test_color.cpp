// Tests of colors and their conversions.
#include <gtest/gtest.h>

#include "color.h"
#include "itos.h"

using vendrix::color;
using vendrix::color3f;

TEST(itos, decimal_and_hex_text)
{
    EXPECT_EQ(vendrix::itos(0), "0");
    EXPECT_EQ(vendrix::itos(-42), "-42");
    EXPECT_EQ(vendrix::itos(2147483647), "2147483647");
    EXPECT_EQ(vendrix::itosx(255), "0xff");
    EXPECT_EQ(vendrix::itosx(768), "0x300");
    EXPECT_EQ(vendrix::itosx(0), "0");
    // A negative value is shown as its 32-bit two's-complement pattern, so -1 becomes eight f
    // digits.
    EXPECT_EQ(vendrix::itosx(-1), "0xffffffff");
}

TEST(color, rgbquad_conversion_swaps_to_blue_green_red)
{
    const vendrix::RGBQUAD quad = color(10, 20, 30).to_rgbquad();
    // Reading the quad as raw bytes checks its memory layout: blue, then green, then red, then a
    // zero fourth byte.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&quad);
    EXPECT_EQ(bytes[0], 30);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[3], 0);
    color back;
    // Assigning the quad back must undo the byte swap, so the round trip restores the original
    // color.
    back = quad;
    EXPECT_EQ(back, color(10, 20, 30));
}

TEST(color, difference_wraps_per_channel)
{
    color a(5, 200, 0);
    // Each channel wraps on its own with no borrow: 5-10 gives 251, 200-100 gives 100, and 0-1
    // gives 255.
    a -= color(10, 100, 1);
    EXPECT_EQ(a, color(251, 100, 255));
    EXPECT_EQ(color(1, 2, 3) - color(1, 2, 3), color(0, 0, 0));
}

TEST(color, ordering_treats_blue_as_most_significant)
{
    EXPECT_LT(color(1, 0, 0), color(0, 1, 0));
    EXPECT_LT(color(0, 1, 0), color(0, 0, 1));
    // Blue outweighs the other two channels together, so (255,255,0) still sorts below (0,0,1).
    EXPECT_LT(color(255, 255, 0), color(0, 0, 1));
    EXPECT_LE(color(3, 3, 3), color(3, 3, 3));
    EXPECT_GE(color(3, 3, 3), color(3, 3, 3));
    EXPECT_GT(color(0, 0, 1), color(255, 0, 0));
}

TEST(color, distances)
{
    // Each channel differs by 255, so the squared distance is 3 × 255² = 195075.
    EXPECT_EQ(color(0, 0, 0).dist_sq(color(255, 255, 255)), 195075);
    EXPECT_EQ(vendrix::dist_sq(color(7, 8, 9), color(7, 8, 9)), 0);
    EXPECT_EQ(color(1, 2, 3).dist(color(1, 2, 3)), 0.0);
    EXPECT_DOUBLE_EQ(color(0, 0, 0).dist(color(3, 4, 0)), 5.0);
    EXPECT_EQ(color(0, 0, 0)[0], 0);
    color c(1, 2, 3);
    // Index 2 addresses the blue channel.
    c[2] = 9;
    EXPECT_EQ(c.i_blue, 9);
}

TEST(color3f, mirrors_color_operations)
{
    color3f a(1.0f, 2.0f, 3.0f);
    a -= color3f(0.5f, 0.5f, 0.5f);
    EXPECT_EQ(a, color3f(0.5f, 1.5f, 2.5f));
    // 1 + 4 + 4 = 9, so the distance on the next line is its square root, 3.
    EXPECT_FLOAT_EQ(color3f().dist_sq(color3f(1.0f, 2.0f, 2.0f)), 9.0f);
    EXPECT_DOUBLE_EQ(vendrix::dist(color3f(), color3f(1.0f, 2.0f, 2.0f)), 3.0);
    EXPECT_EQ(a.dist(a), 0.0);
    EXPECT_EQ(a[1], 1.5f);
}
