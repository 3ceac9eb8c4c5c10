#pragma once
// The small set of Windows bitmap types the core speaks in, defined here for every platform.
// Files are never read into these structs directly: byte_order.h does explicit little-endian I/O.
#include <cstddef>
#include <cstdint>

namespace vendrix {

struct BITMAPFILEHEADER {
    std::uint16_t bfType = 0;
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;
};
constexpr std::size_t BITMAPFILEHEADER_SIZE = 14;

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
constexpr std::size_t BITMAPINFOHEADER_SIZE = 40;
static_assert(sizeof(BITMAPINFOHEADER) == BITMAPINFOHEADER_SIZE);

struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr std::uint32_t BI_RGB = 0;

// Header plus color table, laid out as one block (the palette follows the header directly).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Pixel storage of a bitmap: a zero-filled buffer in the bottom-up, 4-byte-padded row layout.
struct dib_section {
    std::uint8_t* i_bits = nullptr;
    std::size_t i_size = 0;
};
using HBITMAP = dib_section*;

// Largest pixel array a bitmap may hold; downstream pixel counts are 32-bit.
constexpr std::uint64_t MAX_PIXEL_ARRAY_BYTES = std::uint64_t(1) << 30;
constexpr std::uint64_t MAX_PIXEL_COUNT = std::uint64_t(1) << 30;

// Allocates zero-filled storage of p_size bytes; null when the size is refused or memory is short.
HBITMAP CreateDIBSection(std::uint64_t p_size, std::uint8_t** p_bits);
void DeleteObject(HBITMAP p_handle);

}  // namespace vendrix
