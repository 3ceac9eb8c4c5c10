#pragma once
// Walks the pixels of a source image in pixel-memory order (memory row 0, the bottom image row,
// first; each row from x = 0) and hands each pixel's color to a visitor. The reduction's two pixel
// loops both read their source this way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "colorkeys.h"
#include "colortable.h"

namespace vendrix {

// Calls p_visit(memoryRow, x, red, green, blue) for the pixels p_firstX up to (not including)
// p_endX of memory row p_row of p_source, which has 8, 16, 24 or 32 bits per pixel. Stops and
// returns false as soon as p_visit does.
template <typename Visit>
bool visit_source_row_part(const bitmap& p_source, int p_row, int p_firstX, int p_endX, Visit&& p_visit)
{
    const std::uint8_t* const row = p_source.pixel_bytes() + static_cast<std::size_t>(p_row) * p_source.stride();
    switch (p_source.bits_per_pixel()) {
    case 8: {
        const RGBQUAD* const table = p_source.rgbquad_palette();
        for (int x = p_firstX; x < p_endX; ++x) {
            const RGBQUAD& quad = table[row[x]];
            if (!p_visit(p_row, x, quad.rgbRed, quad.rgbGreen, quad.rgbBlue))
                return false;
        }
        break;
    }
    case 16:
        for (int x = p_firstX; x < p_endX; ++x) {
            const unsigned word = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
            if (!p_visit(p_row, x, std::uint8_t(((word >> 10) & 31) << 3), std::uint8_t(((word >> 5) & 31) << 3),
                         std::uint8_t((word & 31) << 3)))
                return false;
        }
        break;
    case 24: {
        const std::uint8_t* in = row + 3 * static_cast<std::size_t>(p_firstX);
        for (int x = p_firstX; x < p_endX; ++x, in += 3) {
            if (!p_visit(p_row, x, in[2], in[1], in[0]))
                return false;
        }
        break;
    }
    case 32: {
        const std::uint8_t* in = row + 4 * static_cast<std::size_t>(p_firstX);
        for (int x = p_firstX; x < p_endX; ++x, in += 4) {
            if (!p_visit(p_row, x, in[2], in[1], in[0]))
                return false;
        }
        break;
    }
    default: break;
    }
    return true;
}

// Calls p_visit(memoryRow, x, red, green, blue) for every pixel of memory row p_row of p_source,
// which has 8, 16, 24 or 32 bits per pixel. Stops and returns false as soon as p_visit does.
template <typename Visit>
bool visit_source_row(const bitmap& p_source, int p_row, Visit&& p_visit)
{
    return visit_source_row_part(p_source, p_row, 0, p_source.width(), p_visit);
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

// Calls p_visitPiece(memoryRow, firstX, count) for the pixels p_first up to (not including) p_end
// of an image p_width pixels wide, counted in memory order: one piece of a memory row at a time,
// in order. Stops and returns false as soon as p_visitPiece does.
template <typename VisitPiece>
bool for_each_row_piece(int p_width, long long p_first, long long p_end, VisitPiece&& p_visitPiece)
{
    for (long long at = p_first; at < p_end;) {
        const int row = static_cast<int>(at / p_width);
        const int firstX = static_cast<int>(at % p_width);
        const int count = static_cast<int>(std::min<long long>(p_width - firstX, p_end - at));
        if (!p_visitPiece(row, firstX, count))
            return false;
        at += count;
    }
    return true;
}

// Calls p_visitSpan(memoryRow, firstX, keys, count) for the pixels p_first up to (not including)
// p_end of p_source, counted in memory order, one piece of a memory row at a time and in order,
// with the color keys (color_key) of the piece's pixels in keys[0..count): a loop over a run of
// keys can fetch table slots ahead of use. Stops and returns false as soon as p_visitSpan does.
template <typename VisitSpan>
bool visit_source_key_spans(const bitmap& p_source, long long p_first, long long p_end,
                            std::vector<std::uint32_t>& p_keys, VisitSpan&& p_visitSpan)
{
    p_keys.resize(static_cast<std::size_t>(p_source.width()));
    std::uint32_t* const keys = p_keys.data();
    const int bits = p_source.bits_per_pixel();
    return for_each_row_piece(p_source.width(), p_first, p_end, [&](int p_row, int p_firstX, int p_count) {
        if (bits == 24 || bits == 32) {
            const std::uint8_t* const row =
                p_source.pixel_bytes() + static_cast<std::size_t>(p_row) * p_source.stride();
            color_keys_of_pixels(row + static_cast<std::size_t>(p_firstX) * (bits / 8), bits / 8, p_count, keys);
        } else {
            visit_source_row_part(p_source, p_row, p_firstX, p_firstX + p_count,
                                  [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                      keys[p_x - p_firstX] = color_key(p_red, p_green, p_blue);
                                      return true;
                                  });
        }
        return p_visitSpan(p_row, p_firstX, static_cast<const std::uint32_t*>(keys), p_count);
    });
}

}  // namespace vendrix
