// Moving a reduction's new colors onto the levels of a smaller color depth.
#include "depthreduction.h"

#include <map>

#include "colordepth.h"
#include "nearestentry.h"
#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

void fit_reduction_to_depth(const bitmap& p_snapped, palette& p_palette, bitmap& p_result, int p_bitsPerChannel)
{
    const int transparent = p_result.transparent_index();
    // Pixels count as clear only when the result has a transparent entry and the source is 32-bit
    // with alpha; the alpha byte is the fourth of each 4-byte pixel.
    const bool alpha = p_snapped.bits_per_pixel() == 32 && p_snapped.has_alpha();
    const auto clear = [&](int p_row, int p_x) {
        return transparent >= 0 && alpha &&
               p_snapped.pixel_bytes()[static_cast<std::size_t>(p_row) * p_snapped.stride() +
                                       4 * static_cast<std::size_t>(p_x) + 3] < tilesetbitmap::TRANSPARENT_BELOW;
    };
    // Colors are packed red in bits 0..7, green 8..15 and blue 16..23, e.g. (10, 20, 30) gives
    // 1971210; the ordered map hands them on sorted by blue, then green, then red, each with its
    // pixel count.
    std::map<std::uint32_t, std::int64_t> seen;
    for (int row = 0; row < p_snapped.height(); ++row)
        visit_source_row_part(
            p_snapped, row, 0, p_snapped.width(),
            [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                if (!clear(row, p_x))
                    ++seen[std::uint32_t(p_red) | (std::uint32_t(p_green) << 8) | (std::uint32_t(p_blue) << 16)];
                return true;
            });
    std::vector<color> colors;
    std::vector<std::int64_t> counts;
    for (const auto& [key, count] : seen) {
        colors.emplace_back(static_cast<std::uint8_t>(key & 255), static_cast<std::uint8_t>((key >> 8) & 255),
                            static_cast<std::uint8_t>(key >> 16));
        counts.push_back(count);
    }
    // The transparent entry is left out, so snap_entries never moves it.
    std::vector<int> open;
    for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
        if (p_palette.is_open(entry) && entry != transparent)
            open.push_back(entry);
    snap_entries(p_palette, open, colors, counts, p_bitsPerChannel);

    // The result's table is rewritten only after the snapping, so every index written below refers
    // to a snapped color.
    RGBQUAD* const table = p_result.rgbquad_palette();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = p_palette.i_colors[i].to_rgbquad();
    palette choices = p_palette;
    copy_marks(p_palette, choices);
    // Opaque pixels must not land on the transparent entry, so it is removed from the choices.
    if (transparent >= 0)
        choices.set_unusable(transparent);
    nearestentry nearest(choices);
    for (int row = 0; row < p_snapped.height(); ++row) {
        std::uint8_t* out = p_result.pixel_bytes() + static_cast<std::size_t>(row) * p_result.stride();
        visit_source_row_part(p_snapped, row, 0, p_snapped.width(),
                              [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                  // Clear pixels are skipped and keep whatever index the result
                                  // already holds.
                                  if (!clear(row, p_x))
                                      out[p_x] = static_cast<std::uint8_t>(nearest.find(color(p_red, p_green, p_blue)));
                                  return true;
                              });
    }
}

}  // namespace vendrix
