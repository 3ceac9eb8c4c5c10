// The C interface's requests: creating them and setting their sources, colors, marks and options.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "apierror.h"
#include "colordepth.h"
#include "entryranges.h"
#include "request.h"
#include "tilereduction.h"
#include "windows_types.h"

using vendrix_lib::api_error;
using vendrix_lib::guarded;

namespace {

void refuse(const std::string& p_message)
{
    // Every refusal in this file is reported as an argument error.
    throw api_error{VENDRIX_ERROR_ARGUMENT, p_message};
}

void require(bool p_condition, const char* p_message)
{
    if (!p_condition)
        refuse(p_message);
}

void set_entry_mark(vendrix::palette& p_palette, int p_entry, int p_mark)
{
    switch (p_mark) {
    case VENDRIX_MARK_OPEN: p_palette.set_open(p_entry); break;
    case VENDRIX_MARK_FIXED: p_palette.set_fixed(p_entry); break;
    // Callers run require_mark before this, so the default case is reached only for
    // VENDRIX_MARK_UNUSABLE.
    default: p_palette.set_unusable(p_entry); break;
    }
}

// Gives the request the marks of p_marked, unless they leave no entry for any pixel, as
// vendrix-reduce refuses --unusable 0-255.
void take_marks(vendrix_request* p_request, const vendrix::palette& p_marked)
{
    bool usable = false;
    // The marks pass as soon as any one entry is not marked unusable.
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
        usable = usable || !p_marked.is_unusable(entry);
    require(usable, "every entry is marked \"Don't Use\": no entry is left for any pixel");
    // The change is made on a copy and copied in only after the check, so a refused change leaves
    // the request's marks as they were.
    vendrix::copy_marks(p_marked, p_request->i_request.i_palette);
}

void require_mark(int p_mark)
{
    if (p_mark != VENDRIX_MARK_OPEN && p_mark != VENDRIX_MARK_FIXED && p_mark != VENDRIX_MARK_UNUSABLE)
        refuse("unknown mark " + std::to_string(p_mark) + " (use VENDRIX_MARK_OPEN, _FIXED or _UNUSABLE)");
}

void add_source(vendrix_request* p_request, vendrix::reduction_source p_source)
{
    // Adding a source clears the results, since their count and contents no longer match the
    // sources.
    p_request->i_request.i_sources.push_back(std::move(p_source));
    p_request->i_reduced = false;
}

}  // namespace

vendrix_request::vendrix_request()
{
    // Each entry starts open, and the colors keep their default values.
    for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
        i_request.i_palette.set_open(entry);
}

