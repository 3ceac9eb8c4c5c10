// The C interface's requests: the reduction and its results.
#include <algorithm>
#include <cstdint>
#include <string>

#include "apierror.h"
#include "bitmap.h"
#include "callbackmonitor.h"
#include "formats.h"
#include "reductionerror.h"
#include "request.h"
#include "tilereduction.h"

using vendrix_lib::api_error;
using vendrix_lib::guarded;

namespace {

[[noreturn]] void cancelled()
{
    throw api_error{VENDRIX_ERROR_CANCELLED, "the reduction was cancelled"};
}

// Refuses marks that leave no entry for the pixels that are not transparent: the transparent
// entry is "Don't Use" for the run. (Every entry unusable is refused when the marks are set.)
void require_an_entry_for_opaque_pixels(const vendrix::reductionrequest& p_request)
{
    // A negative entry means there is no transparent entry, so no entry is set aside and there is
    // nothing to check.
    const int transparent = p_request.i_options.i_transparentEntry;
    if (transparent < 0)
        return;
    // Stops at the first usable entry that is not the transparent one. With transparent entry 0
    // and entries 1 to 255 all marked unusable, the loop finds nothing and the call throws.
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
        if (entry != transparent && !p_request.i_palette.is_unusable(entry))
            return;
    throw api_error{VENDRIX_ERROR_ARGUMENT, "every entry but the transparent entry " + std::to_string(transparent) +
                                                " is marked \"Don't Use\": no entry is left for the other pixels"};
}

void require_results(const vendrix_request* p_request)
{
    if (!p_request->i_reduced)
        throw api_error{VENDRIX_ERROR_STATE, "there is no result: reduce the request first"};
}

// The result of source p_index (0 to count-1).
vendrix::bitmap& result(vendrix_request* p_request, int p_index)
{
    require_results(p_request);
    const std::size_t count = p_request->i_request.i_sources.size();
    // count is at least 1 here, because results exist only after a reduction, a reduction refuses
    // a request without sources, and adding a source clears the results. The message's count - 1
    // therefore cannot wrap around.
    if (p_index < 0 || static_cast<std::size_t>(p_index) >= count)
        throw api_error{VENDRIX_ERROR_ARGUMENT,
                        "result " + std::to_string(p_index) + " is out of range 0.." + std::to_string(count - 1)};
    return p_request->i_request.result(static_cast<std::size_t>(p_index));
}

// With tile sub-palettes: the transparent entry must be a local entry, and every loaded source a
// whole number of tiles.
void check_tiles(const vendrix::reductionrequest& p_request)
{
    const vendrix::reduction_options& options = p_request.i_options;
    // The size checks below apply only when tile sub-palettes are on. Without them, any image size
    // and any transparent entry pass.
    if (!options.i_hardware.tiles())
        return;
    // This is where the transparent entry is checked against the tile layout.
    // vendrix_request_set_tiles checks with -1, and the transparent entry may be set before or
    // after the tiles.
    const std::string mistake = vendrix::tile_options_mistake(options.i_hardware, options.i_transparentEntry);
    if (!mistake.empty())
        throw api_error{VENDRIX_ERROR_ARGUMENT, mistake};
    // Image sizes are known only after load_sources, so vendrix_request_reduce calls this after
    // loading. A failing source is named in the message by its i_name.
    for (std::size_t k = 0; k < p_request.i_sources.size(); ++k) {
        const std::string sizeMistake =
            vendrix::tile_size_mistake(p_request.source(k).width(), p_request.source(k).height(), options.i_hardware);
        if (!sizeMistake.empty())
            throw api_error{VENDRIX_ERROR_ARGUMENT, p_request.i_sources[k].i_name + ": " + sizeMistake};
    }
}

}  // namespace

