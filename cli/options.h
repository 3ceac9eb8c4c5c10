#pragma once
// The command line of vendrix-reduce.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "colorspace.h"
#include "dithering.h"
#include "hardwareoptions.h"
#include "palette.h"
#include "palettesaver.h"
#include "ranges.h"

namespace vendrix_cli {

enum class entry_mark { open, fixed, unusable };

struct reduce_options {
    bool i_help = false;
    bool i_version = false;
    bool i_verbose = false;
    bool i_quiet = false;
    // --refine: refine the new colors (slower, closer to the source).
    bool i_refine = false;
    // --stats: print how close the result is to the source after a run.
    bool i_stats = false;
    std::string i_source;
    std::string i_output;
    // -o DIR: every operand is a SOURCE, reduced with one shared palette; the results go to DIR.
    std::optional<std::string> i_outputDir;
    std::vector<std::string> i_sources;
    // --format: the format of the results in DIR (default: each source's own).
    std::optional<vendrix::bitmap::FileType> i_format;
    // --palette: the colors to start from (any palette file the loader reads).
    std::string i_paletteFile;
    // --save-palette and --palette-format: where to write the final palette, and in which format
    // (by the name's extension when no format is given).
    std::string i_savePaletteFile;
    std::optional<vendrix::palettesaver::FileType> i_paletteFormat;
    // --png-compression: the zlib level of PNG results.
    int i_pngCompression = vendrix::bitmap::DEFAULT_PNG_COMPRESSION_LEVEL;
    // --dither, --dither-level, --dither-matrix: which entry each pixel gets once the palette is
    // chosen.
    vendrix::dither_options i_dither;
    // --color-space: where --refine measures its error and pixels find their nearest entry.
    vendrix::color_space i_colorSpace = vendrix::color_space::rgb;
    // --transparent: the entry that pixels with alpha below 128 become.
    std::optional<int> i_transparentEntry;
    // --tile-palettes, --palette-size, --tile-size, --color-depth, --strict (hardwareoptions.h).
    hardware_arguments i_hardware;
    // The mark of every palette entry: open unless --fixed or --unusable says otherwise.
    std::array<entry_mark, 256> i_marks;

    reduce_options() { i_marks.fill(entry_mark::open); }
};

// Parses the arguments after the program name. Throws usage_error on any mistake, including an
// entry marked twice (by overlapping ranges or by both --fixed and --unusable), every entry
// marked unusable, and an OUTPUT whose extension names no format the reducer writes. With -o DIR
// every operand is a SOURCE (at least one).
reduce_options parse_arguments(const std::vector<std::string>& p_arguments);

// The palette file format named by a --palette-format value (jasc, riff, act, bmp, pcx, png, gpl,
// hex, txt or paintnet).
std::optional<vendrix::palettesaver::FileType> palette_format_named(const std::string& p_name);

// Sets the marks on a palette; its colors are left as they are.
void apply_marks(const reduce_options& p_options, vendrix::palette& p_palette);

// The format of the output image named by the extension after the last dot, in any letter case
// (.bmp, .pcx or .png); none for any other name.
std::optional<vendrix::bitmap::FileType> output_format(const std::string& p_fileName);
// What is wrong with an OUTPUT for which output_format gives none.
std::string no_output_format_mistake(const std::string& p_fileName);

// The output format named by a --format value (bmp, pcx or png).
std::optional<vendrix::bitmap::FileType> output_format_named(const std::string& p_name);
// The extension of a format's files: ".bmp", ".pcx" or ".png".
std::string format_extension(vendrix::bitmap::FileType p_format);

std::string usage_text();

}  // namespace vendrix_cli
