// PNG row filters: the vector copies against the plain loop, and unfiltering undoing filtering.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "png_filters.h"

using namespace vendrix;

TEST(png_filters, unfiltering_undoes_filtering_in_every_copy)
{
    std::mt19937 random(7);
    // The byte counts of whole-byte PNG pixels: gray, gray with alpha or 16-bit gray, RGB, RGBA or
    // 16-bit gray with alpha, 16-bit RGB, and 16-bit RGBA.
    for (std::size_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        // An odd 37 pixels leaves leftover pixels after any whole group of pixels is handled.
        const std::size_t length = pixelBytes * 37;
        std::vector<std::uint8_t> row(length), above(length), filtered(length);
        for (int round = 0; round < 20; ++round) {
            for (std::size_t i = 0; i < length; ++i) {
                // Smooth rows and noisy ones: Paeth's three predictors each win somewhere.
                row[i] = static_cast<std::uint8_t>(round % 2 == 0 ? random() : i * 3 + round);
                // The row above is noisy every third round, so within rounds 0 to 3 noisy and
                // smooth rows meet in all four pairings.
                above[i] = static_cast<std::uint8_t>(round % 3 == 0 ? random() : i * 2 + 5 * round);
            }
            // Every filter type from None (0) up to Paeth.
            for (std::uint8_t filter = 0; filter <= png_filter_paeth; ++filter) {
                SCOPED_TRACE(std::to_string(pixelBytes) + " bytes, filter " + std::to_string(filter));
                filter_png_row(filter, row.data(), above.data(), filtered.data(), length, pixelBytes);
                // Unfiltering works in place, so each routine gets its own copy of the filtered
                // bytes.
                std::vector<std::uint8_t> fast = filtered;
                std::vector<std::uint8_t> plain = filtered;
                ASSERT_TRUE(unfilter_png_row(filter, fast.data(), above.data(), length, pixelBytes));
                ASSERT_TRUE(unfilter_png_row_plain(filter, plain.data(), above.data(), length, pixelBytes));
                // Both the plain loop and the faster routine must give back the original row
                // exactly.
                EXPECT_EQ(plain, row);
                EXPECT_EQ(fast, row);
            }
        }
    }
}

namespace {

// Rows of p_length bytes: smooth ones and noisy ones, so that each of Paeth's three predictors
// wins somewhere.
std::vector<std::uint8_t> test_row(std::mt19937& p_random, std::size_t p_length, int p_kind)
{
    std::vector<std::uint8_t> row(p_length);
    // Kind 0 modulo 3 is noise; kind 1 modulo 3 rises by 3 per byte and wraps past 255 (kind 1 at
    // byte 90 gives 271, stored as 15); kind 2 modulo 3 falls by one every two bytes (byte 10
    // gives 195).
    for (std::size_t i = 0; i < p_length; ++i)
        row[i] = static_cast<std::uint8_t>(p_kind % 3 == 0   ? p_random()
                                           : p_kind % 3 == 1 ? i * 3 + p_kind
                                                             : 200 - i / 2);
    return row;
}

}  // namespace

// Every filter, every pixel size and widths that end in odd places, undone as one row and as two
// spans split at each pixel: the same bytes as the plain loop.
TEST(png_filters, spans_undo_what_the_plain_loop_undoes)
{
    std::mt19937 random(11);
    for (std::size_t pixelBytes : {1, 2, 3, 4, 6, 8})
        for (std::size_t width : {1, 2, 3, 5, 8, 17, 33}) {
            const std::size_t length = pixelBytes * width;
            for (int kind = 0; kind < 6; ++kind) {
                // The row above uses the next kind, so the two rows always differ in shape: over
                // kinds 0 to 5, noise sits over a rise, a rise over a fall, a fall over noise, and
                // so on.
                const std::vector<std::uint8_t> above = test_row(random, length, kind + 1);
                // Any bytes are valid filtered data, so the filtered row is built directly instead
                // of being produced by filtering.
                const std::vector<std::uint8_t> filtered = test_row(random, length, kind);
                for (std::uint8_t filter = 0; filter <= png_filter_paeth; ++filter) {
                    SCOPED_TRACE(std::to_string(pixelBytes) + " bytes, width " + std::to_string(width) + ", filter " +
                                 std::to_string(filter));
                    // The plain loop's result is the reference for both the whole-row and the span
                    // routines.
                    std::vector<std::uint8_t> plain = filtered;
                    ASSERT_TRUE(unfilter_png_row_plain(filter, plain.data(), above.data(), length, pixelBytes));
                    std::vector<std::uint8_t> whole = filtered;
                    ASSERT_TRUE(unfilter_png_row(filter, whole.data(), above.data(), length, pixelBytes));
                    EXPECT_EQ(whole, plain);
                    // Split runs from 0 to width inclusive, so one of the two spans is empty at
                    // each end.
                    for (std::size_t split = 0; split <= width; ++split) {
                        std::vector<std::uint8_t> spans = filtered;
                        // A span takes a begin and an end byte offset. The second span must
                        // continue from the bytes the first span has already restored, because
                        // Sub, Average and Paeth read the pixel to the left.
                        ASSERT_TRUE(
                            unfilter_png_span(filter, spans.data(), above.data(), 0, split * pixelBytes, pixelBytes));
                        ASSERT_TRUE(unfilter_png_span(filter, spans.data(), above.data(), split * pixelBytes, length,
                                                      pixelBytes));
                        EXPECT_EQ(spans, plain) << "split at pixel " << split;
                    }
                }
            }
        }
}

