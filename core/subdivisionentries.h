#pragma once
// The entries of a color subdivision packed for speed: coordinates and weight in 16 bytes, split
// without data-dependent branches. Every box comes out exactly as colornode makes it from the same
// entries: the same corners, weight and mark, and the same order of entries inside it.
#include <cstddef>
#include <cstdint>

#include "bigpages.h"
#include "color.h"
#include "colorsubdivision.h"

namespace vendrix {

// One entry: its coordinates, and in one word its weight with the fixed mark in the top bit.
struct subdivisionentry {
    float i_coords[3];
    std::uint32_t i_weightAndFixed;
};

// A box: a contiguous run of the entries with its corners, weight and fixed mark.
struct subdivisionbox {
    float i_min[3] = {0.0f, 0.0f, 0.0f};
    float i_max[3] = {0.0f, 0.0f, 0.0f};
    int i_first = 0;
    int i_count = 0;
    int i_weight = 0;
    bool i_hasFixedColor = false;

    colorsubdivisioncolor mid_color() const;
};

class subdivisionentries {
public:
    // The source colors weigh their counts, the fixed colors 1 each and carry the mark; the fixed
    // colors follow the source colors. Throws std::bad_alloc when memory is short.
    subdivisionentries(const color* p_sourceColors, const int* p_colorCounts, int p_sourceColorCount,
                       const color* p_fixedColors, int p_fixedColorCount);

    // The box of all entries.
    subdivisionbox root() const;
    // Splits p_box at the middle of its widest axis into p_lower and p_upper, rearranging its run
    // of entries in place.
    void split(const subdivisionbox& p_box, subdivisionbox& p_lower, subdivisionbox& p_upper);

    int size() const { return static_cast<int>(i_entries.size()); }
    const subdivisionentry& operator[](int p_index) const { return i_entries[static_cast<std::size_t>(p_index)]; }

private:
    bigarray<subdivisionentry> i_entries;
};

}  // namespace vendrix
