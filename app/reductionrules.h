#pragma once
// The reduction that Reduce Colors runs, under the rules of vendrix-reduce: 1- and 4-bit PNG
// sources are read as 8-bit ones, transparent pixels become the chosen entry (or, without one, are
// reduced by their colors with a note in the log).
#include "bitmap.h"
#include "colorspace.h"
#include "dithering.h"
#include "reductionworker/colorreductionthread.h"
#include "tileoptions.h"

namespace vendrix_win {

// The note logged when transparent pixels are reduced as if opaque.
extern const char* const OPAQUE_TRANSPARENCY_NOTE;

// p_transparentEntry: the entry transparent pixels become, or -1. p_pngSource: the source was
// read from a PNG file. p_refine: refine the new colors (Options > Refine Colors). p_dithering:
// Options > Dithering and its strength. p_space: Options > Perceptual Colors (Oklab) or not (RGB).
// p_tiles: Options > Tile Palettes (its tile fields; none by default).
colorreductionthread::reducer window_reducer(int p_transparentEntry, bool p_pngSource, bool p_refine,
                                             const vendrix::dither_options& p_dithering = {},
                                             vendrix::color_space p_space = vendrix::color_space::rgb,
                                             const vendrix::hardware_options& p_tiles = {});

}  // namespace vendrix_win