extern "C" {

int vendrix_request_new(vendrix_request** p_request)
{
    // This call is not guarded, because there is no request yet to hold a message. Only the return
    // code reports the failure.
    if (p_request == nullptr)
        return VENDRIX_ERROR_ARGUMENT;
    *p_request = nullptr;
    try {
        *p_request = new vendrix_request();
        return VENDRIX_OK;
    } catch (const std::bad_alloc&) {
        return VENDRIX_ERROR_MEMORY;
    } catch (...) {
        return VENDRIX_ERROR_FAILED;
    }
}

void vendrix_request_free(vendrix_request* p_request)
{
    // Deleting a null pointer does nothing, so null is accepted.
    delete p_request;
}

const char* vendrix_request_error_message(const vendrix_request* p_request)
{
    // Returns an empty string for a null request, so the result can always be printed.
    return p_request == nullptr ? "" : p_request->i_message.text();
}

int vendrix_request_add_file(vendrix_request* p_request, const char* p_path)
{
    return guarded(p_request, [&] {
        require(p_path != nullptr && *p_path != '\0', "no file name given");
        // Only the path is stored here. The file is read by load_sources during
        // vendrix_request_reduce, so a missing or unreadable file is reported by that call.
        add_source(p_request, {p_path, nullptr, false});
        return VENDRIX_OK;
    });
}

int vendrix_request_add_pixels(vendrix_request* p_request, const char* p_name, const unsigned char* p_pixels,
                               int p_width, int p_height, size_t p_stride, int p_layout)
{
    return guarded(p_request, [&] {
        // The default name counts from 1 after the existing sources: with two sources already
        // added, it is "image 3". It is built first so that every message below can use it.
        const std::string name = p_name != nullptr
                                     ? std::string(p_name)
                                     : "image " + std::to_string(p_request->i_request.i_sources.size() + 1);
        require(p_pixels != nullptr, "no pixels given");
        // p_layout also serves as the number of bytes per pixel in both buffers: it multiplies the
        // width and steps the pointers in the copy loop below.
        require(p_layout == VENDRIX_PIXELS_RGB || p_layout == VENDRIX_PIXELS_RGBA,
                "unknown pixel layout (use VENDRIX_PIXELS_RGB or VENDRIX_PIXELS_RGBA)");
        if (p_width <= 0 || p_height <= 0)
            refuse(name + ": the width and the height must be greater than zero");
        // Computed in 64 bits, so a large width cannot overflow. For example, 100 RGBA pixels need
        // 400 bytes, and a stride of 399 is refused.
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(p_width) * static_cast<std::uint64_t>(p_layout);
        if (p_stride < rowBytes)
            refuse(name + ": a row of " + std::to_string(p_width) + " pixels needs " + std::to_string(rowBytes) +
                   " bytes, more than the stride of " + std::to_string(p_stride));
        // The limits of every bitmap: more is refused rather than tried.
        const int bitsPerPixel = p_layout == VENDRIX_PIXELS_RGB ? 24 : 32;
        const std::uint64_t pixels = static_cast<std::uint64_t>(p_width) * static_cast<std::uint64_t>(p_height);
        // Both limits are checked before anything is allocated: the pixel count, and the padded
        // row size from stride_for times the height.
        if (pixels > vendrix::MAX_PIXEL_COUNT ||
            vendrix::bitmap::stride_for(p_width, bitsPerPixel) * static_cast<std::uint64_t>(p_height) >
                vendrix::MAX_PIXEL_ARRAY_BYTES)
            refuse(name + ": " + std::to_string(p_width) + " x " + std::to_string(p_height) +
                   " pixels are more than an image may have");

        // The core's layout: rows from the bottom, blue, green, red (and alpha).
        auto image = std::make_shared<vendrix::bitmap>();
        try {
            // A failure to create the bitmap is reported as a memory error, with the bitmap's own
            // message after the source name.
            image->create(p_width, p_height, bitsPerPixel);
        } catch (const vendrix::bitmap::error& caught) {
            throw api_error{VENDRIX_ERROR_MEMORY, name + ": " + caught.i_simpleMessage};
        }
        image->set_has_alpha(p_layout == VENDRIX_PIXELS_RGBA);
        const std::size_t outStride = static_cast<std::size_t>(image->stride());
        // Input row 0 is the top row and lands in stored row height - 1, because the core keeps
        // its rows from the bottom.
        for (int y = 0; y < p_height; ++y) {
            const unsigned char* in = p_pixels + static_cast<std::size_t>(y) * p_stride;
            std::uint8_t* out = image->pixel_bytes() + static_cast<std::size_t>(p_height - 1 - y) * outStride;
            for (int x = 0; x < p_width; ++x, in += p_layout, out += p_layout) {
                // Swaps red and blue into the core's blue, green, red order. Alpha, when present,
                // is copied as it is.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                if (p_layout == VENDRIX_PIXELS_RGBA)
                    out[3] = in[3];
            }
        }
        add_source(p_request, {name, std::move(image), false});
        return VENDRIX_OK;
    });
}

int vendrix_request_set_colors(vendrix_request* p_request, const unsigned char* p_rgb, int p_count)
{
    return guarded(p_request, [&] {
        // A count from 0 to 256 is accepted. With 0, p_rgb may be null, and every entry is reset
        // to the default color.
        if (p_count < 0 || p_count > vendrix::palette::NUM_ENTRIES)
            refuse(std::to_string(p_count) + " colors: a palette holds 0 to 256");
        require(p_rgb != nullptr || p_count == 0, "no colors given");
        vendrix::palette& palette = p_request->i_request.i_palette;
        // Entries from p_count on get the default color. Only the colors are written here, and the
        // marks are left as they were.
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry) {
            palette.i_colors[entry] = entry < p_count
                                          ? vendrix::color(p_rgb[3 * entry], p_rgb[3 * entry + 1], p_rgb[3 * entry + 2])
                                          : vendrix::color();
        }
        return VENDRIX_OK;
    });
}

