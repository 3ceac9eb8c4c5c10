#pragma once
// The state of one color reduction run, shared by the steps of the indexing pipeline.
#include "bigpages.h"
#include "bitmap.h"
#include "color.h"
#include "colorcounts.h"
#include "colorspace.h"
#include "oklab.h"
#include "palette.h"
#include "progressmonitor.h"

namespace vendrix {

// Images of at least this many pixels are counted and indexed with the dense per-color tables;
// smaller ones do not repay touching them.
inline constexpr int DENSE_TABLE_MIN_PIXELS = 1 << 16;

// Count lines of the reduction log begin with this.
inline constexpr const char messageIndent[] = "    ";

struct indexingdata {
    indexingdata(progressmonitor* p_progressMonitor, const bitmap* p_sourceBitmap, bitmap* p_finalBitmap,
                 palette* p_specialPalette);
    ~indexingdata();
    indexingdata(const indexingdata&) = delete;
    indexingdata& operator=(const indexingdata&) = delete;

    // Frees the distinct colors (the counts stay until the record goes).
    void free_unique_colors();

    progressmonitor* i_progressMonitor;
    const bitmap* i_sourceBitmap;
    bitmap* i_finalBitmap;
    palette* i_specialPalette;
    int i_numFixedColors = 0;
    int i_numOpenColors = 0;
    // First the fixed entries' colors, then the new colors for the open entries.
    color i_colors[256];
    int i_numPixels;
    int i_numUniqueColors = 0;
    color* i_uniqueColors = nullptr;
    int* i_uniqueColorCounts = nullptr;
    // The memory of the two arrays above.
    bigarray<color> i_uniqueColorsMemory;
    bigarray<int> i_uniqueColorCountsMemory;
    int i_numUnusedColors = 0;
    // The Oklab value of each distinct color, when a refinement in Oklab with the dense tables
    // found them: the distinct colors are then kept until the indexing step has found their
    // entries from these.
    bigarray<packedoklab> i_uniqueLabs;

    // Per-color pixel counts from the counting step; the indexing step reuses their memory for
    // the entry of each color and releases it. Empty when it could not be allocated.
    colorcounts i_colorCounts;
    // True when the result was already an 8-bit image of the source's size and is written over.
    bool i_finalBitmapReused = false;
    // False counts and indexes without the dense per-color tables, as for a small image; the
    // result, the log and the progress calls are the same either way (tests compare the two).
    bool i_useColorTables = true;
    // True refines the subdivision's new colors before they are arranged.
    bool i_refine = false;
    // True when the distinct colors are only subdivided, not refined: the counting step may then
    // leave them in the order of their first pixels where the subdivision gives the same colors
    // in any order. index_reduce sets it; the counting step on its own gives the tree's order.
    bool i_onlySubdivided = false;
    // The space of the refinement's error and of each pixel's nearest entry.
    color_space i_colorSpace = color_space::rgb;
};

}  // namespace vendrix
