#pragma once
// Refines the new colors of a reduction: seeds them by splitting the cluster of distinct colors
// with the largest error, then moves each to the mean of the colors nearest to it (Lloyd steps),
// with the fixed entries as anchors that never move and the nearest rule of the indexing.
#include <cstdint>

#include "bigpages.h"
#include "color.h"
#include "colorspace.h"
#include "indexingdata.h"
#include "oklab.h"
#include "palette.h"
#include "progressmonitor.h"

namespace vendrix {

class colorrefinement {
public:
    // What one refinement did, for the log.
    struct outcome {
        int i_seeded = 0;          // colors the splitting placed
        int i_passes = 0;          // Lloyd steps run
        std::int64_t i_error = 0;  // weighted squared error (RGB or Oklab) of the colors kept
        std::int64_t i_subdivisionError = 0;
        bool i_keptSubdivision = false;  // the refined colors were no better
        bool i_cancelled = false;
    };

    // The most Lloyd steps one refinement runs; it stops sooner when the error stops falling.
    static constexpr int MAX_PASSES = 24;
    // From this many distinct colors on, each step assigns the colors in two halves on two
    // threads (the result is the same either way; tests change it to compare the two).
    static inline int s_twoThreadsFrom = 1 << 17;

    // Chooses p_numNewColors colors for the open entries of p_marks (in ascending entry order),
    // for the p_numColors distinct colors p_colors with pixel counts p_counts. p_newColors holds
    // the subdivision's colors on entry and the chosen ones on return; they are replaced only
    // when their error, under the nearest rule of palette::nearest_color over every usable
    // entry, is lower. Unused colors repeat the last used one. Fixed entries keep their colors;
    // unusable entries are never chosen. On cancel p_newColors is left as it was. With
    // p_space Oklab, distances, means and the nearest rule are those of Oklab (oklabnearest), and
    // each color with at least a p_numNewColors-th of the pixels is seeded as a color of its own;
    // p_keptLabs, when given, receives the Oklab value of each color (empty in RGB).
    static outcome refine(const color* p_colors, const int* p_counts, int p_numColors, const palette& p_marks,
                          color* p_newColors, int p_numNewColors, progressmonitor* p_progressMonitor,
                          color_space p_space = color_space::rgb, bigarray<packedoklab>* p_keptLabs = nullptr);

    // Weighted squared error (RGB, or Oklab in the units of oklab.h) of p_colors against the
    // entries that p_palette's nearest rule in that space picks for them.
    static std::int64_t error_of(const color* p_colors, const int* p_counts, int p_numColors, const palette& p_palette,
                                 color_space p_space = color_space::rgb);
};

// The reduction step: refines the subdivision's new colors in p_indexingData and logs what it did.
// Polls for cancellation itself.
void index_refine_colors(indexingdata& p_indexingData);

}  // namespace vendrix