int vendrix_request_load_palette(vendrix_request* p_request, const char* p_path)
{
    return guarded(p_request, [&] {
        require(p_path != nullptr && *p_path != '\0', "no file name given");
        p_request->i_request.load_palette(p_path);
        return VENDRIX_OK;
    });
}

int vendrix_request_set_mark(vendrix_request* p_request, int p_entry, int p_mark)
{
    return guarded(p_request, [&] {
        // The entry is checked here, because set_entry_mark takes it as given.
        if (p_entry < 0 || p_entry >= vendrix::palette::NUM_ENTRIES)
            refuse("entry " + std::to_string(p_entry) + " is out of range 0..255");
        require_mark(p_mark);
        // A copy takes the change, so take_marks can refuse it and leave the request as it was.
        vendrix::palette marked = p_request->i_request.i_palette;
        set_entry_mark(marked, p_entry, p_mark);
        take_marks(p_request, marked);
        return VENDRIX_OK;
    });
}

int vendrix_request_set_marks(vendrix_request* p_request, const char* p_ranges, int p_mark)
{
    return guarded(p_request, [&] {
        require(p_ranges != nullptr, "no entries given");
        require_mark(p_mark);
        // The mark's name is passed to parse_entry_ranges together with the text.
        const char* const name = p_mark == VENDRIX_MARK_OPEN    ? "open"
                                 : p_mark == VENDRIX_MARK_FIXED ? "fixed"
                                                                : "unusable";
        vendrix::palette marked = p_request->i_request.i_palette;
        // Each range includes both of its ends, so "3-5" marks entries 3, 4 and 5.
        for (const vendrix::entry_range& range : vendrix::parse_entry_ranges(p_ranges, name))
            for (int entry = range.i_first; entry <= range.i_last; ++entry)
                set_entry_mark(marked, entry, p_mark);
        take_marks(p_request, marked);
        return VENDRIX_OK;
    });
}

int vendrix_request_set_transparent(vendrix_request* p_request, int p_entry)
{
    return guarded(p_request, [&] {
        // -1 turns transparency off. Whether the marks leave an entry for the other pixels is
        // checked only when the request is reduced.
        if (p_entry < -1 || p_entry >= vendrix::palette::NUM_ENTRIES)
            refuse("transparent entry " + std::to_string(p_entry) + " is out of range 0..255 (or -1 for none)");
        p_request->i_request.i_options.i_transparentEntry = p_entry;
        return VENDRIX_OK;
    });
}

int vendrix_request_set_refine(vendrix_request* p_request, int p_refine)
{
    return guarded(p_request, [&] {
        // Any value other than zero turns refining on.
        p_request->i_request.i_options.i_refine = p_refine != 0;
        return VENDRIX_OK;
    });
}

int vendrix_request_set_dither(vendrix_request* p_request, int p_method, int p_level, int p_matrixSize)
{
    return guarded(p_request, [&] {
        // These asserts make sure the C constants match the core's enum values, so the cast below
        // is valid for every value in the accepted range.
        static_assert(VENDRIX_DITHER_FS == static_cast<int>(vendrix::dither_method::floyd_steinberg) &&
                      VENDRIX_DITHER_ORDERED == static_cast<int>(vendrix::dither_method::ordered));
        if (p_method < VENDRIX_DITHER_NONE || p_method > VENDRIX_DITHER_ORDERED)
            refuse("unknown dithering " + std::to_string(p_method));
        if (p_level < 0 || p_level > vendrix::dither_options::MAX_LEVEL)
            refuse("dithering level " + std::to_string(p_level) + " is out of range 0..100");
        // The matrix size is checked even when dithering is off or uses Floyd-Steinberg.
        if (p_matrixSize != 2 && p_matrixSize != 4 && p_matrixSize != 8)
            refuse("dithering matrix size " + std::to_string(p_matrixSize) + " is not 2, 4 or 8");
        p_request->i_request.i_options.i_dither = {static_cast<vendrix::dither_method>(p_method), p_level,
                                                   p_matrixSize};
        return VENDRIX_OK;
    });
}

