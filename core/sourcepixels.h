#pragma once
// Walks the pixels of a source image in pixel-memory order (memory row 0, the bottom image row,
// first; each row from x = 0) and hands each pixel's color to a visitor. The reduction's two pixel
// loops both read their source this way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap.h"

namespace vendrix {

// Calls p_visit(memoryRow, x, red, green, blue) for every pixel of memory row p_row of p_source,
// which has 8, 16, 24 or 32 bits per pixel. Stops and returns false as soon as p_visit does.
template <typename Visit>
bool visit_source_row(const bitmap& p_source, int p_row, Visit&& p_visit)
{
    const int width = p_source.width();
    const std::uint8_t* in = p_source.pixel_bytes() + static_cast<std::size_t>(p_row) * p_source.stride();
    switch (p_source.bits_per_pixel()) {
    case 8: {
        const RGBQUAD* const table = p_source.rgbquad_palette();
        for (int x = 0; x < width; ++x) {
            const RGBQUAD& quad = table[in[x]];
            if (!p_visit(p_row, x, quad.rgbRed, quad.rgbGreen, quad.rgbBlue))
                return false;
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x) {
            const unsigned word = unsigned(in[2 * x]) | (unsigned(in[2 * x + 1]) << 8);
            if (!p_visit(p_row, x, std::uint8_t(((word >> 10) & 31) << 3), std::uint8_t(((word >> 5) & 31) << 3),
                         std::uint8_t((word & 31) << 3)))
                return false;
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, in += 3) {
            if (!p_visit(p_row, x, in[2], in[1], in[0]))
                return false;
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x, in += 4) {
            if (!p_visit(p_row, x, in[2], in[1], in[0]))
                return false;
        }
        break;
    default: break;
    }
    return true;
}

// Calls p_visit(memoryRow, x, red, green, blue) for every pixel of p_source, which has 8, 16, 24 or
// 32 bits per pixel. Stops and returns false as soon as p_visit returns false.
template <typename Visit>
bool visit_source_pixels(const bitmap& p_source, Visit&& p_visit)
{
    for (int row = 0; row < p_source.height(); ++row) {
        if (!visit_source_row(p_source, row, p_visit))
            return false;
    }
    return true;
}

// Calls p_visitRow(memoryRow, keys) for every memory row of p_source, in order, with the table
// keys (p_keyOf(red, green, blue)) of the row's pixels in p_keys: a loop over a whole row of keys
// can fetch table slots ahead of use. Stops and returns false as soon as p_visitRow does.
template <typename KeyOf, typename VisitRow>
bool visit_source_key_rows(const bitmap& p_source, std::vector<std::uint32_t>& p_keys, KeyOf&& p_keyOf,
                           VisitRow&& p_visitRow)
{
    p_keys.resize(static_cast<std::size_t>(p_source.width()));
    std::uint32_t* const keys = p_keys.data();
    for (int row = 0; row < p_source.height(); ++row) {
        visit_source_row(p_source, row,
                         [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                             keys[p_x] = p_keyOf(p_red, p_green, p_blue);
                             return true;
                         });
        if (!p_visitRow(row, static_cast<const std::uint32_t*>(keys)))
            return false;
    }
    return true;
}

}  // namespace vendrix
