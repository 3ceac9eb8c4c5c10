// PNG row filters: the vector copies against the plain loop, and unfiltering undoing filtering.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "png_filters.h"

using namespace vendrix;

TEST(png_filters, unfiltering_undoes_filtering_in_every_copy)
{
    std::mt19937 random(7);
    for (std::size_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        const std::size_t length = pixelBytes * 37;
        std::vector<std::uint8_t> row(length), above(length), filtered(length);
        for (int round = 0; round < 20; ++round) {
            for (std::size_t i = 0; i < length; ++i) {
                // Smooth rows and noisy ones: Paeth's three predictors each win somewhere.
                row[i] = static_cast<std::uint8_t>(round % 2 == 0 ? random() : i * 3 + round);
                above[i] = static_cast<std::uint8_t>(round % 3 == 0 ? random() : i * 2 + 5 * round);
            }
            for (std::uint8_t filter = 0; filter <= png_filter_paeth; ++filter) {
                SCOPED_TRACE(std::to_string(pixelBytes) + " bytes, filter " + std::to_string(filter));
                filter_png_row(filter, row.data(), above.data(), filtered.data(), length, pixelBytes);
                std::vector<std::uint8_t> fast = filtered;
                std::vector<std::uint8_t> plain = filtered;
                ASSERT_TRUE(unfilter_png_row(filter, fast.data(), above.data(), length, pixelBytes));
                ASSERT_TRUE(unfilter_png_row_plain(filter, plain.data(), above.data(), length, pixelBytes));
                EXPECT_EQ(plain, row);
                EXPECT_EQ(fast, row);
            }
        }
    }
}

TEST(png_filters, filter_types_over_4_are_refused)
{
    std::vector<std::uint8_t> row(12), above(12);
    for (std::size_t pixelBytes : {1, 3, 4}) {
        EXPECT_FALSE(unfilter_png_row(5, row.data(), above.data(), row.size(), pixelBytes));
        EXPECT_FALSE(unfilter_png_row(255, row.data(), above.data(), row.size(), pixelBytes));
    }
}

// A smooth gradient is best predicted from the left; a row equal to the one above, from above.
TEST(png_filters, the_filter_with_the_smallest_bytes_is_chosen)
{
    std::vector<std::uint8_t> gradient(30), above(30, 90), scratch(30);
    for (std::size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<std::uint8_t>(100 + i / 3);
    EXPECT_EQ(choose_png_filter(gradient.data(), std::vector<std::uint8_t>(30, 0).data(), 30, 3, scratch.data()),
              png_filter_sub);
    EXPECT_EQ(choose_png_filter(above.data(), above.data(), 30, 3, scratch.data()), png_filter_up);
}
