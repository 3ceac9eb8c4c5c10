// Tests of the zero-filled blocks behind the pixel buffers and the per-color tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "bigpages.h"
#include "bitmap.h"

using vendrix::allocate_zeroed;
using vendrix::BIG_BLOCK_MIN;
using vendrix::block_use;
using vendrix::discard_tail;
using vendrix::free_zeroed;

namespace {

bool all_zero(const std::uint8_t* p_bytes, std::size_t p_size)
{
    for (std::size_t k = 0; k < p_size; ++k)
        if (p_bytes[k] != 0)
            return false;
    return true;
}

}  // namespace

// Small blocks come from the heap, big ones from the system: both arrive zeroed and writable to
// their last byte, at sizes on and off the page boundaries.
TEST(bigpages, blocks_of_every_size_arrive_zeroed_and_writable)
{
    for (block_use use : {block_use::dense, block_use::sparse})
        for (std::size_t size : {std::size_t(1), std::size_t(4095), BIG_BLOCK_MIN - 1, BIG_BLOCK_MIN, BIG_BLOCK_MIN + 1,
                                 (std::size_t(9) << 20) + 123}) {
            SCOPED_TRACE(size);
            auto* block = static_cast<std::uint8_t*>(allocate_zeroed(size, use));
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(all_zero(block, size));
            std::memset(block, 0xA5, size);
            EXPECT_EQ(block[size - 1], 0xA5);
            free_zeroed(block, size);
        }
}

// Discarding a big block's tail keeps the bytes before it and leaves the tail zero and usable;
// on a small block it changes nothing.
TEST(bigpages, a_discarded_tail_reads_as_zero_and_the_head_stays)
{
    for (block_use use : {block_use::dense, block_use::sparse})
        for (std::size_t size : {BIG_BLOCK_MIN + 100, std::size_t(1000)}) {
            SCOPED_TRACE(size);
            const std::size_t keep = size / 4 + 3;
            auto* block = static_cast<std::uint8_t*>(allocate_zeroed(size, use));
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x5A, size);
            discard_tail(block, size, keep);
            for (std::size_t k = 0; k < keep; ++k)
                ASSERT_EQ(block[k], 0x5A) << k;
            const bool big = size >= BIG_BLOCK_MIN;
            // Whole pages after the kept bytes are zero again.
            const std::size_t firstDiscarded = (keep + 4095) / 4096 * 4096;
            if (big)
                EXPECT_TRUE(all_zero(block + firstDiscarded, size - firstDiscarded));
            else
                EXPECT_EQ(block[size - 1], 0x5A);
            block[size - 1] = 7;
            EXPECT_EQ(block[size - 1], 7);
            free_zeroed(block, size);
        }
}

// A bitmap of more than the big-block size gets zeroed pixels, and its copy is equal.
TEST(bigpages, a_large_bitmap_starts_black_and_copies_exactly)
{
    vendrix::bitmap image;
    image.create(1500, 1000, 24);
    const std::size_t bytes = static_cast<std::size_t>(image.stride()) * 1000;
    ASSERT_GE(bytes, BIG_BLOCK_MIN);
    EXPECT_TRUE(all_zero(image.pixel_bytes(), bytes));
    for (std::size_t k = 0; k < bytes; ++k)
        image.pixel_bytes()[k] = static_cast<std::uint8_t>(k * 7);
    vendrix::bitmap copy(image);
    EXPECT_EQ(0, std::memcmp(copy.pixel_bytes(), image.pixel_bytes(), bytes));
}

// Making a block resident changes none of its bytes: those written before stay, the rest read
// zero, at every size, and at a start inside a block.
TEST(bigpages, populating_a_block_keeps_its_bytes)
{
    for (std::size_t size : {std::size_t(100), BIG_BLOCK_MIN, (std::size_t(9) << 20) + 123}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<std::uint8_t*>(allocate_zeroed(size, block_use::dense));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, size / 3);
        vendrix::populate(block, size);
        vendrix::populate(block + 5000, size - 5000);
        for (std::size_t k = 0; k < size; k += 997)
            ASSERT_EQ(block[k], k < size / 3 ? 0x5A : 0) << k;
        EXPECT_EQ(block[size - 1], 0);
        free_zeroed(block, size);
    }
}
