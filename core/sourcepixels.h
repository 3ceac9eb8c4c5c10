#pragma once
// Walks the pixels of a source image in pixel-memory order (memory row 0, the bottom image row,
// first; each row from x = 0) and hands each pixel's color to a visitor. The reduction's two pixel
// loops both read their source this way.
#include <cstddef>
#include <cstdint>

#include "bitmap.h"

namespace vendrix {

// Calls p_visit(memoryRow, x, red, green, blue) for every pixel of p_source, which has 8, 16, 24 or
// 32 bits per pixel. Stops and returns false as soon as p_visit returns false.
template <typename Visit>
bool visit_source_pixels(const bitmap& p_source, Visit&& p_visit)
{
    const int width = p_source.width();
    const int height = p_source.height();
    const std::size_t stride = static_cast<std::size_t>(p_source.stride());
    const std::uint8_t* const pixels = p_source.pixel_bytes();
    switch (p_source.bits_per_pixel()) {
    case 8: {
        const RGBQUAD* const table = p_source.rgbquad_palette();
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * stride;
            for (int x = 0; x < width; ++x) {
                const RGBQUAD& quad = table[in[x]];
                if (!p_visit(row, x, quad.rgbRed, quad.rgbGreen, quad.rgbBlue))
                    return false;
            }
        }
        break;
    }
    case 16:
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * stride;
            for (int x = 0; x < width; ++x) {
                const unsigned word = unsigned(in[2 * x]) | (unsigned(in[2 * x + 1]) << 8);
                if (!p_visit(row, x, std::uint8_t(((word >> 10) & 31) << 3), std::uint8_t(((word >> 5) & 31) << 3),
                             std::uint8_t((word & 31) << 3)))
                    return false;
            }
        }
        break;
    case 24:
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * stride;
            for (int x = 0; x < width; ++x, in += 3) {
                if (!p_visit(row, x, in[2], in[1], in[0]))
                    return false;
            }
        }
        break;
    case 32:
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* in = pixels + static_cast<std::size_t>(row) * stride;
            for (int x = 0; x < width; ++x, in += 4) {
                if (!p_visit(row, x, in[2], in[1], in[0]))
                    return false;
            }
        }
        break;
    default:
        break;
    }
    return true;
}

}  // namespace vendrix
