// The byte-level PNG builder of the tests.
#include "png_builder.h"

#include <algorithm>
#include <cstddef>

namespace vendrix_test {

namespace {

// Big-endian, the way PNG stores lengths, CRCs and IHDR fields: 0x01020304 appends 01 02 03 04.
void put_be32(png_bytes& p_out, std::uint32_t p_value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        p_out.push_back(static_cast<std::uint8_t>(p_value >> shift));
}

}  // namespace

// The CRC-32 that PNG chunks carry, worked bit by bit with the reflected polynomial instead of a
// table. It starts from all ones and inverts the result.
std::uint32_t png_crc(const std::uint8_t* p_data, std::size_t p_size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < p_size; ++i) {
        crc ^= p_data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Wraps the data in a zlib stream of stored, uncompressed blocks. Each block holds at most 65535
// bytes because its length field is 16 bits. Empty input still gets one final empty block from the
// do-while.
png_bytes zlib_stored(const png_bytes& p_data)
{
    png_bytes out = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t length = std::min<std::size_t>(p_data.size() - pos, 65535);
        const bool last = pos + length == p_data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        // A stored block must carry the one's complement of its length after the length itself.
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), p_data.begin() + static_cast<std::ptrdiff_t>(pos),
                   p_data.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    } while (pos < p_data.size());
    // Adler-32 of the uncompressed data, appended big-endian as the stream's trailer.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : p_data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(out, (b << 16) | a);
    return out;
}

png_bytes png_chunk(const std::string& p_type, const png_bytes& p_data, std::uint32_t p_crcDelta)
{
    png_bytes out;
    put_be32(out, static_cast<std::uint32_t>(p_data.size()));
    png_bytes typed(p_type.begin(), p_type.end());
    typed.insert(typed.end(), p_data.begin(), p_data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    // The CRC covers the type and data but not the length. p_crcDelta lets a test corrupt it on
    // purpose; 0 keeps it valid.
    put_be32(out, png_crc(typed.data(), typed.size()) + p_crcDelta);
    return out;
}

png_bytes png_ihdr(std::uint32_t p_width, std::uint32_t p_height, int p_depth, int p_colorType, int p_interlace)
{
    png_bytes data;
    put_be32(data, p_width);
    put_be32(data, p_height);
    data.push_back(static_cast<std::uint8_t>(p_depth));
    data.push_back(static_cast<std::uint8_t>(p_colorType));
    // Compression method and filter method, both 0.
    data.push_back(0);
    data.push_back(0);
    data.push_back(static_cast<std::uint8_t>(p_interlace));
    return data;
}

png_bytes png_signature()
{
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

// The output order is signature, IHDR, the caller's chunks, one IDAT holding all rows, then IEND.
// p_rows must already carry each row's filter byte.
png_bytes png_file(const png_bytes& p_ihdr, const std::vector<png_bytes>& p_chunksBeforeData, const png_bytes& p_rows)
{
    png_bytes out = png_signature();
    const png_bytes header = png_chunk("IHDR", p_ihdr);
    out.insert(out.end(), header.begin(), header.end());
    for (const png_bytes& chunk : p_chunksBeforeData)
        out.insert(out.end(), chunk.begin(), chunk.end());
    const png_bytes data = png_chunk("IDAT", zlib_stored(p_rows));
    out.insert(out.end(), data.begin(), data.end());
    const png_bytes end = png_chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

}  // namespace vendrix_test
