#pragma once
// Dithering: once the palette of a reduction is chosen, which entry each pixel gets is decided
// again so that areas between the palette's colors are shown as a mix of them. The palette and
// the marks are never changed. A pixel whose color is exactly a usable entry's color keeps that
// entry and passes on no error, so flat areas stay flat and repeated tiles stay repeated;
// transparent pixels keep the transparent entry, and no error flows into or out of them.
#include <optional>
#include <string>

#include "bitmap.h"
#include "colorspace.h"
#include "palette.h"
#include "progressmonitor.h"

namespace vendrix {

enum class dither_method {
    // Each pixel gets its nearest entry (the reduction's own indexing).
    none,
    // Serpentine Floyd–Steinberg error diffusion: every other row runs right to left, and the
    // error carried on is limited so that it cannot run away on a palette without the extremes.
    floyd_steinberg,
    // A Bayer threshold pattern that repeats every 2, 4 or 8 pixels, choosing for each pixel one
    // of the entries whose mix approximates its color: works on any palette, not only on evenly
    // spaced ones.
    ordered,
};

struct dither_options {
    dither_method i_method = dither_method::none;
    // 0..100: for Floyd–Steinberg the share of the error carried on, for ordered the strength of
    // the pattern. 0 gives the undithered result.
    int i_level = 100;
    // 2, 4 or 8: the side of the ordered pattern.
    int i_matrixSize = 8;

    static constexpr int MAX_LEVEL = 100;
};

// The method named "none", "fs" or "ordered"; none for another name.
std::optional<dither_method> dither_method_named(const std::string& p_name);
// "none", "fs" or "ordered".
const char* dither_method_name(dither_method p_method);
// How the reduction log names the dithering that ran: "Floyd-Steinberg, 100 %" or
// "ordered 8x8, 100 %".
std::string dither_description(const dither_options& p_options);
// True for a level of 0..100 and a matrix size of 2, 4 or 8.
bool dither_options_valid(const dither_options& p_options);

// Writes the dithered entry of every pixel of p_source (8, 16, 24 or 32 bits per pixel) into
// p_result, an 8-bit image of the source's size that holds the undithered entries of the
// reduction (each pixel's nearest usable entry, and p_transparentEntry for the transparent
// pixels). Only usable entries of p_palette are written, never p_transparentEntry (-1 for none)
// but for pixels with alpha below tilesetbitmap::TRANSPARENT_BELOW. The same bytes on every run
// and every machine. With a monitor, logs "Dithering (...)...", reports the pixels done and
// stops early on cancel (the result is then partly dithered). Does nothing for
// dither_method::none. p_space is the space in which each color's nearest entry is found (the
// undithered entries of p_result must be nearest in it too); the error carried on and the ordered
// mix are measured in RGB either way.
void dither_pixels(const bitmap& p_source, const palette& p_palette, int p_transparentEntry,
                   const dither_options& p_options, bitmap& p_result, progressmonitor* p_monitor,
                   color_space p_space = color_space::rgb);

}  // namespace vendrix
