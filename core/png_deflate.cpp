// The zlib stream of a PNG's image data: libdeflate compresses, in two pieces on two threads for
// large images, joined into one stream; the rows of the second piece can be made while the first
// is compressed.
//
// libdeflate ends each stream it writes with a final block. To join two, the first piece is walked
// block by block (zlib's inflate stops at each block's end) to find where its last block starts;
// that block's final bit is cleared and an empty stored block (three zero bits, the padding to a
// byte and 00 00 FF FF) brings the second piece to a byte boundary, as a zlib sync flush would.
#include "png_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "sidethread.h"

namespace vendrix {

namespace {

struct compressor_free {
    void operator()(libdeflate_compressor* p_compressor) const { libdeflate_free_compressor(p_compressor); }
};
using compressor_ptr = std::unique_ptr<libdeflate_compressor, compressor_free>;

// p_data as a raw deflate stream, after p_before bytes left for the caller and with p_after bytes
// of room behind it; a part of size 0 when the compressor could not be made.
zlib_part raw_deflate(const std::uint8_t* p_data, std::size_t p_size, int p_level, std::size_t p_before,
                      std::size_t p_after)
{
    const compressor_ptr compressor(libdeflate_alloc_compressor(p_level));
    if (!compressor)
        return {};
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), p_size);
    zlib_part part{bigarray<std::uint8_t>(p_before + bound + p_after), 0};
    const std::size_t length =
        libdeflate_deflate_compress(compressor.get(), p_data, p_size, part.bytes.get() + p_before, bound);
    part.size = length == 0 ? 0 : p_before + length;
    return part;
}

// The second byte of the zlib header: the level class libdeflate names for p_level, with the check
// bits that make the first two bytes a multiple of 31.
std::uint8_t zlib_flags(int p_level)
{
    return p_level < 2 ? 0x01 : p_level < 6 ? 0x5E : p_level == 6 ? 0x9C : 0xDA;
}

}  // namespace

bool deflate_last_block(const std::uint8_t* p_stream, std::size_t p_size, std::uint64_t& p_lastBlockBit,
                        std::uint64_t& p_endBit)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK)
        return false;
    inflater.next_in = const_cast<Bytef*>(p_stream);
    // A piece of image data stays far below 4 GiB: the caller splits larger data.
    inflater.avail_in = static_cast<uInt>(std::min<std::size_t>(p_size, UINT32_MAX));
    std::vector<Bytef> scratch(std::size_t(1) << 16);
    std::uint64_t blockStart = 0;
    bool found = false;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int code = inflate(&inflater, Z_BLOCK);
        if (code != Z_OK)
            break;
        // After an end-of-block code fewer than 8 bits of the last byte taken are still unread.
        if ((inflater.data_type & 128) != 0) {
            const std::uint64_t at = std::uint64_t(inflater.total_in) * 8 - (inflater.data_type & 7);
            if ((inflater.data_type & 64) != 0) {
                p_lastBlockBit = blockStart;
                p_endBit = at;
                found = true;
                break;
            }
            blockStart = at;
        } else if (inflater.avail_in == 0 && inflater.avail_out != 0) {
            break;  // the stream ends inside a block
        }
    }
    inflateEnd(&inflater);
    return found && (p_endBit + 7) / 8 == p_size;
}

