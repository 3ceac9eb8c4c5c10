// A fast search for the nearest usable palette entry.
#include "nearestentry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vendrix {

nearestentry::nearestentry(const palette& p_palette) : i_cellStart(NUM_CELLS, 0), i_cellLength(NUM_CELLS, -1)
{
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (p_palette.is_unusable(i))
            continue;
        const color& c = p_palette.i_colors[i];
        i_usable.push_back(entry{c.i_red, c.i_green, c.i_blue, i});
    }
}

namespace {

// Smallest and largest squared distance along one channel from value p_value to the range
// [p_low, p_high].
void channel_range(int p_value, int p_low, int p_high, int& p_nearSq, int& p_farSq)
{
    const int near = p_value < p_low ? p_low - p_value : p_value > p_high ? p_value - p_high : 0;
    const int far = std::max(std::abs(p_value - p_low), std::abs(p_value - p_high));
    p_nearSq = near * near;
    p_farSq = far * far;
}

}  // namespace

void nearestentry::build_cell(int p_cell)
{
    const int size = 1 << CELL_BITS;
    const int lowRed = (p_cell % CELLS_PER_CHANNEL) * size;
    const int lowGreen = (p_cell / CELLS_PER_CHANNEL % CELLS_PER_CHANNEL) * size;
    const int lowBlue = (p_cell / (CELLS_PER_CHANNEL * CELLS_PER_CHANNEL)) * size;

    // Every color of the cell has an entry within the smallest of the entries' farthest
    // distances; an entry whose nearest distance to the cell exceeds that can never win.
    std::vector<int> nearest(i_usable.size());
    int bound = INT_MAX;
    for (std::size_t k = 0; k < i_usable.size(); ++k) {
        const entry& e = i_usable[k];
        int nearR, farR, nearG, farG, nearB, farB;
        channel_range(e.i_red, lowRed, lowRed + size - 1, nearR, farR);
        channel_range(e.i_green, lowGreen, lowGreen + size - 1, nearG, farG);
        channel_range(e.i_blue, lowBlue, lowBlue + size - 1, nearB, farB);
        nearest[k] = nearR + nearG + nearB;
        bound = std::min(bound, farR + farG + farB);
    }
    i_cellStart[p_cell] = static_cast<std::int32_t>(i_candidates.size());
    for (std::size_t k = 0; k < i_usable.size(); ++k) {
        if (nearest[k] <= bound)
            i_candidates.push_back(i_usable[k]);
    }
    i_cellLength[p_cell] = static_cast<std::int32_t>(i_candidates.size()) - i_cellStart[p_cell];
}

int nearestentry::find(const color& p_color)
{
    if (i_usable.empty())
        return 0;
    const int cell = (p_color.i_red >> CELL_BITS) + ((p_color.i_green >> CELL_BITS) * CELLS_PER_CHANNEL) +
                     ((p_color.i_blue >> CELL_BITS) * CELLS_PER_CHANNEL * CELLS_PER_CHANNEL);
    if (i_cellLength[cell] < 0)
        build_cell(cell);
    const entry* candidates = i_candidates.data() + i_cellStart[cell];
    const int count = i_cellLength[cell];
    const int red = p_color.i_red;
    const int green = p_color.i_green;
    const int blue = p_color.i_blue;
    // Distance in the high bits, index in the low 8: the smallest key is the nearest entry,
    // the lowest index among equals (an exact match has distance 0 and so wins as well).
    int best = INT_MAX;
    for (int k = 0; k < count; ++k) {
        const int dr = candidates[k].i_red - red;
        const int dg = candidates[k].i_green - green;
        const int db = candidates[k].i_blue - blue;
        const int key = ((dr * dr + dg * dg + db * db) << 8) | candidates[k].i_index;
        best = std::min(best, key);
    }
    return best & 0xFF;
}

}  // namespace vendrix
