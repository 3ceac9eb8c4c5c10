// Tests of the per-color tables.
#include <gtest/gtest.h>

#include <vector>

#include "colorkeys.h"
#include "colortable.h"
#include "vector_kernel_params.h"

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

TEST(colortable, the_fastest_kernel_is_one_the_processor_runs)
{
    EXPECT_TRUE(vendrix::vector_kernel_supported(vendrix::fastest_vector_kernel()));
}

class colortable_kernels : public vendrix_test::vector_kernel_test {};

// Each kernel gives color_key's key for every color, in rows of 24- and 32-bit pixels, of any
// length and at any byte offset.
TEST_P(colortable_kernels, row_keys_are_color_keys_for_every_color)
{
    const vendrix::vector_kernel kernel = GetParam();
    for (const int bytesPerPixel : {3, 4}) {
        // All 2^24 colors in rows of 4099 pixels (not a multiple of any vector), starting one
        // byte into the buffer.
        constexpr int ROW = 4099;
        std::vector<std::uint8_t> pixels(1 + static_cast<std::size_t>(ROW) * bytesPerPixel, 0xA5);
        std::vector<std::uint32_t> keys(ROW);
        for (std::uint32_t first = 0; first < (1u << 24); first += ROW) {
            const int count = static_cast<int>(std::min<std::uint32_t>(ROW, (1u << 24) - first));
            for (int x = 0; x < count; ++x) {
                const std::uint32_t rgb = first + static_cast<std::uint32_t>(x);
                std::uint8_t* const pixel = pixels.data() + 1 + static_cast<std::size_t>(x) * bytesPerPixel;
                pixel[0] = static_cast<std::uint8_t>(rgb >> 16);
                pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
                pixel[2] = static_cast<std::uint8_t>(rgb);
            }
            vendrix::color_keys_of_pixels(kernel, pixels.data() + 1, bytesPerPixel, count, keys.data());
            for (int x = 0; x < count; ++x) {
                const std::uint32_t rgb = first + static_cast<std::uint32_t>(x);
                ASSERT_EQ(keys[static_cast<std::size_t>(x)],
                          vendrix::color_key(color(static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                                   static_cast<std::uint8_t>(rgb >> 16))))
                    << rgb << " at " << bytesPerPixel << " bytes a pixel";
            }
        }
    }
}
VENDRIX_FOR_EVERY_VECTOR_KERNEL(colortable_kernels);
