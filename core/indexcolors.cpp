// Reduction steps: take stock of the palette, count colors, choose new ones.
#include "indexcolors.h"

#include <algorithm>
#include <vector>

#include "colorsubdivision.h"
#include "colortree.h"
#include "itos.h"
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

// Kept out of the pixel loop so that the loop itself stays small enough to inline.
[[gnu::noinline]] void note_first_occurrence(std::vector<color>& p_firstOccurrences, const color& p_color)
{
    p_firstOccurrences.push_back(p_color);
}

// Counts every source pixel. With the count table, the tree hears of each color once, in the
// order of first occurrence, after the scan: its shape and read-out order depend only on that
// order, so they come out as if every pixel had been added. Without the table every pixel goes
// into the tree. Returns false when the monitor asked to cancel.
template <bool WITH_MONITOR, bool WITH_TABLE>
bool count_source_pixels(indexingdata& p_indexingData, colortree& p_tree, std::vector<color>& p_firstOccurrences)
{
    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    const int total = p_indexingData.i_numPixels;
    [[maybe_unused]] int done = 0;
    if constexpr (WITH_TABLE) {
        colorcounttable& counts = p_indexingData.i_colorCounts;
        const int width = p_indexingData.i_sourceBitmap->width();
        std::vector<std::uint32_t> rowKeys;
        return visit_source_key_rows(
            *p_indexingData.i_sourceBitmap, rowKeys,
            [](std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                return color_key(p_red, p_green, p_blue);
            },
            [&](int, const std::uint32_t* p_keys) {
                for (int x = 0; x < width; ++x) {
                    if (x + TABLE_PREFETCH_AHEAD < width)
                        prefetch_slot(&counts[p_keys[x + TABLE_PREFETCH_AHEAD]]);
                    if (counts[p_keys[x]]++ == 0)
                        note_first_occurrence(p_firstOccurrences, key_color(p_keys[x]));
                    if constexpr (WITH_MONITOR) {
                        if (!report_pixel_done(*monitor, ++done, total))
                            return false;
                    }
                }
                return true;
            });
    } else {
        return visit_source_pixels(*p_indexingData.i_sourceBitmap,
                                   [&](int, int, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                       p_tree.add(color(p_red, p_green, p_blue));
                                       if constexpr (WITH_MONITOR) {
                                           if (!report_pixel_done(*monitor, ++done, total))
                                               return false;
                                       }
                                       return true;
                                   });
    }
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

    colortree tree;
    // A small image, or one without memory for the table, is counted by the tree on its own;
    // the result is the same.
    const bool withTable =
        data.i_useColorTables && data.i_numPixels >= DENSE_TABLE_MIN_PIXELS && data.i_colorCounts.allocate();
    std::vector<color> firstOccurrences;
    if (withTable)
        firstOccurrences.reserve(static_cast<std::size_t>(std::min(data.i_numPixels, 1 << 16)));
    bool completed;
    if (monitor != nullptr)
        completed = withTable ? count_source_pixels<true, true>(data, tree, firstOccurrences)
                              : count_source_pixels<true, false>(data, tree, firstOccurrences);
    else
        completed = withTable ? count_source_pixels<false, true>(data, tree, firstOccurrences)
                              : count_source_pixels<false, false>(data, tree, firstOccurrences);
    if (!completed) {
        data.i_colorCounts.release();
        return;
    }
    if (withTable) {
        tree.add_new_colors(firstOccurrences.data(), static_cast<int>(firstOccurrences.size()));
        std::vector<color>().swap(firstOccurrences);
    }

    data.i_numUniqueColors = tree.num_unique_colors();
    if (monitor != nullptr)
        monitor->add_message(std::string("done.\n") + messageIndent + itos(data.i_numUniqueColors) +
                             " unique colors found.\n");

    delete[] data.i_uniqueColors;
    delete[] data.i_uniqueColorCounts;
    data.i_uniqueColors = nullptr;
    data.i_uniqueColorCounts = nullptr;
    data.i_uniqueColors = new color[data.i_numUniqueColors];
    data.i_uniqueColorCounts = new int[data.i_numUniqueColors];
    if (withTable) {
        // The tree saw one pixel per color; the table has the real counts.
        tree.get_unique_colors(data.i_uniqueColors, nullptr);
        for (int k = 0; k < data.i_numUniqueColors; ++k)
            data.i_uniqueColorCounts[k] = static_cast<int>(data.i_colorCounts[color_key(data.i_uniqueColors[k])]);
    } else {
        tree.get_unique_colors(data.i_uniqueColors, data.i_uniqueColorCounts);
    }
    tree.clear();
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
