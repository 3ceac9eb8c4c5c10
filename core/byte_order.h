/*
 * Provides little-endian load and store helpers for 16- and 32-bit values, and declares the header
 * codecs built on them. Each byte is placed by shifting, so results are the same on any host byte
 * order and the pointer needs no alignment. The helpers do no bounds checking: each pointer must
 * have 2 or 4 valid bytes.
 */
#pragma once
// Explicit little-endian reading and writing of the binary file headers.
#include <cstddef>
#include <cstdint>

#include "windows_types.h"

namespace vendrix {

inline std::uint16_t read_le16(const std::uint8_t* p)
{
    // Both bytes are promoted to int before the shift, so p[1] << 8 cannot overflow. For example,
    // bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_le32(const std::uint8_t* p)
{
    // Each byte is widened to uint32 first. Shifting a promoted int left by 24 would overflow
    // whenever the top byte is 0x80 or more.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void write_le16(std::uint8_t* p, std::uint16_t v)
{
    // Each cast keeps only the low 8 bits, so 0x1234 is stored as 0x34 then 0x12.
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void write_le32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

BITMAPFILEHEADER decode_file_header(const std::uint8_t (&p_bytes)[BITMAPFILEHEADER_SIZE]);
void encode_file_header(const BITMAPFILEHEADER& p_header, std::uint8_t (&p_bytes)[BITMAPFILEHEADER_SIZE]);
BITMAPINFOHEADER decode_info_header(const std::uint8_t (&p_bytes)[BITMAPINFOHEADER_SIZE]);
void encode_info_header(const BITMAPINFOHEADER& p_header, std::uint8_t (&p_bytes)[BITMAPINFOHEADER_SIZE]);

}  // namespace vendrix
