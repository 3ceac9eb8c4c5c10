#include "tilesetbitmap.h"

#include "indexcolors.h"
#include "indexingdata.h"
#include "indexpixels.h"
#include "itos.h"
#include "palettearrangement.h"

namespace vendrix {

namespace {

bool cancel_requested(const progressmonitor* p_progressMonitor)
{
    return p_progressMonitor != nullptr && p_progressMonitor->cancel();
}

}  // namespace

void tilesetbitmap::create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor)
{
    const int depth = p_src.bits_per_pixel();
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8) {
        // clang-format off
        throw error(error::indexing_failed, "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.",
                    std::string("tilesetbitmap::create_indexed") + "\tSource bitmap bits per pixel is unsupported.\n" +
                        "\tSource bitmap must be at either 32, 24, 16, or 8 bits per pixel.\n" +
                        "\tSource bits per pixel: " + itos(depth) + "\n" + "\tUnable to create.\n");
        // clang-format on
    }
    if (&p_src == this) {
        // Reducing this image into itself: read from a copy, since the result replaces the
        // pixels and the color table that the source reading depends on.
        bitmap sourceCopy;
        try {
            sourceCopy.create_copy(p_src);
        } catch (const bitmap::error& caught) {
            // clang-format off
            throw error(error::indexing_failed, caught.i_simpleMessage,
                        "tilesetbitmap::create_indexed\n" + caught.i_debugMessage);
            // clang-format on
        }
        create_indexed(sourceCopy, p_progressMonitor);
        return;
    }

    indexingdata data(p_progressMonitor, &p_src, this, &i_palette);

    index_count_marked_colors(data);
    if (cancel_requested(p_progressMonitor))
        return;
    index_count_all_colors(data);
    if (cancel_requested(p_progressMonitor))
        return;
    // The subdivision polls for cancellation itself.
    index_color_subdivision(data);
    data.free_unique_colors();
    index_count_unused_colors(data);
    if (cancel_requested(p_progressMonitor))
        return;
    index_arrange_colors(data);
    if (cancel_requested(p_progressMonitor))
        return;
    index_fill_palette(data);
    index_create_final_bitmap(data);
    if (cancel_requested(p_progressMonitor))
        return;
    index_index_each_pixel(data);
    if (p_progressMonitor != nullptr && !p_progressMonitor->cancel())
        p_progressMonitor->add_message("Color reduction complete.\n");
}

}  // namespace vendrix
