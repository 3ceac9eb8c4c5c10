// Orders for a set of palette entries: hue band, Oklab lightness, pixel usage.
#include "entryorder.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "palettearrangement.h"

namespace vendrix {

namespace {

double linear_light(std::uint8_t p_channel)
{
    // The sRGB decoding curve: at or below 0.04045 the channel is linear, above it a 2.4 power.
    // For example 255 gives 1.0 and 0 gives 0.
    const double c = p_channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// p_entries sorted stably by p_before (a strict weak order on entry indices).
std::vector<int> stable_sorted(std::vector<int> p_entries, const std::function<bool(int, int)>& p_before)
{
    // The vector is taken by value, so the caller's list is not reordered; stable_sort keeps
    // entries with equal keys in their input order.
    std::stable_sort(p_entries.begin(), p_entries.end(), p_before);
    return p_entries;
}

}  // namespace

double oklab_lightness(const color& p_color)
{
    const double r = linear_light(p_color.i_red);
    const double g = linear_light(p_color.i_green);
    const double b = linear_light(p_color.i_blue);
    // Linear RGB goes to the cone-like l, m, s responses, each cube-rooted; for white every row
    // sums to about 1, so l, m and s are about 1 and the L below is about 1.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
}

std::vector<int> entries_by_hue(const palette& p_palette, const std::vector<int>& p_entries)
{
    // The reduction's own records: hue band and value as it computes them.
    std::array<int, palette::NUM_ENTRIES> band{};
    std::array<int, palette::NUM_ENTRIES> value{};
    for (int entry : p_entries) {
        const hsvi record(p_palette.i_colors[entry], entry);
        band[entry] = hue_bucket(record.i_hue);
        value[entry] = record.i_value;
    }
    // Higher band first, and within one band the lower value (darker) first.
    return stable_sorted(p_entries, [&](int a, int b) {
        if (band[a] != band[b])
            return band[a] > band[b];
        return value[a] < value[b];
    });
}

std::vector<int> entries_by_lightness(const palette& p_palette, const std::vector<int>& p_entries)
{
    std::array<double, palette::NUM_ENTRIES> lightness{};
    for (int entry : p_entries)
        lightness[entry] = oklab_lightness(p_palette.i_colors[entry]);
    return stable_sorted(p_entries, [&](int a, int b) { return lightness[a] < lightness[b]; });
}

std::vector<int> entries_by_usage(const entry_usage& p_usage, const std::vector<int>& p_entries)
{
    // Most used first; entries with equal counts keep the order they had in p_entries.
    return stable_sorted(p_entries, [&](int a, int b) { return p_usage[a] > p_usage[b]; });
}

}  // namespace vendrix
