// Reduction steps: prepare the 8-bit result and map every pixel into it.
#include "indexpixels.h"

#include <cstddef>

#include "nearestentry.h"
#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

void index_create_final_bitmap(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    bitmap& result = *data.i_finalBitmap;
    const bitmap& source = *data.i_sourceBitmap;
    const bool reusable = result.is_created() && result.width() == source.width() &&
                          result.height() == source.height() && result.bits_per_pixel() == 8;
    if (!reusable) {
        if (result.is_created())
            result.destroy();
        try {
            result.create(source.width(), source.height(), 8);
        } catch (const bitmap::error& caught) {
            throw tilesetbitmap::error(
                tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                "tilesetbitmap::create_indexed - index_create_final_bitmap\n" + caught.i_debugMessage);
        }
    }
    RGBQUAD* const table = result.rgbquad_palette();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = data.i_specialPalette->i_colors[i].to_rgbquad();
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("done\n");
}

namespace {

// Writes the entry of every source pixel, found by p_entryOf(red, green, blue). Returns false when
// the monitor asked to cancel.
template <bool WITH_MONITOR, typename ENTRY_OF>
bool index_source_pixels(indexingdata& p_indexingData, ENTRY_OF&& p_entryOf)
{
    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    const int total = p_indexingData.i_numPixels;
    std::uint8_t* const out = p_indexingData.i_finalBitmap->pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(p_indexingData.i_finalBitmap->stride());
    [[maybe_unused]] int done = 0;
    return visit_source_pixels(*p_indexingData.i_sourceBitmap,
                               [&](int p_row, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                   out[static_cast<std::size_t>(p_row) * outStride + static_cast<std::size_t>(p_x)] =
                                       p_entryOf(p_red, p_green, p_blue);
                                   if constexpr (WITH_MONITOR) {
                                       if (!report_pixel_done(*monitor, ++done, total))
                                           return false;
                                   }
                                   return true;
                               });
}

template <typename ENTRY_OF>
bool index_source_pixels(indexingdata& p_indexingData, ENTRY_OF&& p_entryOf)
{
    return p_indexingData.i_progressMonitor != nullptr ? index_source_pixels<true>(p_indexingData, p_entryOf)
                                                       : index_source_pixels<false>(p_indexingData, p_entryOf);
}

}  // namespace

void index_index_each_pixel(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    progressmonitor* const monitor = data.i_progressMonitor;
    if (monitor != nullptr) {
        monitor->add_message("Indexing each pixel...");
        monitor->set_progress(0, data.i_numPixels);
    }

    // The entry of a pixel depends only on its color: with the counting step's table at hand,
    // find the entry of every color that occurs once, in color order, before the scan. The
    // entries go into the first quarter of the count table itself, which the ascending pass
    // may overwrite (see colortable::bytes), and the rest of the table is given back.
    nearestentry search(*data.i_specialPalette);
    bool completed;
    if (data.i_colorCounts.is_allocated()) {
        colorcounttable& counts = data.i_colorCounts;
        std::uint8_t* const entries = counts.bytes();
        for (std::uint32_t key = 0; key < colorcounttable::NUM_SLOTS; ++key) {
            const bool occurs = counts[key] != 0;
            entries[key] = occurs ? static_cast<std::uint8_t>(search.find(key_color(key))) : 0;
        }
        counts.discard_from(colorcounttable::NUM_SLOTS);
        completed = index_source_pixels(data, [&](std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            return entries[color_key(p_red, p_green, p_blue)];
        });
        counts.release();
    } else {
        completed = index_source_pixels(data, [&](std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            return static_cast<std::uint8_t>(search.find(color(p_red, p_green, p_blue)));
        });
    }
    if (completed && monitor != nullptr)
        monitor->add_message("done.\n");
}

}  // namespace vendrix
