#pragma once
// One palette for several images: their pixels are reduced together and each image is indexed
// against the palette that comes out.
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "palette.h"
#include "progressmonitor.h"
#include "tilesetbitmap.h"

namespace vendrix {

class sharedreduction {
public:
    struct error {
        enum Code { unsupported_depth = 0, too_large = 1, failed = 2 };

        error(Code p_errorCode, int p_source, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode)
            , i_source(p_source)
            , i_simpleMessage(p_simpleMessage)
            , i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        // The source the error is about (its place in the list), or -1 for all of them.
        int i_source;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    // Reduces every source (8, 16, 24 or 32 bits per pixel) under the marks and starting colors
    // of i_palette into one palette, which i_palette then holds. The pixels of all sources are
    // laid one after another into one image, in each source's memory order and in the order of
    // the list, and that image is reduced as tilesetbitmap::create_indexed reduces one: every
    // pixel weighs the same whatever image it is in, and each source's indices are the ones its
    // pixels got there. The sources must outlive this object's use of cut(). Returns normally
    // when the monitor asked to cancel (no result is then held). Throws error when a source has
    // another depth or all of them together exceed the bitmap limits, and tilesetbitmap::error
    // when the reduction fails.
    void create_indexed(const std::vector<const bitmap*>& p_sources, progressmonitor* p_progressMonitor,
                        const reduction_options& p_options);

    // True when create_indexed finished without a cancel.
    bool is_created() const { return i_result.is_created(); }
    // The 8-bit result of source p_source: its size, the shared palette in its color table and the
    // transparent entry of the run. Throws bitmap::error when it cannot be created.
    void cut(std::size_t p_source, bitmap& p_result) const;
    // The sources' pixels together (32 bits, with alpha when a source has it) and their result.
    const bitmap& combined_source() const { return i_combined; }
    const tilesetbitmap& combined_result() const { return i_result; }

    // How many pixels the sources have together at most: the pixels of a 32-bit bitmap of the
    // largest size a bitmap may have.
    static std::uint64_t max_pixels();

    palette i_palette;

private:
    // The reduction with tile sub-palettes: each source on its own tiles, all sharing them.
    void reduce_tiles_together(const std::vector<const bitmap*>& p_sources, progressmonitor* p_progressMonitor,
                               const reduction_options& p_options);
    // Writes p_part, the 8-bit image of source p_source, back into the combined result.
    void paste(std::size_t p_source, bitmap& p_part);

    bitmap i_combined;
    tilesetbitmap i_result;
    // Where each source's pixels start in the combined image, counted in pixels.
    std::vector<std::uint64_t> i_offsets;
    std::vector<int> i_widths;
    std::vector<int> i_heights;
};

}  // namespace vendrix
