#pragma once
// The result of a color reduction: an 8-bit indexed bitmap plus its working palette.
#include <string>

#include "bitmap.h"
#include "colorspace.h"
#include "dithering.h"
#include "palette.h"
#include "progressmonitor.h"
#include "tileoptions.h"

namespace vendrix {

// How a reduction chooses its colors and whether one entry stands for transparency.
struct reduction_options {
    // Refine the new colors (colorrefinement) instead of taking the subdivision's box centres.
    bool i_refine = false;
    // 0..255: as create_indexed_transparent with that entry; -1: none.
    int i_transparentEntry = -1;
    // Which entry each pixel gets once the palette is chosen (dithering.h); none by default.
    dither_options i_dither;

    // The space in which the refinement measures its error and each pixel gets its nearest
    // entry (the subdivision works in RGB either way); RGB by default.
    color_space i_colorSpace = color_space::rgb;

    // Tile sub-palettes, color depth and strict reduction (tileoptions.h); all off by default.
    // With tile sub-palettes, i_transparentEntry is the local entry of every sub-palette.
    hardware_options i_hardware;
};

class tilesetbitmap : public bitmap {
public:
    struct error {
        enum Code { indexing_failed = 0, colors_would_change = 1 };

        error(Code p_errorCode, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode), i_simpleMessage(p_simpleMessage), i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    tilesetbitmap() = default;
    ~tilesetbitmap() override = default;
    using bitmap::operator=;

    // Reduces p_src (8, 16, 24 or 32 bits per pixel) into this bitmap under the marks of
    // i_palette. Returns normally when done and when the monitor asked to cancel.
    virtual void create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor);
    // As create_indexed, with palette entry p_transparentEntry (0..255) standing for transparency:
    // every source pixel whose alpha is below TRANSPARENT_BELOW becomes that entry, the colors of
    // those pixels play no part in the reduction, and the entry is chosen for no other pixel (it
    // is "Don't Use" for the run; its mark and color stay as they were). The result's
    // transparent_index() is the entry. A source with no transparent pixels (no alpha, or every
    // alpha at least TRANSPARENT_BELOW) is reduced exactly as create_indexed reduces it: the entry
    // takes pixels under its own mark, and transparent_index() is -1.
    void create_indexed_transparent(const bitmap& p_src, int p_transparentEntry, progressmonitor* p_progressMonitor);
    // create_indexed or, with a transparent entry, create_indexed_transparent, with the new
    // colors refined when p_options.i_refine is set, then the pixels dithered as p_options.i_dither
    // says.
    void create_indexed(const bitmap& p_src, progressmonitor* p_progressMonitor, const reduction_options& p_options);

    // Pixels whose alpha is below this count as transparent.
    static constexpr int TRANSPARENT_BELOW = 128;
    // True when p_bitmap carries alpha and some pixel's alpha is below TRANSPARENT_BELOW.
    static bool has_transparent_pixels(const bitmap& p_bitmap);

    palette i_palette;

private:
    void reduce(const bitmap& p_src, progressmonitor* p_progressMonitor, bool p_refine,
                color_space p_space = color_space::rgb);
    // The reduction with tile sub-palettes, a smaller color depth or strict (p_options.i_hardware).
    void reduce_for_hardware(const bitmap& p_src, progressmonitor* p_progressMonitor,
                             const reduction_options& p_options);
    void reduce_transparent(const bitmap& p_src, int p_transparentEntry, progressmonitor* p_progressMonitor,
                            bool p_refine, color_space p_space = color_space::rgb);
};

}  // namespace vendrix
