// Rearranging palette entries with the image's indices following, and counting entry usage.
#include "entrymoves.h"

#include <cstddef>

namespace vendrix {

entry_moves no_moves()
{
    entry_moves moves{};
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        moves[i] = i;
    return moves;
}

entry_moves moves_into_places(const std::vector<int>& p_places, const std::vector<int>& p_order)
{
    entry_moves moves = no_moves();
    for (std::size_t k = 0; k < p_order.size() && k < p_places.size(); ++k)
        moves[p_order[k]] = p_places[k];
    return moves;
}

entry_moves swap_moves(int p_a, int p_b)
{
    entry_moves moves = no_moves();
    moves[p_a] = p_b;
    moves[p_b] = p_a;
    return moves;
}

bool moves_nothing(const entry_moves& p_moves)
{
    return p_moves == no_moves();
}

namespace {

bool is_permutation(const entry_moves& p_moves)
{
    std::array<bool, palette::NUM_ENTRIES> taken{};
    for (int target : p_moves) {
        if (target < 0 || target >= palette::NUM_ENTRIES || taken[target])
            return false;
        taken[target] = true;
    }
    return true;
}

}  // namespace

// Checks the permutation before touching anything, so a rejected p_moves leaves the palette,
// table, pixels and transparent index as they were.
bool move_entries(tilesetbitmap& p_image, const entry_moves& p_moves)
{
    if (!is_permutation(p_moves))
        return false;
    palette& entries = p_image.i_palette;
    // Entries are written to scattered indices that later iterations still read from, so every
    // source value comes from this copy; reading the live palette would pick up colors already
    // moved there.
    const palette before(entries);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        const int to = p_moves[i];
        entries.i_colors[to] = before.i_colors[i];
        // The three marks are tried in this order and the first that holds goes with the color; an
        // entry that is neither open nor fixed becomes unusable at its new index.
        if (before.is_open(i))
            entries.set_open(to);
        else if (before.is_fixed(i))
            entries.set_fixed(to);
        else
            entries.set_unusable(to);
    }
    // The palette has moved at this point either way; an image that is not created or not 8-bit
    // has no indices to follow, so true is returned with only the palette changed.
    if (!p_image.is_created() || p_image.bits_per_pixel() != 8)
        return true;

    RGBQUAD* table = p_image.rgbquad_palette();
    // The color table is snapshotted for the same reason as the palette: table[p_moves[i]] may
    // overwrite a slot whose old value a later i still needs.
    std::array<RGBQUAD, palette::NUM_ENTRIES> tableBefore{};
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        tableBefore[i] = table[i];
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[p_moves[i]] = tableBefore[i];
    std::uint8_t* pixels = p_image.pixel_bytes();
    const std::size_t stride = std::size_t(p_image.stride());
    const std::size_t width = std::size_t(p_image.width());
    // Only the first width bytes of each row are remapped; any stride padding is left alone. A
    // pixel of index 3 with p_moves[3] == 7 becomes 7, and table[7] now holds the old table[3], so
    // its color is unchanged.
    for (int y = 0; y < p_image.height(); ++y) {
        std::uint8_t* row = pixels + std::size_t(y) * stride;
        for (std::size_t x = 0; x < width; ++x)
            row[x] = std::uint8_t(p_moves[row[x]]);
    }
    // An out-of-range transparent index such as -1 is left as it is; a valid one moves with its
    // entry.
    if (p_image.transparent_index() >= 0 && p_image.transparent_index() < palette::NUM_ENTRIES)
        p_image.set_transparent_index(p_moves[p_image.transparent_index()]);
    return true;
}

entry_usage count_entry_usage(const bitmap& p_image)
{
    entry_usage usage{};
    if (!p_image.is_created() || p_image.bits_per_pixel() != 8)
        return usage;
    const std::uint8_t* pixels = p_image.pixel_bytes();
    const std::size_t stride = std::size_t(p_image.stride());
    for (int y = 0; y < p_image.height(); ++y) {
        const std::uint8_t* row = pixels + std::size_t(y) * stride;
        for (int x = 0; x < p_image.width(); ++x)
            ++usage[row[x]];
    }
    return usage;
}

}  // namespace vendrix
