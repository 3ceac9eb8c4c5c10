// Explicit little-endian reading and writing of binary headers.
#include "byte_order.h"

namespace vendrix {

// Each field is read at its fixed byte offset (2, 4, 2, 2 and 4 bytes wide, ending at byte 13).
// The result therefore does not depend on host endianness or on any padding the compiler adds to
// BITMAPFILEHEADER.
BITMAPFILEHEADER decode_file_header(const std::uint8_t (&b)[BITMAPFILEHEADER_SIZE])
{
    BITMAPFILEHEADER h;
    h.bfType = read_le16(b + 0);
    h.bfSize = read_le32(b + 2);
    h.bfReserved1 = read_le16(b + 6);
    h.bfReserved2 = read_le16(b + 8);
    h.bfOffBits = read_le32(b + 10);
    return h;
}

// This is the inverse of decode_file_header and uses the same offsets and widths, so encoding a
// header and decoding the bytes gives back equal field values.
void encode_file_header(const BITMAPFILEHEADER& h, std::uint8_t (&b)[BITMAPFILEHEADER_SIZE])
{
    write_le16(b + 0, h.bfType);
    write_le32(b + 2, h.bfSize);
    write_le16(b + 6, h.bfReserved1);
    write_le16(b + 8, h.bfReserved2);
    write_le32(b + 10, h.bfOffBits);
}

// The signed fields are read as unsigned 32-bit values and then cast. For example, bytes FF FF FF
// FF at offset 8 give a biHeight of -1 on two's-complement targets. The fields span bytes 0
// through 39.
BITMAPINFOHEADER decode_info_header(const std::uint8_t (&b)[BITMAPINFOHEADER_SIZE])
{
    BITMAPINFOHEADER h;
    h.biSize = read_le32(b + 0);
    h.biWidth = static_cast<std::int32_t>(read_le32(b + 4));
    h.biHeight = static_cast<std::int32_t>(read_le32(b + 8));
    h.biPlanes = read_le16(b + 12);
    h.biBitCount = read_le16(b + 14);
    h.biCompression = read_le32(b + 16);
    h.biSizeImage = read_le32(b + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(read_le32(b + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(read_le32(b + 28));
    h.biClrUsed = read_le32(b + 32);
    h.biClrImportant = read_le32(b + 36);
    return h;
}

// Converting the signed fields to uint32 is modular, so a biHeight of -1 is written as FF FF FF
// FF. This matches what decode_info_header reads back.
void encode_info_header(const BITMAPINFOHEADER& h, std::uint8_t (&b)[BITMAPINFOHEADER_SIZE])
{
    write_le32(b + 0, h.biSize);
    write_le32(b + 4, static_cast<std::uint32_t>(h.biWidth));
    write_le32(b + 8, static_cast<std::uint32_t>(h.biHeight));
    write_le16(b + 12, h.biPlanes);
    write_le16(b + 14, h.biBitCount);
    write_le32(b + 16, h.biCompression);
    write_le32(b + 20, h.biSizeImage);
    write_le32(b + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    write_le32(b + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    write_le32(b + 32, h.biClrUsed);
    write_le32(b + 36, h.biClrImportant);
}

}  // namespace vendrix
