#pragma once
// Reduction to tile sub-palettes: every tile of the images takes the indices of one sub-palette.
// The tiles' exact colors are packed into the sub-palettes when they fit; otherwise which tiles
// share a sub-palette and the sub-palettes' colors are chosen together (tilegrouping).
#include <string>
#include <vector>

#include "bitmap.h"
#include "palette.h"
#include "progressmonitor.h"
#include "tilesetbitmap.h"

namespace vendrix {

// What is wrong with the tile options (and the transparent local entry, -1 for none), or empty.
std::string tile_options_mistake(const hardware_options& p_options, int p_transparentEntry);
// What is wrong with an image of this size for the tile size, or empty.
std::string tile_size_mistake(int p_width, int p_height, const hardware_options& p_options);

// Reduces every source (8, 16, 24 or 32 bits per pixel, each a whole number of tiles) into the
// result at the same place (made 8 bits per pixel of the source's size) under the marks of
// p_palette, whose colors then are the final ones. p_options.i_transparentEntry, when not -1, is
// the local entry of every sub-palette that the pixels with alpha below 128 take and no other
// pixel does; the results mark it transparent in every sub-palette. The tiles of all sources
// share the sub-palettes. Deterministic. Throws tilesetbitmap::error: colors_would_change when
// strict and the colors do not fit (the message names the tiles), indexing_failed otherwise.
// Returns early when the monitor asks to cancel.
void reduce_tiles(const std::vector<const bitmap*>& p_sources, palette& p_palette, const reduction_options& p_options,
                  const std::vector<bitmap*>& p_results, progressmonitor* p_monitor);

}  // namespace vendrix
