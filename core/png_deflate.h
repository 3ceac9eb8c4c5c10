#pragma once
// The zlib stream of a PNG's image data, compressed with libdeflate, on two threads for large images.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "bigpages.h"

namespace vendrix {

// Data from this size up is compressed in two pieces at once.
constexpr std::size_t ZLIB_TWO_PIECES_FROM = std::size_t(1) << 20;

// Consecutive bytes of a zlib stream.
struct zlib_part {
    bigarray<std::uint8_t> bytes;
    std::size_t size = 0;
};

// One zlib stream holding p_data at p_level (0 stored, 1 fastest ... 9 smallest; others clamped),
// as one part, or two to be written one after the other. From ZLIB_TWO_PIECES_FROM bytes on, the
// first part of the data and the rest are compressed independently, the first on a second thread,
// and joined into one stream; the bytes do not depend on whether a second thread could be
// started. Empty when the compressor could not be made; throws std::bad_alloc when memory is short.
std::vector<zlib_part> zlib_stream(const std::uint8_t* p_data, std::size_t p_size, int p_level);

// As zlib_stream for p_rows rows of p_rowBytes bytes each that p_make writes into p_data as they
// are needed: p_make(p_first, p_end) writes rows p_first up to p_end, called on this thread in
// the order of the rows. With two pieces the first piece is compressed on the second thread while
// the rows of the second are made; the bytes are zlib_stream's for the same data.
std::vector<zlib_part> zlib_stream_of_rows(std::uint8_t* p_data, std::size_t p_rows, std::size_t p_rowBytes,
                                           int p_level, const std::function<void(std::size_t, std::size_t)>& p_make);

// Where the last block of the raw deflate stream p_stream starts and where the stream ends, in bits
// from its start; false when it is not one complete deflate stream.
bool deflate_last_block(const std::uint8_t* p_stream, std::size_t p_size, std::uint64_t& p_lastBlockBit,
                        std::uint64_t& p_endBit);

}  // namespace vendrix
