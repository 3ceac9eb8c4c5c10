// One palette for several images: the combined reduction and the cutting apart of its result.
#include "sharedreduction.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "exactindexing.h"
#include "itos.h"
#include "sourcepixels.h"
#include "tilereduction.h"
#include "windows_types.h"

namespace vendrix {

namespace {

std::string u64tos(std::uint64_t p_value)
{
    return std::to_string(p_value);
}

}  // namespace

std::uint64_t sharedreduction::max_pixels()
{
    // A 32-bit pixel takes four bytes.
    return std::min(MAX_PIXEL_COUNT, MAX_PIXEL_ARRAY_BYTES / 4);
}

namespace {

// Calls p_visit(combined, own, count) for every piece of the rows of the source whose pixels start
// at p_offset in the combined result p_combined: the piece's bytes there and in p_own, the
// source's own 8-bit image. Each source row is a whole number of combined rows.
template <typename Combined, typename Visit>
void for_each_part_row(Combined& p_combined, std::uint64_t p_offset, bitmap& p_own, Visit&& p_visit)
{
    const std::size_t combinedWidth = static_cast<std::size_t>(p_combined.width());
    const std::size_t combinedStride = static_cast<std::size_t>(p_combined.stride());
    const std::size_t rowsPerRow = static_cast<std::size_t>(p_own.width()) / combinedWidth;
    std::size_t combinedRow = static_cast<std::size_t>(p_offset / combinedWidth);
    for (int row = 0; row < p_own.height(); ++row) {
        std::uint8_t* own = p_own.pixel_bytes() + static_cast<std::size_t>(row) * p_own.stride();
        for (std::size_t part = 0; part < rowsPerRow; ++part, ++combinedRow, own += combinedWidth)
            p_visit(p_combined.pixel_bytes() + combinedRow * combinedStride, own, combinedWidth);
    }
}

}  // namespace

void sharedreduction::create_indexed(const std::vector<const bitmap*>& p_sources, progressmonitor* p_progressMonitor,
                                     const reduction_options& p_options)
{
    if (i_result.is_created())
        i_result.destroy();
    if (i_combined.is_created())
        i_combined.destroy();
    i_offsets.clear();
    i_widths.clear();
    i_heights.clear();
    const std::string location = "sharedreduction::create_indexed\n";

    // The combined image is as wide as the greatest common divisor of the widths: every source
    // row then fills whole rows of it, and no pixel of it belongs to no source.
    std::uint64_t total = 0;
    int width = 0;
    bool alpha = false;
    for (std::size_t k = 0; k < p_sources.size(); ++k) {
        const bitmap& source = *p_sources[k];
        const int depth = source.bits_per_pixel();
        // clang-format off
        if (!source.is_created() || (depth != 32 && depth != 24 && depth != 16 && depth != 8))
            throw error(error::unsupported_depth, static_cast<int>(k),
                        "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.",
                        location + "\tSource " + itos(static_cast<int>(k)) + " has an unsupported depth.\n" +
                            "\tSource bits per pixel: " + itos(depth) + "\n" + "\tUnable to create.\n");
        // clang-format on
        i_offsets.push_back(total);
        i_widths.push_back(source.width());
        i_heights.push_back(source.height());
        // Each source has at most 2^30 pixels: the sum stays far below 2^64.
        total += static_cast<std::uint64_t>(source.width()) * static_cast<std::uint64_t>(source.height());
        width = std::gcd(width, source.width());
        alpha = alpha || (depth == 32 && source.has_alpha());
    }
    // clang-format off
    if (p_sources.empty() || total > max_pixels())
        throw error(error::too_large, -1,
                    "The images together have " + u64tos(total) + " pixels; at most " + u64tos(max_pixels()) +
                        " can be reduced together.",
                    location + "\tThe combined image exceeds the bitmap limits.\n"
                        "\tPixels: " + u64tos(total) + "\n"
                        "\tUnable to create.\n");
    // clang-format on
    try {
        i_combined.create(width, static_cast<int>(total / static_cast<std::uint64_t>(width)), 32);
    } catch (const bitmap::error& caught) {
        throw error(error::failed, -1, caught.i_simpleMessage, location + caught.i_debugMessage);
    }
    i_combined.set_has_alpha(alpha);

    // The combined rows are exactly width pixels of four bytes: the pixels lie one after another.
    std::uint8_t* out = i_combined.pixel_bytes();
    for (const bitmap* source : p_sources) {
        if (source->bits_per_pixel() == 32 && source->has_alpha()) {
            const std::size_t rowBytes = 4 * static_cast<std::size_t>(source->width());
            for (int row = 0; row < source->height(); ++row, out += rowBytes)
                std::memcpy(out, source->pixel_bytes() + static_cast<std::size_t>(row) * source->stride(), rowBytes);
            continue;
        }
        visit_source_pixels(*source, [&](int, int, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            out[0] = p_blue;
            out[1] = p_green;
            out[2] = p_red;
            out[3] = 255;
            out += 4;
            return true;
        });
    }

    i_result.i_palette = i_palette;  // the colors
    copy_marks(i_palette, i_result.i_palette);
    if (p_options.i_hardware.tiles()) {
        reduce_tiles_together(p_sources, p_progressMonitor, p_options);
        return;
    }
    if (p_options.i_hardware.i_strict) {
        // Each source is checked on its own, so that a color is named where it is.
        for (std::size_t k = 0; k < p_sources.size(); ++k) {
            const int transparent =
                p_options.i_transparentEntry >= 0 && tilesetbitmap::has_transparent_pixels(*p_sources[k])
                    ? p_options.i_transparentEntry
                    : -1;
            const std::vector<stray_color> strays =
                stray_colors(*p_sources[k], i_palette, transparent, p_options.i_hardware.i_bitsPerChannel);
            if (!strays.empty())
                throw error(error::failed, static_cast<int>(k), stray_colors_message(strays),
                            location + "\tStrict: " + stray_colors_message(strays) + "\n");
        }
    }
    // The combined image is no picture: each source is dithered on its own, as the image it is.
    reduction_options combinedOptions = p_options;
    combinedOptions.i_dither = dither_options();
    i_result.create_indexed(i_combined, p_progressMonitor, combinedOptions);
    const auto cancelled = [&] {
        if (p_progressMonitor == nullptr || !p_progressMonitor->cancel())
            return false;
        if (i_result.is_created())
            i_result.destroy();
        return true;
    };
    if (cancelled())
        return;
    if (p_options.i_dither.i_method != dither_method::none) {
        bitmap part;
        for (std::size_t k = 0; k < p_sources.size(); ++k) {
            try {
                cut(k, part);
            } catch (const bitmap::error& caught) {
                throw error(error::failed, static_cast<int>(k), caught.i_simpleMessage,
                            location + caught.i_debugMessage);
            }
            dither_pixels(*p_sources[k], i_result.i_palette, i_result.transparent_index(), p_options.i_dither, part,
                          p_progressMonitor, p_options.i_colorSpace);
            if (cancelled())
                return;
            paste(k, part);
        }
    }
    i_palette = i_result.i_palette;  // the final colors; the marks stay
}

void sharedreduction::reduce_tiles_together(const std::vector<const bitmap*>& p_sources,
                                            progressmonitor* p_progressMonitor, const reduction_options& p_options)
{
    // Tiles must not straddle two sources: each source is reduced as the image it is, the tiles of
    // all of them sharing the sub-palettes, and the results are laid into the combined result.
    std::vector<bitmap> parts(p_sources.size());
    std::vector<bitmap*> results;
    for (bitmap& part : parts)
        results.push_back(&part);
    reduce_tiles(p_sources, i_result.i_palette, p_options, results, p_progressMonitor);
    if (p_progressMonitor != nullptr && p_progressMonitor->cancel())
        return;
    try {
        i_result.create(i_combined.width(), i_combined.height(), 8);
    } catch (const bitmap::error& caught) {
        throw error(error::failed, -1, caught.i_simpleMessage,
                    "sharedreduction::create_indexed\n" + caught.i_debugMessage);
    }
    std::memcpy(i_result.rgbquad_palette(), parts.front().rgbquad_palette(), sizeof(RGBQUAD) * palette::NUM_ENTRIES);
    i_result.set_transparent_index(parts.front().transparent_index());
    i_result.set_more_transparent_entries(parts.front().more_transparent_entries());
    for (std::size_t k = 0; k < parts.size(); ++k)
        paste(k, parts[k]);
    i_palette = i_result.i_palette;  // the final colors; the marks stay
}

void sharedreduction::cut(std::size_t p_source, bitmap& p_result) const
{
    const int width = i_widths.at(p_source);
    const int height = i_heights.at(p_source);
    if (p_result.is_created())
        p_result.destroy();
    p_result.create(width, height, 8);
    std::memcpy(p_result.rgbquad_palette(), i_result.rgbquad_palette(), sizeof(RGBQUAD) * palette::NUM_ENTRIES);
    p_result.set_transparent_index(i_result.transparent_index());
    p_result.set_more_transparent_entries(i_result.more_transparent_entries());
    for_each_part_row(i_result, i_offsets[p_source], p_result,
                      [](const std::uint8_t* p_combined, std::uint8_t* p_own, std::size_t p_count) {
                          std::memcpy(p_own, p_combined, p_count);
                      });
}

void sharedreduction::paste(std::size_t p_source, bitmap& p_part)
{
    for_each_part_row(i_result, i_offsets.at(p_source), p_part,
                      [](std::uint8_t* p_combined, const std::uint8_t* p_own, std::size_t p_count) {
                          std::memcpy(p_combined, p_own, p_count);
                      });
}

}  // namespace vendrix