extern "C" {

int vendrix_request_reduce(vendrix_request* p_request)
{
    return guarded(p_request, [&] {
        vendrix::reductionrequest& request = p_request->i_request;
        if (request.i_sources.empty())
            throw api_error{VENDRIX_ERROR_STATE, "there is nothing to reduce: add a file or pixels first"};
        require_an_entry_for_opaque_pixels(request);
        // Cleared before any work, so a run that fails or is cancelled leaves no earlier results
        // to be read.
        p_request->i_reduced = false;
        // Without a callback there is no monitor, and the value that reduce returns is not looked
        // at.
        if (p_request->i_progress == nullptr) {
            request.load_sources(nullptr);
            check_tiles(request);
            request.reduce(nullptr);
        } else {
            vendrix_lib::callbackmonitor callback(p_request->i_progress, p_request->i_progressUser);
            vendrix_lib::runmonitor monitor(callback);
            // The reading of the sources reports its progress within the stage from 0.0 to
            // READ_END.
            monitor.set_stage(0.0, vendrix_lib::runmonitor::READ_END);
            request.load_sources(&monitor);
            // Once cancelled, the tile checks are skipped. The cancellation is then caught on the
            // next line, so it is reported as a cancellation and not as a size error.
            if (!monitor.cancel())
                check_tiles(request);
            // reduce returning false is treated as a cancellation, the same as a cancel seen
            // before reduce starts.
            if (monitor.cancel() || !request.reduce(&monitor))
                cancelled();
            // The last stage runs from 1.0 to 1.0. A cancel made during it still throws, and then
            // no results are kept.
            monitor.set_stage(1.0, 1.0);
            if (monitor.cancel())
                cancelled();
        }
        // Set only after every step has succeeded. Any throw above leaves it false.
        p_request->i_reduced = true;
        return VENDRIX_OK;
    });
}

int vendrix_request_result_count(vendrix_request* p_request, int* p_count)
{
    return guarded(p_request, [&] {
        if (p_count == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no place for the count given"};
        *p_count = p_request->i_reduced ? static_cast<int>(p_request->i_request.i_sources.size()) : 0;
        return VENDRIX_OK;
    });
}

int vendrix_request_result_size(vendrix_request* p_request, int p_index, int* p_width, int* p_height)
{
    return guarded(p_request, [&] {
        const vendrix::bitmap& image = result(p_request, p_index);
        // Either output may be null, and then it is skipped.
        if (p_width != nullptr)
            *p_width = image.width();
        if (p_height != nullptr)
            *p_height = image.height();
        return VENDRIX_OK;
    });
}

int vendrix_request_result_indices(vendrix_request* p_request, int p_index, unsigned char* p_indices, size_t p_size,
                                   size_t p_stride)
{
    return guarded(p_request, [&] {
        const vendrix::bitmap& image = result(p_request, p_index);
        const std::uint64_t width = static_cast<std::uint64_t>(image.width());
        const std::uint64_t height = static_cast<std::uint64_t>(image.height());
        if (p_indices == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no place for the indices given"};
        // The output rows are width bytes each, since each pixel takes one index byte. A stride of
        // exactly the width packs the rows with no gap.
        if (p_stride < width)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "the stride of " + std::to_string(p_stride) +
                                                        " bytes is less than the width of " + std::to_string(width)};
        // stride * (height - 1) + width, refused before it could overflow.
        const std::uint64_t needed = (height - 1) * p_stride + width;
        // The check divides instead of multiplying, so the product cannot overflow. For width 10,
        // height 3 and stride 16, needed is 2 * 16 + 10 = 42 bytes: the last row needs no padding
        // after it.
        if ((height > 1 && p_stride > (SIZE_MAX - width) / (height - 1)) || p_size < needed)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "the buffer of " + std::to_string(p_size) +
                                                        " bytes is too small for " + std::to_string(width) + " x " +
                                                        std::to_string(height) + " indices with a stride of " +
                                                        std::to_string(p_stride)};
        const std::size_t inStride = static_cast<std::size_t>(image.stride());
        // The core stores rows from the bottom, so output row y is copied from stored row height -
        // 1 - y, and the caller gets the top row first.
        for (std::uint64_t y = 0; y < height; ++y)
            std::copy_n(image.pixel_bytes() + (height - 1 - y) * inStride, width, p_indices + y * p_stride);
        return VENDRIX_OK;
    });
}

int vendrix_request_result_palette(vendrix_request* p_request, unsigned char p_rgb[768])
{
    return guarded(p_request, [&] {
        require_results(p_request);
        if (p_rgb == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no place for the palette given"};
        // Written as red, green, blue triples of the final palette, in the same layout as
        // vendrix_palette_load.
        const vendrix::palette& palette = p_request->i_request.final_palette();
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry) {
            p_rgb[3 * entry] = palette.i_colors[entry].i_red;
            p_rgb[3 * entry + 1] = palette.i_colors[entry].i_green;
            p_rgb[3 * entry + 2] = palette.i_colors[entry].i_blue;
        }
        return VENDRIX_OK;
    });
}

int vendrix_request_result_transparent(vendrix_request* p_request, int* p_entry)
{
    return guarded(p_request, [&] {
        if (p_entry == nullptr)
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no place for the entry given"};
        *p_entry = result(p_request, 0).transparent_index();
        return VENDRIX_OK;
    });
}

int vendrix_request_save_result(vendrix_request* p_request, int p_index, const char* p_path, int p_format)
{
    return guarded(p_request, [&] {
        if (p_path == nullptr || *p_path == '\0')
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no file name given"};
        // The format is worked out before the result is looked up, so an unknown format is
        // reported before a missing result.
        const vendrix::bitmap::FileType format = vendrix_lib::image_format(p_format, p_path);
        vendrix::bitmap& image = result(p_request, p_index);
        try {
            // The request's PNG level is set on the result bitmap on every save, so a later change
            // to it takes effect on the next save.
            image.set_png_compression_level(p_request->i_pngCompression);
            image.save(p_path, format);
        } catch (const vendrix::bitmap::error& caught) {
            throw api_error{VENDRIX_ERROR_FILE, vendrix_lib::about_file(p_path, caught.i_simpleMessage)};
        }
        return VENDRIX_OK;
    });
}

int vendrix_request_save_palette(vendrix_request* p_request, const char* p_path, int p_format)
{
    return guarded(p_request, [&] {
        if (p_path == nullptr || *p_path == '\0')
            throw api_error{VENDRIX_ERROR_ARGUMENT, "no file name given"};
        // The file name is checked first, so a bad name is reported before a missing result.
        require_results(p_request);
        vendrix_lib::save_palette(p_request->i_request.final_palette(), p_path, p_format);
        return VENDRIX_OK;
    });
}

int vendrix_request_stats(vendrix_request* p_request, int p_index, double* p_psnr, double* p_meanError,
                          double* p_largestError, int* p_entriesUsed)
{
    return guarded(p_request, [&] {
        vendrix::reductionrequest& request = p_request->i_request;
        vendrix::reductionerror measured;
        // -1 measures all sources together only when there are several of them. With one source,
        // -1 means source 0. This branch checks for results itself, while the other branch checks
        // through result().
        if (p_index == -1 && request.i_sources.size() > 1) {
            require_results(p_request);
            measured = request.measure_together();
        } else {
            const int index = p_index == -1 ? 0 : p_index;
            const vendrix::bitmap& image = result(p_request, index);
            measured = vendrix::measure_reduction(request.source(static_cast<std::size_t>(index)), image);
        }
        // Each output may be null and is then skipped, so a caller can ask for just one figure.
        if (p_psnr != nullptr)
            *p_psnr = measured.psnr();
        if (p_meanError != nullptr)
            *p_meanError = measured.mean_distance();
        if (p_largestError != nullptr)
            *p_largestError = measured.largest_distance();
        if (p_entriesUsed != nullptr)
            *p_entriesUsed = measured.i_entriesUsed;
        return VENDRIX_OK;
    });
}

}  // extern "C"
