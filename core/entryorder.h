#pragma once
// Orders for a set of palette entries: by hue band as the reduction lays out its new colors, by
// Oklab lightness, or by how many pixels use each entry. Every order is stable: entries with equal
// keys keep their order.
#include <array>
#include <cstdint>
#include <vector>

#include "color.h"
#include "palette.h"

namespace vendrix {

// Perceived lightness of a color: the L of Oklab (0 for black, 1 for white), from sRGB decoded to
// linear light.
double oklab_lightness(const color& p_color);

// Pixels of each palette index in an image.
using entry_usage = std::array<std::uint64_t, palette::NUM_ENTRIES>;

// p_entries (palette indices) reordered. By hue: the way the reduction fills open entries, the
// highest hue band (hue_bucket) first and within a band from dark to bright (hsvi's value).
std::vector<int> entries_by_hue(const palette& p_palette, const std::vector<int>& p_entries);
// By Oklab lightness, darkest first.
std::vector<int> entries_by_lightness(const palette& p_palette, const std::vector<int>& p_entries);
// By pixel count, the most used first.
std::vector<int> entries_by_usage(const entry_usage& p_usage, const std::vector<int>& p_entries);

}  // namespace vendrix
