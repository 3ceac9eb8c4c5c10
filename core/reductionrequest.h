#pragma once
// One color reduction as every front end asks for it: the sources (files or pixels in memory), the
// starting palette with its marks and the options; it loads the sources, reduces one image alone
// or several to one shared palette, and hands back each image's result. The window, vendrix-reduce
// and the library's C and Python interfaces translate their own inputs into a request and its
// results into their own outputs, so that all of them follow the same rules.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "palette.h"
#include "progressmonitor.h"
#include "reductionerror.h"
#include "sharedreduction.h"
#include "tilesetbitmap.h"

namespace vendrix {

// One image to reduce.
struct reduction_source {
    // The file to load (BMP, PCX or PNG, told by its first bytes) when i_image is null; otherwise
    // the name that errors and notes give the pixels.
    std::string i_name;
    // Pixels in memory (8, 16, 24 or 32 bits per pixel), or null to load i_name.
    std::shared_ptr<const bitmap> i_image;
    // The pixels were read from a PNG file: a 1- or 4-bit one is reduced as the 8-bit image with
    // the same indices and color table. Set by load_sources for the files it reads.
    bool i_fromPng = false;
};

class reductionrequest {
public:
    struct error {
        enum Code { source_failed = 0, palette_failed = 1, reduction_failed = 2 };

        error(Code p_errorCode, int p_source, const std::string& p_file, const std::string& p_simpleMessage,
              const std::string& p_debugMessage)
            : i_errorCode(p_errorCode)
            , i_source(p_source)
            , i_file(p_file)
            , i_simpleMessage(p_simpleMessage)
            , i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        // The source the error is about (its place in i_sources), or -1.
        int i_source;
        // The file (or source name) the error is about, or empty when it is about none.
        std::string i_file;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    std::vector<reduction_source> i_sources;
    // The starting colors and the marks of every entry.
    palette i_palette;
    reduction_options i_options;
    // Where the result of a single source is made, when not in the request's own bitmap: a window
    // keeps its final image, and create_indexed reuses an earlier image of the right size there
    // (a cancel leaves in it what create_indexed leaves). Not used for several sources.
    tilesetbitmap* i_target = nullptr;

    // Takes the colors of a palette file (any format paletteloader reads) as the starting colors;
    // the marks stay. Throws error (palette_failed) naming the file.
    void load_palette(const std::string& p_fileName);
    // Loads every source that has no pixels yet, several of them on two threads; progress counts
    // the sources done, and a cancel stops the loading (check p_monitor->cancel()). Throws error
    // (source_failed) for the first source in the list that cannot be read.
    void load_sources(progressmonitor* p_monitor);
    // The pixels of source p_source once loaded (widened to 8 bits for a 1- or 4-bit PNG).
    const bitmap& source(std::size_t p_source) const;
    // Drops the pixels of source p_source, which the request no longer needs once its result
    // was taken and measured.
    void release_source(std::size_t p_source);
    // The sources whose transparent pixels will be reduced by their colors, as if opaque, because
    // no entry was chosen for them: the user should hear of each.
    std::vector<std::size_t> sources_with_unkept_transparency() const;

    // Reduces the loaded sources: one alone, several to one shared palette. Returns false when the
    // monitor asked to cancel (no result is then held). Throws error (reduction_failed) naming
    // the source at fault, or no file when the reduction as a whole failed.
    bool reduce(progressmonitor* p_monitor);
    // The 8-bit result of source p_source, with the final palette in its color table and the
    // transparent entry of the run; valid until the next call. Throws error (reduction_failed)
    // when it cannot be made.
    bitmap& result(std::size_t p_source);
    // The final palette with the marks.
    const palette& final_palette() const;
    // All sources against all results, as one image (several sources only).
    reductionerror measure_together() const;

private:
    std::vector<std::shared_ptr<const bitmap>> i_loaded;
    tilesetbitmap i_single;
    tilesetbitmap& single() { return i_target != nullptr ? *i_target : i_single; }
    const tilesetbitmap& single() const { return i_target != nullptr ? *i_target : i_single; }
    sharedreduction i_shared;
    bitmap i_cut;
    std::size_t i_cutSource = static_cast<std::size_t>(-1);
    bool i_reducedTogether = false;
};

}  // namespace vendrix
