// Indexing against an imposed palette, exact colors only.
#include "exactindexing.h"

#include <unordered_map>

#include "colordepth.h"
#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

namespace {

std::uint32_t key_of(const color& p_color)
{
    // Red, green and blue fill the low three bytes, so every distinct color gets a distinct key;
    // alpha plays no part.
    return std::uint32_t(p_color.i_red) | (std::uint32_t(p_color.i_green) << 8) | (std::uint32_t(p_color.i_blue) << 16);
}

// The lowest usable entry of every color the palette holds.
std::unordered_map<std::uint32_t, int> entries_by_color(const palette& p_palette, int p_transparentEntry)
{
    std::unordered_map<std::uint32_t, int> entries;
    for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
        if (!p_palette.is_unusable(entry) && entry != p_transparentEntry)
            entries.emplace(key_of(p_palette.i_colors[entry]), entry);
    return entries;
}

// Calls p_visit(x, y, color, transparent) for every pixel, top row first.
template <typename Visit>
void visit_top_down(const bitmap& p_source, Visit&& p_visit)
{
    const bool alpha = p_source.bits_per_pixel() == 32 && p_source.has_alpha();
    for (int y = 0; y < p_source.height(); ++y) {
        // The bitmap's rows are read bottom-up (row = height − 1 − y), so the y passed on counts
        // from the top of the image.
        const int row = p_source.height() - 1 - y;
        const std::uint8_t* raw = p_source.pixel_bytes() + static_cast<std::size_t>(row) * p_source.stride();
        visit_source_row_part(p_source, row, 0, p_source.width(),
                              [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                  // Alpha is read straight from the fourth byte of each 32-bit
                                  // pixel; any other format, or a 32-bit image without alpha, has
                                  // no transparent pixels.
                                  const bool clear = alpha && raw[4 * static_cast<std::size_t>(p_x) + 3] <
                                                                  tilesetbitmap::TRANSPARENT_BELOW;
                                  p_visit(p_x, y, color(p_red, p_green, p_blue), clear);
                                  return true;
                              });
    }
}

}  // namespace

std::vector<stray_color> stray_colors(const bitmap& p_source, const palette& p_palette, int p_transparentEntry,
                                      int p_bitsPerChannel, std::size_t p_limit)
{
    const std::unordered_map<std::uint32_t, int> entries = entries_by_color(p_palette, p_transparentEntry);
    std::vector<stray_color> strays;
    std::unordered_map<std::uint32_t, bool> reported;
    visit_top_down(p_source, [&](int p_x, int p_y, const color& p_color, bool p_clear) {
        // Transparent pixels are skipped only when there is a transparent entry; without one they
        // are checked like any other pixel. Once p_limit strays are found, the rest of the pixels
        // are passed over.
        if ((p_clear && p_transparentEntry >= 0) || strays.size() >= p_limit)
            return;
        const std::uint32_t key = key_of(p_color);
        // A color passes only if an entry holds it and it sits on the levels of p_bitsPerChannel;
        // failing either makes it a stray.
        if (entries.count(key) != 0 && color_on_levels(p_color, p_bitsPerChannel))
            return;
        // Only the first pixel of each stray color is recorded, which gives the order of first
        // appearance from the top left.
        if (reported.emplace(key, true).second)
            strays.push_back({p_color, p_x, p_y});
    });
    return strays;
}

std::string stray_colors_message(const std::vector<stray_color>& p_colors)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "colors that no usable entry holds exactly:";
    for (const stray_color& stray : p_colors) {
        text += " #";
        for (const std::uint8_t channel : {stray.i_color.i_red, stray.i_color.i_green, stray.i_color.i_blue}) {
            // Each channel is written as two lowercase hex digits, high nibble first.
            text += digits[channel >> 4];
            text += digits[channel & 15];
        }
        text += " at " + std::to_string(stray.i_x) + "," + std::to_string(stray.i_y) + ";";
    }
    if (!text.empty() && text.back() == ';')
        text.pop_back();
    return text;
}

void index_exactly(const bitmap& p_source, const palette& p_palette, int p_transparentEntry, bitmap& p_result)
{
    const std::unordered_map<std::uint32_t, int> entries = entries_by_color(p_palette, p_transparentEntry);
    // Any existing image is discarded so p_result always has the source's size and 8 bits per
    // pixel.
    if (p_result.is_created())
        p_result.destroy();
    p_result.create(p_source.width(), p_source.height(), 8);
    RGBQUAD* const table = p_result.rgbquad_palette();
    // All 256 colors go into the table, unusable entries included, so table index and palette
    // index always agree.
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = p_palette.i_colors[i].to_rgbquad();
    const int height = p_source.height();
    visit_top_down(p_source, [&](int p_x, int p_y, const color& p_color, bool p_clear) {
        // The same bottom-up flip as the reading side, so output rows line up with source rows.
        std::uint8_t* out = p_result.pixel_bytes() + static_cast<std::size_t>(height - 1 - p_y) * p_result.stride();
        if (p_clear && p_transparentEntry >= 0) {
            out[p_x] = static_cast<std::uint8_t>(p_transparentEntry);
            return;
        }
        const auto found = entries.find(key_of(p_color));
        // A color without an entry is written as entry 0; stray_colors is the way to rule that
        // case out first.
        out[p_x] = static_cast<std::uint8_t>(found != entries.end() ? found->second : 0);
    });
    // With p_transparentEntry at -1, that value is what the result is given as its transparent
    // index.
    p_result.set_transparent_index(p_transparentEntry);
}

}  // namespace vendrix
