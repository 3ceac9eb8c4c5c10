#pragma once
// A reduction at a smaller color depth (without tile sub-palettes): the source is reduced with its
// colors on the levels, then the open entries are moved onto the levels without two of them
// collapsing into one color, and every pixel takes its nearest entry again.
#include "bitmap.h"
#include "palette.h"

namespace vendrix {

// p_result holds the reduction of p_snapped (a source whose colors are on the levels of
// p_bitsPerChannel) under p_palette's marks, with p_palette's colors. Moves the open entries onto
// the levels (colordepth's snap_entries, weighed by the source's colors), writes the new colors
// into the result's table and indexes every pixel anew: the nearest usable entry, never the
// result's transparent entry but for the pixels with alpha below 128.
void fit_reduction_to_depth(const bitmap& p_snapped, palette& p_palette, bitmap& p_result, int p_bitsPerChannel);

}  // namespace vendrix
