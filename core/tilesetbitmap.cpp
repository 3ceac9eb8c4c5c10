// The result of a color reduction and the reduction pipeline.
#include "tilesetbitmap.h"

#include <cstring>

#include "colordepth.h"
#include "depthreduction.h"
#include "exactindexing.h"
#include "indexingdata.h"
#include "indexpipeline.h"
#include "itos.h"
#include "tilereduction.h"

namespace vendrix {

namespace {

bool cancel_requested(const progressmonitor* p_progressMonitor)
{
    return p_progressMonitor != nullptr && p_progressMonitor->cancel();
}

// Calls p_visit(memoryRow, x, transparent) for every pixel of a 32-bit bitmap, in memory order.
template <typename Visit>
void visit_alpha(const bitmap& p_bitmap, Visit&& p_visit)
{
    const std::size_t stride = static_cast<std::size_t>(p_bitmap.stride());
    const int width = p_bitmap.width();
    const int height = p_bitmap.height();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = p_bitmap.pixel_bytes() + static_cast<std::size_t>(row) * stride;
        for (int x = 0; x < width; ++x, in += 4)
            p_visit(row, x, in[3] < tilesetbitmap::TRANSPARENT_BELOW);
    }
}

// Copies a source that is also the result: the reduction replaces the pixels and the color table
// that reading the source depends on. p_location heads the debug text of a failure.
void copy_source(const bitmap& p_src, bitmap& p_copy, const std::string& p_location)
{
    try {
        p_copy.create_copy(p_src);
    } catch (const bitmap::error& caught) {
        throw tilesetbitmap::error(tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                                   p_location + "\n" + caught.i_debugMessage);
    }
}

}  // namespace

void tilesetbitmap::create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor)
{
    reduce(p_src, p_progressMonitor, false);
}

void tilesetbitmap::create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor,
                                   const reduction_options& p_options)
{
    const hardware_options& hardware = p_options.i_hardware;
    if (hardware.tiles() || hardware.i_strict || hardware.i_bitsPerChannel > 0) {
        if (&p_src == this) {
            bitmap sourceCopy;
            copy_source(p_src, sourceCopy, "tilesetbitmap::create_indexed");
            create_indexed(sourceCopy, p_progressMonitor, p_options);
            return;
        }
        reduce_for_hardware(p_src, p_progressMonitor, p_options);
        return;
    }
    const bool dither = p_options.i_dither.i_method != dither_method::none;
    if (dither && &p_src == this) {
        // Dithering reads the source again after the reduction has replaced it.
        bitmap sourceCopy;
        copy_source(p_src, sourceCopy, "tilesetbitmap::create_indexed");
        create_indexed(sourceCopy, p_progressMonitor, p_options);
        return;
    }
    if (p_options.i_transparentEntry == -1)
        reduce(p_src, p_progressMonitor, p_options.i_refine, p_options.i_colorSpace);
    else
        reduce_transparent(p_src, p_options.i_transparentEntry, p_progressMonitor, p_options.i_refine,
                           p_options.i_colorSpace);
    if (dither && !cancel_requested(p_progressMonitor))
        dither_pixels(p_src, i_palette, transparent_index(), p_options.i_dither, *this, p_progressMonitor,
                      p_options.i_colorSpace);
}

void tilesetbitmap::reduce_for_hardware(const bitmap& p_src, progressmonitor* p_progressMonitor,
                                        const reduction_options& p_options)
{
    const hardware_options& hardware = p_options.i_hardware;
    if (hardware.tiles()) {
        set_transparent_index(-1);
        reduce_tiles({&p_src}, i_palette, p_options, {this}, p_progressMonitor);
        return;
    }
    const int depth = p_src.bits_per_pixel();
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8)
        throw error(error::indexing_failed, "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.",
                    "tilesetbitmap::create_indexed\n\tSource bits per pixel: " + itos(depth) + "\n");
    if (!color_depth_valid(hardware.i_bitsPerChannel))
        throw error(error::indexing_failed, "The color depth must be 15, 12, 9 or 6 bits.",
                    "tilesetbitmap::create_indexed\n\tBits per channel: " + itos(hardware.i_bitsPerChannel) + "\n");
    if (hardware.i_strict) {
        // The colors must already be the colors of usable entries: each pixel takes its entry.
        const int transparent =
            p_options.i_transparentEntry >= 0 && has_transparent_pixels(p_src) ? p_options.i_transparentEntry : -1;
        const std::vector<stray_color> strays = stray_colors(p_src, i_palette, transparent, hardware.i_bitsPerChannel);
        if (!strays.empty())
            throw error(error::colors_would_change, stray_colors_message(strays),
                        "tilesetbitmap::create_indexed\n\tStrict: " + stray_colors_message(strays) + "\n");
        index_exactly(p_src, i_palette, transparent, *this);
        return;
    }
    // A smaller color depth: the source's colors on the levels are reduced as usual, then the new
    // colors are moved onto the levels, and the dithering, if any, works from the source itself.
    bitmap snapped;
    try {
        snap_source(p_src, snapped, hardware.i_bitsPerChannel);
    } catch (const bitmap::error& caught) {
        throw error(error::indexing_failed, caught.i_simpleMessage,
                    "tilesetbitmap::create_indexed\n" + caught.i_debugMessage);
    }
    reduction_options plain = p_options;
    plain.i_hardware = hardware_options();
    plain.i_dither = dither_options();
    create_indexed(snapped, p_progressMonitor, plain);
    if (cancel_requested(p_progressMonitor))
        return;
    fit_reduction_to_depth(snapped, i_palette, *this, hardware.i_bitsPerChannel);
    if (p_options.i_dither.i_method != dither_method::none)
        dither_pixels(p_src, i_palette, transparent_index(), p_options.i_dither, *this, p_progressMonitor,
                      p_options.i_colorSpace);
}

