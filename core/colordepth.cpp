// Colors on the levels of a smaller color depth.
#include "colordepth.h"

#include <cstring>

#include "sourcepixels.h"

namespace vendrix {

bool color_depth_valid(int p_bitsPerChannel)
{
    // Accepts 0 and 8 as full channels and 2 to 5 as reduced depths; 1, 6 and 7 are rejected.
    return p_bitsPerChannel == 0 || p_bitsPerChannel == 8 || (p_bitsPerChannel >= 2 && p_bitsPerChannel <= 5);
}

int bits_per_channel_of_depth(int p_bitsPerColor)
{
    // Bits per color are three times the bits per channel, so 15 gives 5; any other value, 24
    // included, gives 0.
    switch (p_bitsPerColor) {
    case 15: return 5;
    case 12: return 4;
    case 9: return 3;
    case 6: return 2;
    default: return 0;
    }
}

std::uint8_t snap_channel(std::uint8_t p_value, int p_bitsPerChannel)
{
    // Zero, negative, 8 and wider values leave the channel unchanged.
    if (p_bitsPerChannel <= 0 || p_bitsPerChannel >= 8)
        return p_value;
    const int top = (1 << p_bitsPerChannel) - 1;
    // Nearest level, then its 8-bit value, both rounded half up in integers.
    const int level = (p_value * top * 2 + 255) / (255 * 2);
    return static_cast<std::uint8_t>((level * 255 * 2 + top) / (top * 2));
}

color snap_color(const color& p_color, int p_bitsPerChannel)
{
    return color(snap_channel(p_color.i_red, p_bitsPerChannel), snap_channel(p_color.i_green, p_bitsPerChannel),
                 snap_channel(p_color.i_blue, p_bitsPerChannel));
}

bool color_on_levels(const color& p_color, int p_bitsPerChannel)
{
    return snap_color(p_color, p_bitsPerChannel) == p_color;
}

void snap_source(const bitmap& p_source, bitmap& p_snapped, int p_bitsPerChannel)
{
    if (p_snapped.is_created())
        p_snapped.destroy();
    // The target is always rebuilt as a 32-bit bitmap, whatever it held before.
    p_snapped.create(p_source.width(), p_source.height(), 32);
    const bool alpha = p_source.bits_per_pixel() == 32 && p_source.has_alpha();
    p_snapped.set_has_alpha(alpha);
    const std::size_t stride = static_cast<std::size_t>(p_snapped.stride());
    for (int row = 0; row < p_source.height(); ++row) {
        std::uint8_t* out = p_snapped.pixel_bytes() + static_cast<std::size_t>(row) * stride;
        const std::uint8_t* in = p_source.pixel_bytes() + static_cast<std::size_t>(row) * p_source.stride();
        visit_source_row_part(p_source, row, 0, p_source.width(),
                              [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                  // Output pixels are stored blue, green, red, then alpha.
                                  std::uint8_t* pixel = out + 4 * static_cast<std::size_t>(p_x);
                                  pixel[0] = snap_channel(p_blue, p_bitsPerChannel);
                                  pixel[1] = snap_channel(p_green, p_bitsPerChannel);
                                  pixel[2] = snap_channel(p_red, p_bitsPerChannel);
                                  // Only a 32-bit source can set alpha, so reading its fourth byte
                                  // at 4 bytes per pixel stays within the source row.
                                  pixel[3] = alpha ? in[4 * static_cast<std::size_t>(p_x) + 3] : 255;
                                  return true;
                              });
    }
}

void snap_entries(palette& p_palette, const std::vector<int>& p_entries, const std::vector<color>& p_colors,
                  const std::vector<std::int64_t>& p_counts, int p_bitsPerChannel)
{
    // The original colors are kept apart because entries are overwritten in place while later
    // entries are still compared with earlier originals.
    std::vector<color> before;
    for (const int entry : p_entries)
        before.push_back(p_palette.i_colors[entry]);
    std::vector<bool> taken(p_colors.size(), false);
    for (std::size_t k = 0; k < p_entries.size(); ++k) {
        const color snapped = snap_color(before[k], p_bitsPerChannel);
        bool collapses = false;
        // An entry collapses only onto an earlier snapped entry whose original differed; entries
        // that held the same color may share one.
        for (std::size_t j = 0; j < k; ++j)
            collapses = collapses || (p_palette.i_colors[p_entries[j]] == snapped && !(before[j] == before[k]));
        p_palette.i_colors[p_entries[k]] = snapped;
        if (!collapses)
            continue;
        // The color that the entries placed so far serve worst, weighed by its pixels.
        std::int64_t worst = 0;
        // A value equal to the size of p_colors means no candidate was found.
        std::size_t worstColor = p_colors.size();
        for (std::size_t c = 0; c < p_colors.size(); ++c) {
            if (taken[c])
                continue;
            // Starts above the largest RGB squared distance, 3 × 255².
            int nearest = 3 * 255 * 255 + 1;
            for (std::size_t j = 0; j < k; ++j)
                nearest = std::min(nearest, p_colors[c].dist_sq(p_palette.i_colors[p_entries[j]]));
            const std::int64_t cost = static_cast<std::int64_t>(nearest) * p_counts[c];
            if (cost > worst) {
                worst = cost;
                worstColor = c;
            }
        }
        // A candidate needs a positive cost, so when every untaken color is served exactly, the
        // entry keeps its snapped color. A taken color cannot be picked again.
        if (worstColor < p_colors.size()) {
            taken[worstColor] = true;
            p_palette.i_colors[p_entries[k]] = p_colors[worstColor];
        }
    }
}

}  // namespace vendrix
