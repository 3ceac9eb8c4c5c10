#pragma once
// Colors of hardware with fewer bits per channel: each channel on the levels
// round(v * 255 / (2^bits - 1)), v = 0 .. 2^bits - 1.
#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "color.h"
#include "palette.h"

namespace vendrix {

// True for the bits per channel a color depth may have: 5, 4, 3 or 2 (15-, 12-, 9- or 6-bit
// colors), and 0 or 8 for full 8-bit channels.
bool color_depth_valid(int p_bitsPerChannel);
// The bits per channel of a --color-depth value (15, 12, 9 or 6 bits per color); 0 for another.
int bits_per_channel_of_depth(int p_bitsPerColor);

// The level nearest to p_value (0 or 8 bits: p_value itself).
std::uint8_t snap_channel(std::uint8_t p_value, int p_bitsPerChannel);
color snap_color(const color& p_color, int p_bitsPerChannel);
bool color_on_levels(const color& p_color, int p_bitsPerChannel);

// A 32-bit copy of p_source (8, 16, 24 or 32 bits per pixel) with every color snapped to the
// levels; alpha is kept when the source has it.
void snap_source(const bitmap& p_source, bitmap& p_snapped, int p_bitsPerChannel);

// Moves the colors of the entries p_entries (open ones) onto the levels. Where two of them would
// end on one color although they held two, the later one takes instead the color of p_colors
// (already on the levels, weighed by p_counts) that the entries serve worst, when one is left:
// entries do not collapse after rounding.
void snap_entries(palette& p_palette, const std::vector<int>& p_entries, const std::vector<color>& p_colors,
                  const std::vector<std::int64_t>& p_counts, int p_bitsPerChannel);

}  // namespace vendrix
