// The reduction that Reduce Colors runs.
#include "reductionrules.h"

#include "reductionworker/reductionprogress.h"
#include "tilesetbitmap.h"

namespace vendrix_win {

const char* const OPAQUE_TRANSPARENCY_NOTE =
    "The source has transparent pixels; they are reduced by their colors as if opaque.\n"
    "To keep them transparent, choose their entry with Options > Transparent Pixels.\n";

colorreductionthread::reducer window_reducer(int p_transparentEntry, bool p_pngSource, bool p_refine)
{
    return [p_transparentEntry, p_pngSource, p_refine](vendrix::tilesetbitmap& p_final, const vendrix::bitmap& p_source,
                                                       vendrix::progressmonitor* p_progressMonitor) {
        const vendrix::bitmap* source = &p_source;
        vendrix::bitmap wide;
        if (p_pngSource && p_source.is_created() && p_source.bits_per_pixel() < 8) {
            try {
                wide.create_copy(p_source);
                vendrix::widen_to_8_bits(wide);
            } catch (const vendrix::bitmap::error& caught) {
                throw vendrix::tilesetbitmap::error(vendrix::tilesetbitmap::error::indexing_failed,
                                                    caught.i_simpleMessage, "window_reducer\n" + caught.i_debugMessage);
            }
            source = &wide;
        }
        if (p_transparentEntry < 0 && vendrix::tilesetbitmap::has_transparent_pixels(*source) &&
            p_progressMonitor != nullptr)
            p_progressMonitor->add_message(OPAQUE_TRANSPARENCY_NOTE);
        vendrix::reduction_options options;
        options.i_refine = p_refine;
        options.i_transparentEntry = p_transparentEntry;
        if (p_progressMonitor == nullptr) {
            p_final.create_indexed(*source, nullptr, options);
            return;
        }
        // The progress bar goes once over the whole run.
        reductionprogress wholeRun(*p_progressMonitor, p_refine);
        p_final.create_indexed(*source, &wholeRun, options);
    };
}

}  // namespace vendrix_win
