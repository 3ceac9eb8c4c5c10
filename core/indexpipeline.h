#pragma once
// The steps of a color reduction, run in order.
#include "indexingdata.h"

namespace vendrix {

// Reduces p_indexingData's source into its final bitmap under the marks of its palette: counts
// the marks and the colors, chooses the new colors (and refines them when i_refine says so),
// arranges them, fills the palette and indexes every pixel. Returns early, after the step that
// saw it, when the monitor asks to cancel.
void index_reduce(indexingdata& p_indexingData);

}  // namespace vendrix
