#pragma once
// Indexing without reduction, for a palette imposed on the image: every pixel takes the usable
// entry whose color is exactly its own, and a color that has none is an error.
#include <string>
#include <vector>

#include "bitmap.h"
#include "palette.h"

namespace vendrix {

// A source color that no usable entry holds, and the image position (x, y from the top left) of
// one of its pixels.
struct stray_color {
    color i_color;
    int i_x;
    int i_y;
};

// Up to p_limit distinct colors of p_source (8, 16, 24 or 32 bits per pixel) that are no usable
// entry's color of p_palette (p_transparentEntry excluded, when not -1), or not on the levels of
// p_bitsPerChannel (0: any color), in the order of their first pixel from the top left. Pixels
// with alpha below tilesetbitmap::TRANSPARENT_BELOW are left out when p_transparentEntry is not -1.
std::vector<stray_color> stray_colors(const bitmap& p_source, const palette& p_palette, int p_transparentEntry,
                                      int p_bitsPerChannel, std::size_t p_limit = 10);
// "3 colors are no usable entry's color: #ff0000 at 4,0; ..."
std::string stray_colors_message(const std::vector<stray_color>& p_colors);

// Makes p_result (8 bits per pixel, the source's size) with every pixel at the lowest usable entry
// of its exact color (the transparent ones at p_transparentEntry, when not -1) and the palette's
// colors in its table. Every color must have such an entry (see stray_colors).
void index_exactly(const bitmap& p_source, const palette& p_palette, int p_transparentEntry, bitmap& p_result);

}  // namespace vendrix
