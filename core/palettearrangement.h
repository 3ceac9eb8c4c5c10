#pragma once
// Places the new colors of a reduction into the palette's open entries: duplicate padding colors
// at the end, the rest in hue bands, each band from dark to bright.
#include "color.h"
#include "indexingdata.h"

namespace vendrix {

// Sort record of one new color; integer hue in degrees, saturation and value scaled to 255.
struct hsvi {
    hsvi(const color& p_rgb, int p_index);
    // Compares brightness only, so a priority queue yields the brightest first.
    bool operator<(const hsvi& p_rhs) const { return i_value < p_rhs.i_value; }

    int i_hue;
    int i_saturation;
    int i_value;
    int i_index;
};

// Hue band of a hue in degrees: 32 bands over 0..359.
inline int hue_bucket(int p_hue)
{
    return p_hue * 32 / 361;
}

// Counts the new colors that repeat the last one (the subdivision's padding).
void index_count_unused_colors(indexingdata& p_indexingData);
// Orders the new colors other than the unused ones by hue band, brightest first within a band.
void index_arrange_colors(indexingdata& p_indexingData);
// Writes the new colors into the open entries of the palette.
void index_fill_palette(indexingdata& p_indexingData);

}  // namespace vendrix
