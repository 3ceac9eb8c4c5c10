#pragma once
// Lossy tile sub-palettes: chooses which tiles share a sub-palette and the sub-palettes' colors
// together. Groups are split from one another by the tiles' mean colors, then tiles move to the
// sub-palette that draws them best and each sub-palette's colors follow its tiles (k-means on
// tiles and on colors in turn).
#include <cstdint>
#include <vector>

#include "color.h"
#include "progressmonitor.h"

namespace vendrix {

// One tile, or several with the same colors: its distinct colors and their pixel counts.
struct tile_unit {
    std::vector<color> i_colors;
    std::vector<std::int64_t> i_counts;
};

// What a sub-palette offers: the colors of its fixed entries and how many open entries it has.
struct tile_group_marks {
    std::vector<color> i_fixed;
    int i_capacity = 0;
};

struct tile_grouping {
    // The sub-palette of every unit.
    std::vector<int> i_groupOf;
    // The colors of each sub-palette's open entries (at most its capacity).
    std::vector<std::vector<color>> i_colors;
};

// Squared RGB error of p_unit drawn with p_fixed and p_open, each pixel with its nearest color;
// INT64_MAX when there is no color at all.
std::int64_t unit_error(const tile_unit& p_unit, const std::vector<color>& p_fixed, const std::vector<color>& p_open);

// Groups p_units into the sub-palettes p_groups (at least one of which has a color to offer).
// p_rounds bounds the rounds of moving tiles. Deterministic. Polls the monitor between rounds.
tile_grouping group_tiles(const std::vector<tile_unit>& p_units, const std::vector<tile_group_marks>& p_groups,
                          int p_rounds, progressmonitor* p_monitor);

// The best sub-palette of every unit for the colors as they are: lowest error, then lowest index.
// p_current, when given, is each unit's present sub-palette, tried first to cut the search short.
std::vector<int> best_groups(const std::vector<tile_unit>& p_units, const std::vector<tile_group_marks>& p_groups,
                             const std::vector<std::vector<color>>& p_colors,
                             const std::vector<int>* p_current = nullptr);

}  // namespace vendrix
