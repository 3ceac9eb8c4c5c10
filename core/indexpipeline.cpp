// The steps of a color reduction, run in order.
#include "indexpipeline.h"

#include "colorrefinement.h"
#include "indexcolors.h"
#include "indexpixels.h"
#include "palettearrangement.h"

namespace vendrix {

namespace {

bool cancel_requested(const progressmonitor* p_progressMonitor)
{
    return p_progressMonitor != nullptr && p_progressMonitor->cancel();
}

}  // namespace

void index_reduce(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    progressmonitor* const monitor = data.i_progressMonitor;

    index_count_marked_colors(data);
    if (cancel_requested(monitor))
        return;
    data.i_onlySubdivided = !data.i_refine;
    index_count_all_colors(data);
    if (cancel_requested(monitor))
        return;
    // The subdivision polls for cancellation itself.
    index_color_subdivision(data);
    // The refinement polls for cancellation itself; a cancel leaves the subdivision's colors.
    if (data.i_refine && !cancel_requested(monitor))
        index_refine_colors(data);
    if (data.i_uniqueLabs.get() == nullptr)
        data.free_unique_colors();
    index_count_unused_colors(data);
    if (cancel_requested(monitor))
        return;
    index_arrange_colors(data);
    if (cancel_requested(monitor))
        return;
    index_fill_palette(data);
    index_create_final_bitmap(data);
    if (cancel_requested(monitor))
        return;
    index_index_each_pixel(data);
    if (monitor != nullptr && !monitor->cancel())
        monitor->add_message("Color reduction complete.\n");
}

}  // namespace vendrix
