// The 256-entry palette with its marks.
#include "palette.h"

#include <cstring>

namespace vendrix {

palette& palette::operator=(const palette& p_rhs)
{
    // std::memcpy needs buffers that do not overlap, so assigning a palette to itself copies
    // nothing.
    if (this != &p_rhs)
        std::memcpy(i_colors, p_rhs.i_colors, sizeof(i_colors));
    return *this;
}

// Copies colors only, one by one in ascending order; the flags stay. No index is checked, so both
// ranges must lie within 0..NUM_ENTRIES - 1.
void palette::copy(const palette& p_src, int p_count, int p_srcStart, int p_destStart)
{
    for (int k = 0; k < p_count; ++k)
        i_colors[p_destStart + k] = p_src.i_colors[p_srcStart + k];
}

void palette::set_selected(int p_index, bool p_selected)
{
    if (p_selected)
        i_flags[p_index] |= FLAG_SELECTED;
    else
        i_flags[p_index] &= static_cast<std::uint8_t>(~FLAG_SELECTED);
}

void palette::set_open(int p_index)
{
    // Clearing the fixed bit first turns a fixed entry open; the selected and redraw bits are
    // untouched.
    i_flags[p_index] &= static_cast<std::uint8_t>(~FLAG_FIXED);
    i_flags[p_index] |= FLAG_USABLE;
}

void palette::set_fixed(int p_index)
{
    i_flags[p_index] |= FLAG_FIXED | FLAG_USABLE;
}

void palette::set_unusable(int p_index)
{
    i_flags[p_index] &= static_cast<std::uint8_t>(~(FLAG_FIXED | FLAG_USABLE));
}

void palette::set_redraw_needed(int p_index, bool p_redrawNeeded)
{
    if (p_redrawNeeded)
        i_flags[p_index] |= FLAG_REDRAW;
    else
        i_flags[p_index] &= static_cast<std::uint8_t>(~FLAG_REDRAW);
}

int palette::nearest_color(const color& p_srcColor) const
{
    // Only a distance below this start value replaces index 0, so when no usable entry comes under
    // it the result is 0 whether or not entry 0 is usable.
    int bestDistance = 200000;
    int bestIndex = 0;
    for (int i = 0; i < NUM_ENTRIES; ++i) {
        if (is_unusable(i))
            continue;
        const int distance = i_colors[i].dist_sq(p_srcColor);
        if (distance == 0)
            return i;
        if (distance < bestDistance) {
            bestDistance = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}

void copy_marks(const palette& p_from, palette& p_to)
{
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        // Every flag state falls into one of the three cases: is_fixed needs the usable bit too,
        // so an entry with only the fixed bit set becomes unusable.
        if (p_from.is_open(i))
            p_to.set_open(i);
        else if (p_from.is_fixed(i))
            p_to.set_fixed(i);
        else
            p_to.set_unusable(i);
    }
}

}  // namespace vendrix
