#pragma once
// 256-entry palette whose entries carry the marks that steer the reduction and the palette grid.
#include <cstdint>

#include "color.h"

namespace vendrix {

class palette {
public:
    static constexpr int NUM_ENTRIES = 256;

    palette() = default;
    palette(const palette& p_src) = default;
    // Copies the colors only; the flags of this palette stay as they were.
    palette& operator=(const palette& p_rhs);

    // Copies p_count colors from p_src starting at p_srcStart to this palette at p_destStart.
    void copy(const palette& p_src, int p_count, int p_srcStart, int p_destStart);

    bool is_selected(int p_index) const { return (i_flags[p_index] & FLAG_SELECTED) != 0; }
    void set_selected(int p_index, bool p_selected);
    bool is_open(int p_index) const { return (i_flags[p_index] & (FLAG_USABLE | FLAG_FIXED)) == FLAG_USABLE; }
    void set_open(int p_index);
    bool is_fixed(int p_index) const
    {
        return (i_flags[p_index] & (FLAG_USABLE | FLAG_FIXED)) == (FLAG_USABLE | FLAG_FIXED);
    }
    void set_fixed(int p_index);
    bool is_unusable(int p_index) const { return (i_flags[p_index] & FLAG_USABLE) == 0; }
    void set_unusable(int p_index);
    bool is_redraw_needed(int p_index) const { return (i_flags[p_index] & FLAG_REDRAW) != 0; }
    void set_redraw_needed(int p_index, bool p_redrawNeeded);

    // Index of the usable entry nearest to p_srcColor: ascending scan, first exact match wins,
    // lowest index on ties, 0 when no entry is usable.
    int nearest_color(const color& p_srcColor) const;

    color i_colors[NUM_ENTRIES];

private:
    static constexpr std::uint8_t FLAG_SELECTED = 0x01;
    static constexpr std::uint8_t FLAG_USABLE = 0x02;
    static constexpr std::uint8_t FLAG_FIXED = 0x04;
    static constexpr std::uint8_t FLAG_REDRAW = 0x08;

    std::uint8_t i_flags[NUM_ENTRIES] = {};
};
static_assert(sizeof(palette) == 1024);

// Gives p_to the open, fixed and unusable marks of p_from, entry by entry; colors and the other
// flags stay as they are.
void copy_marks(const palette& p_from, palette& p_to);

}  // namespace vendrix
