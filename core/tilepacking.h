#pragma once
// Exact packing of tiles' color sets into sub-palettes: every set must land in one sub-palette
// that then holds all of its colors, each sub-palette holding its fixed colors plus at most as
// many other colors as it has open entries.
#include <bitset>
#include <cstdint>
#include <vector>

namespace vendrix {

// Colors are numbered densely; a packing handles at most this many distinct colors (no more can
// ever fit into a 256-entry palette).
inline constexpr int PACKING_MAX_COLORS = 256;
using colorset = std::bitset<PACKING_MAX_COLORS>;

// One sub-palette: its fixed colors (free for the sets it takes) and its number of open entries.
struct packing_bin {
    colorset i_fixed;
    int i_capacity = 0;
};

struct packing_result {
    bool i_packed = false;
    // The bin of every set, or -1 for a set left out (only when not packed).
    std::vector<int> i_binOf;
    // The colors each bin holds beyond its fixed ones.
    std::vector<colorset> i_binColors;
};

// Puts every set into one bin. Sets contained in another go where it goes; the others are taken
// largest first, each tried in the bins it adds fewest colors to, backtracking over at most
// p_stepBudget placements. Deterministic. When no packing was found, i_packed is false and
// i_binOf holds the first, greedy attempt with the sets it could not place at -1.
packing_result pack_color_sets(const std::vector<colorset>& p_sets, const std::vector<packing_bin>& p_bins,
                               long p_stepBudget = 2000000);

// True when set p_set fits into p_bin alone.
bool fits_alone(const colorset& p_set, const packing_bin& p_bin);

}  // namespace vendrix
