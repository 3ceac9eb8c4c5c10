#pragma once
// The reduction steps that take stock of the palette, count the source's colors and choose the
// new colors for the open entries.
#include "indexingdata.h"

namespace vendrix {

// Counts the open and fixed entries and collects the fixed entries' colors in entry order.
void index_count_marked_colors(indexingdata& p_indexingData);
// Counts the distinct colors of the source and their pixel counts. Stops early on cancel.
void index_count_all_colors(indexingdata& p_indexingData);
// Chooses one new color per open entry from the distinct colors, around the fixed colors.
void index_color_subdivision(indexingdata& p_indexingData);

}  // namespace vendrix