void tilesetbitmap::reduce(const bitmap& p_src, progressmonitor* p_progressMonitor, bool p_refine, color_space p_space)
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
        bitmap sourceCopy;
        copy_source(p_src, sourceCopy, "tilesetbitmap::create_indexed");
        reduce(sourceCopy, p_progressMonitor, p_refine, p_space);
        return;
    }

    set_transparent_index(-1);
    indexingdata data(p_progressMonitor, &p_src, this, &i_palette);
    data.i_refine = p_refine;
    data.i_colorSpace = p_space;
    index_reduce(data);
}

bool tilesetbitmap::has_transparent_pixels(const bitmap& p_bitmap)
{
    if (!p_bitmap.is_created() || p_bitmap.bits_per_pixel() != 32 || !p_bitmap.has_alpha())
        return false;
    bool found = false;
    visit_alpha(p_bitmap, [&](int, int, bool p_transparent) { found = found || p_transparent; });
    return found;
}

void tilesetbitmap::create_indexed_transparent(const bitmap& p_src, int p_transparentEntry,
                                               progressmonitor* p_progressMonitor)
{
    reduce_transparent(p_src, p_transparentEntry, p_progressMonitor, false);
}

void tilesetbitmap::reduce_transparent(const bitmap& p_src, int p_transparentEntry, progressmonitor* p_progressMonitor,
                                       bool p_refine, color_space p_space)
{
    // clang-format off
    if (p_transparentEntry < 0 || p_transparentEntry >= palette::NUM_ENTRIES)
        throw error(error::indexing_failed, "The transparent entry must be between 0 and 255.",
                    "tilesetbitmap::create_indexed_transparent\n"
                    "\tThe transparent entry is out of range.\n"
                    "\tEntry: " + itos(p_transparentEntry) + "\n"
                    "\tUnable to create.\n");
    // clang-format on
    if (&p_src == this) {
        bitmap sourceCopy;
        copy_source(p_src, sourceCopy, "tilesetbitmap::create_indexed_transparent");
        reduce_transparent(sourceCopy, p_transparentEntry, p_progressMonitor, p_refine, p_space);
        return;
    }

    // A source without transparent pixels is reduced as if no entry had been chosen: the entry
    // keeps its mark and may take pixels, and the result marks no entry transparent (a key-color
    // sheet keeps its key color in its own entry).
    if (!has_transparent_pixels(p_src)) {
        reduce(p_src, p_progressMonitor, p_refine, p_space);
        return;
    }

    // The transparent pixels are left out by reducing a one-row image of the other pixels, in
    // the order the reduction reads them: the palette and the entry of each such pixel come out
    // as if the transparent pixels had been skipped, and the reduction itself is untouched.
    palette marks = i_palette;  // the copy keeps the marks
    const auto restore_marks = [&] { copy_marks(marks, i_palette); };
    i_palette.set_unusable(p_transparentEntry);
    const std::string location = "tilesetbitmap::create_indexed_transparent\n";
    int opaque = 0;
    visit_alpha(p_src, [&](int, int, bool p_transparent) { opaque += p_transparent ? 0 : 1; });
    tilesetbitmap opaqueResult;
    try {
        if (opaque > 0) {
            bitmap opaquePixels;
            opaquePixels.create(opaque, 1, 24);
            std::uint8_t* out = opaquePixels.pixel_bytes();
            const std::size_t stride = static_cast<std::size_t>(p_src.stride());
            visit_alpha(p_src, [&](int p_row, int p_x, bool p_transparent) {
                if (p_transparent)
                    return;
                const std::uint8_t* in = p_src.pixel_bytes() + static_cast<std::size_t>(p_row) * stride + 4 * p_x;
                std::memcpy(out, in, 3);
                out += 3;
            });
            opaqueResult.i_palette = i_palette;
            copy_marks(i_palette, opaqueResult.i_palette);
            opaqueResult.reduce(opaquePixels, p_progressMonitor, p_refine, p_space);
            if (cancel_requested(p_progressMonitor)) {
                restore_marks();
                return;
            }
            i_palette = opaqueResult.i_palette;  // the colors only
        }
        if (!(is_created() && width() == p_src.width() && height() == p_src.height() && bits_per_pixel() == 8)) {
            if (is_created())
                destroy();
            create(p_src.width(), p_src.height(), 8);
        }
    } catch (const bitmap::error& caught) {
        restore_marks();
        throw error(error::indexing_failed, caught.i_simpleMessage, location + caught.i_debugMessage);
    } catch (...) {
        restore_marks();
        throw;
    }
    restore_marks();

    RGBQUAD* const table = rgbquad_palette();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = i_palette.i_colors[i].to_rgbquad();
    const std::uint8_t* next = opaque > 0 ? opaqueResult.pixel_bytes() : nullptr;
    std::uint8_t* const pixels = pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(stride());
    visit_alpha(p_src, [&](int p_row, int p_x, bool p_transparent) {
        pixels[static_cast<std::size_t>(p_row) * outStride + static_cast<std::size_t>(p_x)] =
            p_transparent ? static_cast<std::uint8_t>(p_transparentEntry) : *next++;
    });
    set_transparent_index(p_transparentEntry);
}

}  // namespace vendrix
