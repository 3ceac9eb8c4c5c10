#pragma once
// The reduction steps that prepare the 8-bit result and map every source pixel into it.
#include "indexingdata.h"

namespace vendrix {

// Keeps the result when it is already 8-bit at the source's size, else creates it anew; then sets
// its color table from the palette. Throws tilesetbitmap::error when the image cannot be created.
void index_create_final_bitmap(indexingdata& p_indexingData);
// Writes the nearest usable palette entry of every source pixel. Stops early on cancel.
void index_index_each_pixel(indexingdata& p_indexingData);

}  // namespace vendrix
