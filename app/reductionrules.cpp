// The reduction that Reduce Colors runs.
#include "reductionrules.h"

#include <memory>

#include "reductionrequest.h"
#include "reductionworker/reductionprogress.h"
#include "tilesetbitmap.h"

namespace vendrix_win {

// Logged by window_reducer's reducer when the request reports a source whose transparency is not
// kept and a monitor is present; its lines end with a line feed alone.
const char* const OPAQUE_TRANSPARENCY_NOTE =
    "The source has transparent pixels; they are reduced by their colors as if opaque.\n"
    "To keep them transparent, choose their entry with Options > Transparent Pixels.\n";

// The options are captured by value, so the returned reducer can run later on the worker thread
// after the caller's arguments have gone.
colorreductionthread::reducer window_reducer(int p_transparentEntry, bool p_pngSource, bool p_refine,
                                             const vendrix::dither_options& p_dithering, vendrix::color_space p_space,
                                             const vendrix::hardware_options& p_tiles)
{
    return [p_transparentEntry, p_pngSource, p_refine, p_dithering, p_space, p_tiles](
               vendrix::tilesetbitmap& p_final, const vendrix::bitmap& p_source,
               vendrix::progressmonitor* p_progressMonitor) {
        // The request reads the window's source where it is and makes the result in the window's
        // final image.
        vendrix::reductionrequest request;
        // The aliasing shared_ptr has no owner and only points at p_source, so the request never
        // deletes the window's bitmap; p_source must outlive this call, which holds because the
        // request is local to it.
        request.i_sources.push_back(
            {"", std::shared_ptr<const vendrix::bitmap>(std::shared_ptr<const vendrix::bitmap>(), &p_source),
             p_pngSource});
        request.i_palette = p_final.i_palette;  // the colors; then the marks
        vendrix::copy_marks(p_final.i_palette, request.i_palette);
        request.i_options.i_refine = p_refine;
        request.i_options.i_dither = p_dithering;
        request.i_options.i_colorSpace = p_space;
        request.i_options.i_transparentEntry = p_transparentEntry;
        request.i_options.i_hardware = p_tiles;
        // The result is written into the window's own final image, not into a copy.
        request.i_target = &p_final;
        try {
            // A failure to read the sources becomes a tilesetbitmap::error of kind
            // indexing_failed, so the worker logs its simple and debug messages; only this path
            // prefixes the debug text with "window_reducer".
            request.load_sources(nullptr);
        } catch (const vendrix::reductionrequest::error& caught) {
            throw vendrix::tilesetbitmap::error(vendrix::tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                                                "window_reducer\n" + caught.i_debugMessage);
        }
        // Without a monitor there is no log, so the note is dropped.
        if (!request.sources_with_unkept_transparency().empty() && p_progressMonitor != nullptr)
            p_progressMonitor->add_message(OPAQUE_TRANSPARENCY_NOTE);
        try {
            // With no monitor the reduction runs without any progress reporting.
            if (p_progressMonitor == nullptr) {
                request.reduce(nullptr);
            } else {
                // The progress bar goes once over the whole run.
                reductionprogress wholeRun(*p_progressMonitor, p_refine,
                                           p_dithering.i_method != vendrix::dither_method::none);
                request.reduce(&wholeRun);
            }
        } catch (const vendrix::reductionrequest::error& caught) {
            // Reduction errors are rethrown with their debug message unchanged.
            throw vendrix::tilesetbitmap::error(vendrix::tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                                                caught.i_debugMessage);
        }
    };
}

}  // namespace vendrix_win
