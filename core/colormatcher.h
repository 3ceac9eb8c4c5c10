#pragma once
// The usable palette entry nearest to a color, measured in a reduction's color space: RGB through
// nearestentry, Oklab through oklabnearest. Each decides as its full scan does, the lowest index
// among equals.
#include <cstdint>
#include <optional>

#include "color.h"
#include "colorspace.h"
#include "nearestentry.h"
#include "oklabnearest.h"
#include "palette.h"

namespace vendrix {

class colormatcher {
public:
    // Takes the usable entries of p_palette as they are now; later changes are not seen.
    colormatcher(const palette& p_palette, color_space p_space)
    {
        if (p_space == color_space::oklab)
            i_oklab.emplace(p_palette);
        else
            i_rgb.emplace(p_palette);
    }

    int find(const color& p_color) { return i_oklab ? i_oklab->find(p_color) : i_rgb->find(p_color); }
    // Writes find(p_colors[k]) to p_entries[k] for p_count colors that all lie in one cell of
    // nearestentry (the same value >> nearestentry::CELL_BITS in each channel).
    void find_in_cell(const color* p_colors, int p_count, std::uint8_t* p_entries)
    {
        if (i_oklab)
            i_oklab->find_many(p_colors, p_count, p_entries);
        else
            i_rgb->find_in_cell(p_colors, p_count, p_entries);
    }

private:
    std::optional<nearestentry> i_rgb;
    std::optional<oklabnearest> i_oklab;
};

}  // namespace vendrix
