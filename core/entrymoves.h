#pragma once
// Rearranging the entries of a final image's palette without changing its picture: each entry
// takes its color and mark to its new index, and the pixels' indices follow. Also counts the
// pixels of each entry.
#include <array>
#include <vector>

#include "entryorder.h"
#include "tilesetbitmap.h"

namespace vendrix {

// Where each palette entry goes: entry i moves to index p_moves[i]. A permutation of 0..255.
using entry_moves = std::array<int, palette::NUM_ENTRIES>;

// Every entry stays where it is.
entry_moves no_moves();
// The entries of p_order go, in that order, to the indices p_places (ascending or not, the same
// set of indices as p_order); every other entry stays.
entry_moves moves_into_places(const std::vector<int>& p_places, const std::vector<int>& p_order);
// Entries p_a and p_b change places.
entry_moves swap_moves(int p_a, int p_b);
// True when p_moves leaves every entry where it is.
bool moves_nothing(const entry_moves& p_moves);

// Moves the colors and the open, fixed and unusable marks of p_image's palette by p_moves; the
// selected and redraw flags stay with the indices. When p_image is an 8-bit image, its pixels,
// color table and transparent index follow the entries, so that every pixel keeps its color.
// Returns false, changing nothing, when p_moves is not a permutation of 0..255.
bool move_entries(tilesetbitmap& p_image, const entry_moves& p_moves);

// Pixels of each index in an 8-bit image; all zero for any other image or none.
entry_usage count_entry_usage(const bitmap& p_image);

}  // namespace vendrix