// Two Paeth rows at once, whole and split into two spans at each pixel: the plain loop's bytes
// for both rows.
TEST(png_filters, paeth_pairs_undo_what_the_plain_loop_undoes)
{
    std::mt19937 random(13);
    for (std::size_t pixelBytes : {1, 2, 3, 4, 6, 8})
        for (std::size_t width : {1, 2, 3, 5, 8, 17, 33}) {
            const std::size_t length = pixelBytes * width;
            for (int kind = 0; kind < 9; ++kind) {
                SCOPED_TRACE(std::to_string(pixelBytes) + " bytes, width " + std::to_string(width) + ", rows " +
                             std::to_string(kind));
                const std::vector<std::uint8_t> above = test_row(random, length, kind);
                // above uses kind modulo 3 and first uses kind / 3, so the nine kinds pair every
                // shape of the row above with every shape of the first row.
                const std::vector<std::uint8_t> first = test_row(random, length, kind / 3);
                const std::vector<std::uint8_t> second = test_row(random, length, kind + 2);
                std::vector<std::uint8_t> plainFirst = first;
                std::vector<std::uint8_t> plainSecond = second;
                unfilter_png_row_plain(png_filter_paeth, plainFirst.data(), above.data(), length, pixelBytes);
                // The second row's row above is the first row after restoring, as it would be in
                // an image.
                unfilter_png_row_plain(png_filter_paeth, plainSecond.data(), plainFirst.data(), length, pixelBytes);
                for (std::size_t split = 0; split <= width; ++split) {
                    std::vector<std::uint8_t> pairFirst = first;
                    std::vector<std::uint8_t> pairSecond = second;
                    // The pair routine restores both rows in the same call, over the same byte
                    // span of each.
                    unfilter_png_paeth_pair(pairFirst.data(), pairSecond.data(), above.data(), 0, split * pixelBytes,
                                            pixelBytes);
                    unfilter_png_paeth_pair(pairFirst.data(), pairSecond.data(), above.data(), split * pixelBytes,
                                            length, pixelBytes);
                    EXPECT_EQ(pairFirst, plainFirst) << "split at pixel " << split;
                    EXPECT_EQ(pairSecond, plainSecond) << "split at pixel " << split;
                }
            }
        }
}

// Four Paeth rows at once, whole and split into two spans at each pixel (narrow spans leave lanes
// without pixels at both ends): the plain loop's bytes for every row.
TEST(png_filters, paeth_fours_undo_what_the_plain_loop_undoes)
{
    std::mt19937 random(17);
    for (std::size_t pixelBytes : {1, 2, 3, 4, 6, 8})
        for (std::size_t width : {1, 2, 3, 4, 5, 7, 8, 17, 33}) {
            const std::size_t length = pixelBytes * width;
            for (int kind = 0; kind < 9; ++kind) {
                SCOPED_TRACE(std::to_string(pixelBytes) + " bytes, width " + std::to_string(width) + ", rows " +
                             std::to_string(kind));
                const std::vector<std::uint8_t> above = test_row(random, length, kind);
                std::vector<std::vector<std::uint8_t>> filtered, plain;
                for (int k = 0; k < 4; ++k)
                    filtered.push_back(test_row(random, length, kind + k));
                plain = filtered;
                for (int k = 0; k < 4; ++k)
                    unfilter_png_row_plain(png_filter_paeth, plain[k].data(),
                                           k == 0 ? above.data() : plain[k - 1].data(), length, pixelBytes);
                for (std::size_t split = 0; split <= width; ++split) {
                    std::vector<std::vector<std::uint8_t>> four = filtered;
                    // Widths 4 and 7 join the list here, next to the multiples and leftovers of
                    // four rows across.
                    std::uint8_t* const rows[4] = {four[0].data(), four[1].data(), four[2].data(), four[3].data()};
                    unfilter_png_paeth_four(rows, above.data(), 0, split * pixelBytes, pixelBytes);
                    unfilter_png_paeth_four(rows, above.data(), split * pixelBytes, length, pixelBytes);
                    EXPECT_EQ(four, plain) << "split at pixel " << split;
                }
            }
        }
}

TEST(png_filters, filter_types_over_4_are_refused)
{
    std::vector<std::uint8_t> row(12), above(12);
    for (std::size_t pixelBytes : {1, 3, 4}) {
        // Type 5, the first value past Paeth, and type 255 both make the call return false at
        // every pixel size.
        EXPECT_FALSE(unfilter_png_row(5, row.data(), above.data(), row.size(), pixelBytes));
        EXPECT_FALSE(unfilter_png_row(255, row.data(), above.data(), row.size(), pixelBytes));
        // The span form refuses type 5 too, even when its span starts after the first pixel.
        EXPECT_FALSE(unfilter_png_span(5, row.data(), above.data(), pixelBytes, row.size(), pixelBytes));
    }
}

// A smooth gradient is best predicted from the left; a row equal to the one above, from above.
TEST(png_filters, the_filter_with_the_smallest_bytes_is_chosen)
{
    // At 3 bytes per pixel, pixel p of the gradient is 100 + p in every channel, so Sub leaves 100
    // in the first pixel and 1 in every other byte.
    std::vector<std::uint8_t> gradient(30), above(30, 90), scratch(30);
    for (std::size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<std::uint8_t>(100 + i / 3);
    // Over an all-zero row, Up would leave the gradient's own bytes, so Sub has to win. The
    // scratch buffer has the row's length.
    EXPECT_EQ(choose_png_filter(gradient.data(), std::vector<std::uint8_t>(30, 0).data(), 30, 3, scratch.data()),
              png_filter_sub);
    // A row equal to the one above gives all zeros under Up, while Sub still leaves 90 in the
    // first pixel.
    EXPECT_EQ(choose_png_filter(above.data(), above.data(), 30, 3, scratch.data()), png_filter_up);
}
