// One run of vendrix-reduce, from loading the source to writing the image and palette.
#include "reducer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>

#include "bitmap.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "reductionerror.h"
#include "replacing_file.h"
#include "tilesetbitmap.h"

namespace vendrix_cli {

namespace {

// True when the file starts with the PNG signature's first bytes.
bool is_png_file(const std::string& p_fileName)
{
    std::ifstream file(p_fileName, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::memcmp(magic, "\x89PNG", 4) == 0;
}

// Two decimals, or "inf" for an exact result.
std::string decimals(double p_value)
{
    if (std::isinf(p_value))
        return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", p_value);
    return text;
}

}  // namespace

void print_stats(std::ostream& p_out, const vendrix::reductionerror& p_error, const std::string& p_indent)
{
    p_out << p_indent << "PSNR: " << decimals(p_error.psnr()) << " dB\n"
          << p_indent << "mean color error: " << decimals(p_error.mean_distance()) << "\n"
          << p_indent << "largest color error: " << decimals(p_error.largest_distance()) << "\n"
          << p_indent << "entries used: " << p_error.i_entriesUsed << "\n";
}

void load_source(const std::string& p_fileName, vendrix::bitmap& p_source)
{
    p_source.create_load(p_fileName);
    if (p_source.bits_per_pixel() < 8 && is_png_file(p_fileName))
        vendrix::widen_to_8_bits(p_source);
}

vendrix::palette starting_colors(const reduce_options& p_options)
{
    vendrix::palette colors;  // all black
    if (!p_options.i_paletteFile.empty()) {
        vendrix::paletteloader loader;
        colors = loader.load_from(p_options.i_paletteFile);
    }
    return colors;
}

bool save_palette_and_commit(const reduce_options& p_options, const vendrix::palette& p_palette,
                             vendrix::replacing_files& p_outputs, std::ostream& p_err)
{
    if (!p_options.i_savePaletteFile.empty()) {
        try {
            vendrix::palettesaver saver;
            if (p_options.i_paletteFormat)
                saver.save_as(p_palette, p_options.i_savePaletteFile, *p_options.i_paletteFormat, p_outputs);
            else
                saver.save_as(p_palette, p_options.i_savePaletteFile, p_outputs);
        } catch (const vendrix::palettesaver::error& caught) {
            report(p_err, p_options.i_savePaletteFile + ": ", caught, p_options.i_verbose);
            return false;
        }
    }
    if (!p_outputs.commit()) {
        const std::string& failed = p_outputs.failed_target();
        p_err << PROGRAM << failed << ": Failed to write to the file " << failed << ".\n";
        return false;
    }
    return true;
}

int run_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out, std::ostream& p_err)
{
    const std::optional<vendrix::bitmap::FileType> outputFormat = output_format(p_options.i_output);
    if (!outputFormat) {
        p_err << PROGRAM << no_output_format_mistake(p_options.i_output) << "\n";
        return exit_usage;
    }
    try {
        vendrix::bitmap source;
        try {
            load_source(p_options.i_source, source);
        } catch (const vendrix::bitmap::error& caught) {
            p_monitor.finish();
            report(p_err, p_options.i_source + ": ", caught, p_options.i_verbose);
            return exit_failure;
        }

        vendrix::tilesetbitmap result;
        try {
            result.i_palette = starting_colors(p_options);  // assignment copies the colors only
        } catch (const vendrix::paletteloader::error& caught) {
            p_monitor.finish();
            report(p_err, p_options.i_paletteFile + ": ", caught, p_options.i_verbose);
            return exit_failure;
        }
        apply_marks(p_options, result.i_palette);
        if (!p_options.i_transparentEntry && vendrix::tilesetbitmap::has_transparent_pixels(source))
            p_err << PROGRAM << p_options.i_source
                  << " has transparent pixels; they are reduced by their colors as if opaque.\n"
                  << PROGRAM << "to keep them transparent, give --transparent N (they become palette entry N).\n";
        try {
            vendrix::reduction_options reduction;
            reduction.i_refine = p_options.i_refine;
            reduction.i_transparentEntry = p_options.i_transparentEntry.value_or(-1);
            result.create_indexed(source, &p_monitor, reduction);
        } catch (const vendrix::tilesetbitmap::error& caught) {
            p_monitor.finish();
            report(p_err, "", caught, p_options.i_verbose);
            return exit_failure;
        }
        p_monitor.finish();
        if (p_monitor.cancel()) {
            p_err << PROGRAM << "cancelled; nothing written\n";
            return exit_cancelled;
        }

        // The image and the palette are written and synced under temporary names, and renamed into
        // place only when both were: a failure of either leaves both targets as they were.
        vendrix::replacing_files outputs;
        try {
            result.set_png_compression_level(p_options.i_pngCompression);
            result.save(p_options.i_output, *outputFormat, outputs);
        } catch (const vendrix::bitmap::error& caught) {
            report(p_err, p_options.i_output + ": ", caught, p_options.i_verbose);
            return exit_failure;
        }

        if (!save_palette_and_commit(p_options, result.i_palette, outputs, p_err))
            return exit_failure;
        if (p_options.i_stats)
            print_stats(p_out, vendrix::measure_reduction(source, result));
        return exit_success;
    } catch (const std::bad_alloc&) {
        p_monitor.finish();
        p_err << PROGRAM << "out of memory\n";
        return exit_failure;
    }
}

}  // namespace vendrix_cli
