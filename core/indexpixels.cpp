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
            throw tilesetbitmap::error(tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                                       "tilesetbitmap::create_indexed - index_create_final_bitmap\n" +
                                           caught.i_debugMessage);
        }
    }
    RGBQUAD* const table = result.rgbquad_palette();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = data.i_specialPalette->i_colors[i].to_rgbquad();
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("done\n");
}

namespace {

// Maps every source pixel to its entry. With the color table each distinct color is searched
// once and its entry remembered in the color's slot (marked with CACHED_FLAG, so pixel counts
// left there by the counting step are never taken for entries). Returns false on cancel.
template <bool WITH_MONITOR, bool WITH_TABLE>
bool index_source_pixels(indexingdata& p_indexingData, nearestentry& p_search)
{
    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    colortable& table = p_indexingData.i_colorTable;
    const int total = p_indexingData.i_numPixels;
    std::uint8_t* const out = p_indexingData.i_finalBitmap->pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(p_indexingData.i_finalBitmap->stride());
    [[maybe_unused]] int done = 0;
    return visit_source_pixels(
        *p_indexingData.i_sourceBitmap,
        [&](int p_row, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            std::uint32_t index;
            if constexpr (WITH_TABLE) {
                std::uint32_t& slot = table[colortable::key(p_red, p_green, p_blue)];
                if ((slot & colortable::CACHED_FLAG) == 0)
                    slot = colortable::CACHED_FLAG | static_cast<std::uint32_t>(p_search.find(color(p_red, p_green, p_blue)));
                index = slot & 0xFFu;
            } else {
                index = static_cast<std::uint32_t>(p_search.find(color(p_red, p_green, p_blue)));
            }
            out[static_cast<std::size_t>(p_row) * outStride + static_cast<std::size_t>(p_x)] =
                static_cast<std::uint8_t>(index);
            if constexpr (WITH_MONITOR) {
                ++done;
                monitor->set_progress(done, total);
                if (monitor->cancel())
                    return false;
            }
            return true;
        });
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

    nearestentry search(*data.i_specialPalette);
    const bool withTable = data.i_colorTable.is_allocated() || data.i_colorTable.allocate();
    bool completed;
    if (monitor != nullptr)
        completed = withTable ? index_source_pixels<true, true>(data, search) : index_source_pixels<true, false>(data, search);
    else
        completed = withTable ? index_source_pixels<false, true>(data, search)
                              : index_source_pixels<false, false>(data, search);
    // The cached entries belong to this palette only.
    data.i_colorTable.release();
    if (completed && monitor != nullptr)
        monitor->add_message("done.\n");
}

}  // namespace vendrix
