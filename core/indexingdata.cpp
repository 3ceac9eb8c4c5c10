// The state of one color reduction run.
#include "indexingdata.h"

namespace vendrix {

indexingdata::indexingdata(progressmonitor* p_progressMonitor, const bitmap* p_sourceBitmap, bitmap* p_finalBitmap,
                           palette* p_specialPalette)
    : i_progressMonitor(p_progressMonitor)
    , i_sourceBitmap(p_sourceBitmap)
    , i_finalBitmap(p_finalBitmap)
    , i_specialPalette(p_specialPalette)
    , i_numPixels(p_sourceBitmap->width() * p_sourceBitmap->height())
{
}

indexingdata::~indexingdata() = default;

void indexingdata::free_unique_colors()
{
    // Only the colors and their Oklab values go; i_uniqueColorCounts and its memory stay until the
    // record is destroyed.
    i_uniqueColorsMemory.reset();
    i_uniqueColors = nullptr;
    i_uniqueLabs.reset();
}

}  // namespace vendrix