namespace {

// zlib_stream for data that p_make writes, p_rowBytes at a time (see zlib_stream_of_rows); p_made
// is the data's writable address when p_make writes it, null when the data is all there.
std::vector<zlib_part> stream_of(const std::uint8_t* p_data, std::uint8_t* p_made, std::size_t p_size,
                                 std::size_t p_rowBytes, int p_level,
                                 const std::function<void(std::size_t, std::size_t)>& p_make)
{
    const int level = std::clamp(p_level, 0, 9);
    const std::size_t rows = p_rowBytes == 0 ? 0 : p_size / p_rowBytes;
    // The first part starts with the zlib header, the last ends with the Adler-32 of the data.
    std::vector<zlib_part> parts;
    std::uint32_t adler = 1;
    if (p_size < ZLIB_TWO_PIECES_FROM || level == 0 || p_size > UINT32_MAX) {
        p_make(0, rows);
        parts.push_back(raw_deflate(p_data, p_size, level, 2, 4));
        adler = libdeflate_adler32(1, p_data, p_size);
    } else {
        // The first piece is the smaller one: walking its blocks afterwards takes a little time.
        // Room behind it for the empty stored block: a byte of its header bits and 00 00 FF FF.
        const std::size_t firstSize = p_size / 100 * 46;
        const std::size_t firstRows = std::min(rows, (firstSize + p_rowBytes - 1) / p_rowBytes);
        {
            // The memory of the second piece's rows is made resident meanwhile.
            const std::size_t ready = firstRows * p_rowBytes;
            std::optional<sidethread> residence;
            if (p_made != nullptr && p_size - ready >= BIG_BLOCK_MIN)
                residence.emplace([&] { populate(p_made + ready, p_size - ready); });
            p_make(0, firstRows);
        }
        zlib_part first;
        bool joinable = false;
        std::uint64_t lastBlockBit = 0;
        std::uint64_t endBit = 0;
        std::uint32_t firstAdler = 1;
        sidethread side([&] {
            first = raw_deflate(p_data, firstSize, level, 2, 5);
            joinable =
                first.size != 0 && deflate_last_block(first.bytes.get() + 2, first.size - 2, lastBlockBit, endBit);
            firstAdler = libdeflate_adler32(1, p_data, firstSize);
        });
        p_make(firstRows, rows);
        zlib_part second = raw_deflate(p_data + firstSize, p_size - firstSize, level, 0, 4);
        const std::uint32_t secondAdler = libdeflate_adler32(1, p_data + firstSize, p_size - firstSize);
        side.join();
        if (!joinable || second.size == 0)
            return {};
        adler = static_cast<std::uint32_t>(
            adler32_combine(firstAdler, secondAdler, static_cast<z_off_t>(p_size - firstSize)));
        std::uint8_t* const piece = first.bytes.get() + 2;
        piece[lastBlockBit / 8] &= static_cast<std::uint8_t>(~(1u << (lastBlockBit % 8)));
        if (endBit % 8 != 0)
            piece[endBit / 8] &= static_cast<std::uint8_t>((1u << (endBit % 8)) - 1);
        // The stored block's three header bits, then zero bits up to the byte boundary: a byte of
        // their own when the last byte has fewer than three bits left.
        std::size_t size = 2 + (endBit + 7) / 8;
        if ((endBit + 3 + 7) / 8 > (endBit + 7) / 8)
            first.bytes[size++] = 0;
        for (const std::uint8_t byte : {0x00, 0x00, 0xFF, 0xFF})
            first.bytes[size++] = byte;
        first.size = size;
        parts.push_back(std::move(first));
        parts.push_back(std::move(second));
    }
    if (parts.front().size == 0 || parts.back().size == 0)
        return {};
    parts.front().bytes[0] = 0x78;
    parts.front().bytes[1] = zlib_flags(level);
    zlib_part& last = parts.back();
    for (int shift = 24; shift >= 0; shift -= 8)
        last.bytes[last.size++] = static_cast<std::uint8_t>(adler >> shift);
    return parts;
}

}  // namespace

std::vector<zlib_part> zlib_stream(const std::uint8_t* p_data, std::size_t p_size, int p_level)
{
    return stream_of(p_data, nullptr, p_size, 1, p_level, [](std::size_t, std::size_t) {});
}

std::vector<zlib_part> zlib_stream_of_rows(std::uint8_t* p_data, std::size_t p_rows, std::size_t p_rowBytes,
                                           int p_level, const std::function<void(std::size_t, std::size_t)>& p_make)
{
    return stream_of(p_data, p_data, p_rows * p_rowBytes, p_rowBytes, p_level, p_make);
}

}  // namespace vendrix
