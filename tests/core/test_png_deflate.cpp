// The zlib stream of PNG image data: one piece for small data, two joined pieces from 1 MiB on,
// each inflating to the data at every level.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "png_deflate.h"

using namespace vendrix;

namespace {

// Lays the parts' bytes end to end in their order, which is how the pieces are meant to form one
// zlib stream; a part of size 0 adds nothing.
std::vector<std::uint8_t> joined(const std::vector<zlib_part>& p_parts)
{
    std::vector<std::uint8_t> out;
    for (const zlib_part& part : p_parts)
        out.insert(out.end(), part.bytes.get(), part.bytes.get() + part.size);
    return out;
}

}  // namespace

TEST(png_deflate, every_stream_inflates_to_its_data_with_zlib)
{
    std::mt19937 random(3);
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> inputs;
    // Random bytes 12345 past the two-piece threshold: barely compressible data that still gets
    // split.
    std::vector<std::uint8_t> noise(ZLIB_TWO_PIECES_FROM + 12345);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    inputs.emplace_back("noise", noise);
    // Zeros at one and a half times the threshold: very compressible data well past the split
    // point.
    inputs.emplace_back("zeros", std::vector<std::uint8_t>(ZLIB_TWO_PIECES_FROM * 3 / 2, 0));
    std::vector<std::uint8_t> runs(ZLIB_TWO_PIECES_FROM + 777);
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i] = static_cast<std::uint8_t>((i / 61) * 7 + (random() % 4 == 0 ? random() % 3 : 0));
    inputs.emplace_back("runs", runs);
    // The first 1000 noise bytes stay below the threshold, so every level gives one part.
    inputs.emplace_back("small", std::vector<std::uint8_t>(noise.begin(), noise.begin() + 1000));
    // An empty input must still give a stream that inflates to nothing.
    inputs.emplace_back("empty", std::vector<std::uint8_t>());
    for (const auto& [name, data] : inputs)
        for (int level : {0, 1, 6, 9}) {
            SCOPED_TRACE(std::string(name) + " at level " + std::to_string(level));
            const std::vector<zlib_part> parts = zlib_stream(data.data(), data.size(), level);
            // Two parts only when the data reaches the threshold and the level is above 0. For
            // example, noise gives one part at level 0 and two at levels 1, 6 and 9, while small
            // gives one part at every level.
            EXPECT_EQ(parts.size(), data.size() >= ZLIB_TWO_PIECES_FROM && level > 0 ? 2u : 1u);
            const std::vector<std::uint8_t> stream = joined(parts);
            // zlib checks the header, every block and the Adler-32.
            std::vector<std::uint8_t> back(data.size() + 1);
            // The spare byte keeps the buffer nonempty when the input is empty; uncompress reads
            // this as the capacity and writes back the inflated length.
            uLongf backLength = back.size();
            ASSERT_EQ(uncompress(back.data(), &backLength, stream.data(), stream.size()), Z_OK);
            // Trimming to the inflated length makes the comparison check the length as well as the
            // bytes.
            back.resize(backLength);
            EXPECT_TRUE(back == data);
        }
}

TEST(png_deflate, the_last_block_of_a_stream_of_several_blocks_is_found)
{
    std::mt19937 random(5);
    // The first half draws each byte from five values and the second half is random, so the two
    // halves differ in statistics and the compressor is pushed to emit more than one block.
    std::vector<std::uint8_t> data(600000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i < 300000 ? random() % 5 : random());
    // libdeflate_deflate_compress writes raw DEFLATE with no zlib header or Adler-32, so the
    // stream starts with the first block header.
    libdeflate_compressor* const compressor = libdeflate_alloc_compressor(6);
    std::vector<std::uint8_t> stream(libdeflate_deflate_compress_bound(compressor, data.size()));
    // The compressor returns the bytes it wrote; the vector is cut to that size.
    stream.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), stream.data(), stream.size()));
    libdeflate_free_compressor(compressor);

    // Both outputs are bit offsets into the stream, as the byte arithmetic below shows.
    std::uint64_t lastBlock = 0;
    std::uint64_t end = 0;
    ASSERT_TRUE(deflate_last_block(stream.data(), stream.size(), lastBlock, end));
    // A last-block offset above 0 means the final block is not the first one.
    EXPECT_GT(lastBlock, 0u);
    EXPECT_LT(lastBlock, end);
    // end is the bit just past the final block; rounded up to whole bytes it must be the stream
    // length exactly.
    EXPECT_EQ((end + 7) / 8, stream.size());
    // The final bit of the last block is set, and is the only block header with it set.
    EXPECT_EQ((stream[lastBlock / 8] >> (lastBlock % 8)) & 1, 1);

    // With half the stream the final block is never reached, so the search fails.
    EXPECT_FALSE(deflate_last_block(stream.data(), stream.size() / 2, lastBlock, end));
    std::vector<std::uint8_t> longer = stream;
    // One byte past the final block also fails: the final block has to end in the last byte.
    longer.push_back(0);
    EXPECT_FALSE(deflate_last_block(longer.data(), longer.size(), lastBlock, end));
    const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // In all-ones bytes the first header reads BFINAL 1 with block type 3, which DEFLATE reserves,
    // so no last block can be found.
    EXPECT_FALSE(deflate_last_block(garbage, sizeof garbage, lastBlock, end));
}
