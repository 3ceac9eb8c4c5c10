// Reduction steps: take stock of the palette, count colors, choose new ones.
#include "indexcolors.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "colorsubdivision.h"
#include "colortree.h"
#include "itos.h"
#include "pixelprogress.h"
#include "sidethread.h"
#include "sourcepixels.h"

namespace vendrix {

void index_count_marked_colors(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("Looking at the given palette...");
    data.i_numOpenColors = 0;
    data.i_numFixedColors = 0;
    const palette& marks = *data.i_specialPalette;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (marks.is_open(i))
            ++data.i_numOpenColors;
        if (marks.is_fixed(i)) {
            data.i_colors[data.i_numFixedColors] = marks.i_colors[i];
            ++data.i_numFixedColors;
        }
    }
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message(std::string("done.\n") + messageIndent + itos(data.i_numFixedColors) +
                                            " fixed colors.\n" + messageIndent + itos(data.i_numOpenColors) +
                                            " open colors.\n");
}

namespace {

// Counts every source pixel into the tree, in memory order. Returns false when the monitor asked
// to cancel.
bool count_into_tree(indexingdata& p_indexingData, colortree& p_tree)
{
    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    if (monitor == nullptr) {
        return visit_source_pixels(*p_indexingData.i_sourceBitmap,
                                   [&](int, int, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                       p_tree.add(color(p_red, p_green, p_blue));
                                       return true;
                                   });
    }
    pixelprogress progress(*monitor, p_indexingData.i_numPixels);
    return visit_source_pixels(*p_indexingData.i_sourceBitmap,
                               [&](int, int, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                   p_tree.add(color(p_red, p_green, p_blue));
                                   return progress.pixel_done();
                               });
}

}  // namespace

void index_count_all_colors(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    progressmonitor* const monitor = data.i_progressMonitor;
    if (monitor != nullptr) {
        monitor->add_message(messageIndent + itos(data.i_numPixels) + " pixels in bitmap.\n" +
                             "Counting all the colors in the source bitmap...");
        monitor->set_progress(0, data.i_numPixels);
    }

    // A small image, or one without memory for the tables, is counted by the tree on its own;
    // the result is the same. With the tables, the colors are known after the count in the
    // order of their first pixel, and the tree's read-out order depends only on that order.
    colortree tree;
    const bool withTables = data.i_useColorTables && data.i_numPixels >= DENSE_TABLE_MIN_PIXELS &&
                            data.i_colorCounts.allocate(*data.i_sourceBitmap);
    if (withTables) {
        std::optional<pixelprogress> progress;
        if (monitor != nullptr)
            progress.emplace(*monitor, data.i_numPixels);
        if (!data.i_colorCounts.count(*data.i_sourceBitmap, progress ? &*progress : nullptr)) {
            data.i_colorCounts.release();
            return;
        }
        data.i_numUniqueColors = data.i_colorCounts.num_colors();
    } else {
        if (!count_into_tree(data, tree))
            return;
        data.i_numUniqueColors = tree.num_unique_colors();
    }

    if (monitor != nullptr)
        monitor->add_message(std::string("done.\n") + messageIndent + itos(data.i_numUniqueColors) +
                             " unique colors found.\n");

    data.i_uniqueColors = nullptr;
    data.i_uniqueColorCounts = nullptr;
    data.i_uniqueColorsMemory = bigarray<color>(static_cast<std::size_t>(data.i_numUniqueColors));
    data.i_uniqueColorCountsMemory = bigarray<int>(static_cast<std::size_t>(data.i_numUniqueColors));
    data.i_uniqueColors = data.i_uniqueColorsMemory.get();
    data.i_uniqueColorCounts = data.i_uniqueColorCountsMemory.get();
    if (withTables) {
        const std::uint32_t* const keys = data.i_colorCounts.first_occurrences();
        // The subdivision's colors do not depend on the order of its source colors: corners,
        // weights and the split points are the same for any order. Only a box of entries at one
        // point (a fixed color that is also a source color) keeps its first entry and that
        // entry's mark, and it is split only once every box holds a single point; with more
        // than 256 colors the last split comes before that, and up to 256 colors the tree's
        // order is the order of their first pixels. The refinement breaks ties by position.
        if (data.i_onlySubdivided) {
            // The colors and their counts, two halves side by side.
            run_in_two_halves(data.i_numUniqueColors, [&](int p_first, int p_end) {
                for (int k = p_first; k < p_end; ++k) {
                    if (k + TABLE_PREFETCH_AHEAD < p_end)
                        data.i_colorCounts.prefetch_count_of(keys[k + TABLE_PREFETCH_AHEAD]);
                    data.i_uniqueColors[k] = key_color(keys[k]);
                    data.i_uniqueColorCounts[k] = static_cast<int>(data.i_colorCounts.count_of(keys[k]));
                }
            });
        } else {
            for (int k = 0; k < data.i_numUniqueColors; ++k)
                data.i_uniqueColors[k] = key_color(keys[k]);
            colortree::arrange_in_read_out_order(data.i_uniqueColors, data.i_numUniqueColors);
            // The counts of the two halves of the colors are looked up side by side.
            run_in_two_halves(data.i_numUniqueColors, [&](int p_first, int p_end) {
                for (int k = p_first; k < p_end; ++k) {
                    if (k + TABLE_PREFETCH_AHEAD < p_end)
                        data.i_colorCounts.prefetch_count_of(color_key(data.i_uniqueColors[k + TABLE_PREFETCH_AHEAD]));
                    data.i_uniqueColorCounts[k] =
                        static_cast<int>(data.i_colorCounts.count_of(color_key(data.i_uniqueColors[k])));
                }
            });
        }
        // Only the indexing step's table of one byte per color is still needed.
        data.i_colorCounts.shrink_to_byte_table();
    } else {
        tree.get_unique_colors(data.i_uniqueColors, data.i_uniqueColorCounts);
        tree.clear();
    }
}

void index_color_subdivision(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("Beginning color subdivision...\n");
    colorsubdivision::subdivide(data.i_uniqueColors, data.i_uniqueColorCounts, data.i_numUniqueColors,
                                data.i_colors + data.i_numFixedColors, data.i_numOpenColors, data.i_colors,
                                data.i_numFixedColors, data.i_progressMonitor);
}

}  // namespace vendrix
