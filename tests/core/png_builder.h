#pragma once
// Builds PNG files byte by byte for the tests, so that every chunk, checksum and compressed byte
// is under the test's control (the image data is stored uncompressed inside a valid zlib stream).
#include <cstdint>
#include <string>
#include <vector>

namespace vendrix_test {

using png_bytes = std::vector<std::uint8_t>;

// CRC-32 as PNG chunks use it.
std::uint32_t png_crc(const std::uint8_t* p_data, std::size_t p_size);

// A zlib stream holding p_data in stored (uncompressed) blocks.
png_bytes zlib_stored(const png_bytes& p_data);

// One chunk: length, type, data and CRC (p_crcDelta is added to the right CRC).
png_bytes png_chunk(const std::string& p_type, const png_bytes& p_data, std::uint32_t p_crcDelta = 0);

// The IHDR data for the given fields.
png_bytes png_ihdr(std::uint32_t p_width, std::uint32_t p_height, int p_depth, int p_colorType, int p_interlace = 0);

// The 8-byte signature.
png_bytes png_signature();

// A whole file: signature, IHDR, the chunks between, IDAT with p_rows (each row already starts
// with its filter byte) stored in a zlib stream, IEND.
png_bytes png_file(const png_bytes& p_ihdr, const std::vector<png_bytes>& p_chunksBeforeData, const png_bytes& p_rows);

}  // namespace vendrix_test