int vendrix_request_set_color_space(vendrix_request* p_request, int p_space)
{
    return guarded(p_request, [&] {
        static_assert(VENDRIX_COLOR_SPACE_RGB == static_cast<int>(vendrix::color_space::rgb) &&
                      VENDRIX_COLOR_SPACE_OKLAB == static_cast<int>(vendrix::color_space::oklab));
        if (p_space != VENDRIX_COLOR_SPACE_RGB && p_space != VENDRIX_COLOR_SPACE_OKLAB)
            refuse("unknown color space " + std::to_string(p_space));
        p_request->i_request.i_options.i_colorSpace = static_cast<vendrix::color_space>(p_space);
        return VENDRIX_OK;
    });
}

int vendrix_request_set_tiles(vendrix_request* p_request, int p_tilePalettes, int p_paletteSize, int p_tileWidth,
                              int p_tileHeight)
{
    return guarded(p_request, [&] {
        vendrix::hardware_options& hardware = p_request->i_request.i_options.i_hardware;
        // Zero turns the tiles off and keeps the other tile settings as they were.
        if (p_tilePalettes == 0) {
            hardware.i_tilePalettes = 0;
            return VENDRIX_OK;
        }
        vendrix::hardware_options wanted = hardware;
        wanted.i_tilePalettes = p_tilePalettes;
        wanted.i_paletteSize = p_paletteSize;
        wanted.i_tileWidth = p_tileWidth;
        wanted.i_tileHeight = p_tileHeight;
        // The check is made on a copy with -1 for the transparent entry, because check_tiles
        // repeats it with the real entry when the request is reduced.
        const std::string mistake = vendrix::tile_options_mistake(wanted, -1);
        if (!mistake.empty())
            refuse(mistake);
        // The settings are committed only after they have passed the check, so a refusal changes
        // nothing.
        hardware = wanted;
        return VENDRIX_OK;
    });
}

int vendrix_request_set_color_depth(vendrix_request* p_request, int p_bitsPerColor)
{
    return guarded(p_request, [&] {
        // 24 is let through on its own, because the function may return 0 for it. Whatever it
        // returns for 24, 0 included, is what gets stored.
        if (p_bitsPerColor != 24 && vendrix::bits_per_channel_of_depth(p_bitsPerColor) == 0)
            refuse("color depth " + std::to_string(p_bitsPerColor) + " is not 24, 15, 12, 9 or 6 bits");
        p_request->i_request.i_options.i_hardware.i_bitsPerChannel = vendrix::bits_per_channel_of_depth(p_bitsPerColor);
        return VENDRIX_OK;
    });
}

int vendrix_request_set_strict(vendrix_request* p_request, int p_strict)
{
    return guarded(p_request, [&] {
        // Any value other than zero turns strict mode on.
        p_request->i_request.i_options.i_hardware.i_strict = p_strict != 0;
        return VENDRIX_OK;
    });
}

int vendrix_request_set_progress(vendrix_request* p_request, vendrix_progress_callback p_callback, void* p_user)
{
    return guarded(p_request, [&] {
        // A null callback is accepted, and vendrix_request_reduce then takes its path without a
        // monitor. p_user is kept as it is and only handed back to the callback.
        p_request->i_progress = p_callback;
        p_request->i_progressUser = p_user;
        return VENDRIX_OK;
    });
}

int vendrix_request_set_png_compression(vendrix_request* p_request, int p_level)
{
    return guarded(p_request, [&] {
        // The level is only stored here. It is applied to a result bitmap each time
        // vendrix_request_save_result writes a file.
        if (p_level < 0 || p_level > 9)
            refuse("PNG compression level " + std::to_string(p_level) + " is out of range 0..9");
        p_request->i_pngCompression = p_level;
        return VENDRIX_OK;
    });
}

}  // extern "C"
