// One run of vendrix-reduce, from loading the source to writing the image and palette.
#include "reducer.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <optional>

#include "bitmap.h"
#include "palettesaver.h"
#include "reductionerror.h"
#include "reductionrequest.h"
#include "replacing_file.h"
#include "tilereduction.h"

namespace vendrix_cli {

namespace {

// Two decimals, or "inf" for an exact result.
std::string decimals(double p_value)
{
    // psnr() of a result identical to its source is infinite, and snprintf would print that as
    // "inf" or "infinity" depending on the platform. Any finite value is rounded to two decimals,
    // so 34.567 becomes "34.57".
    if (std::isinf(p_value))
        return "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", p_value);
    return text;
}

}  // namespace

// Prints one line per measure. p_indent lets each image's figures be set in under a heading; the
// call in run_reduce omits it, so the header must give it a default.
void print_stats(std::ostream& p_out, const vendrix::reductionerror& p_error, const std::string& p_indent)
{
    p_out << p_indent << "PSNR: " << decimals(p_error.psnr()) << " dB\n"
          << p_indent << "mean color error: " << decimals(p_error.mean_distance()) << "\n"
          << p_indent << "largest color error: " << decimals(p_error.largest_distance()) << "\n"
          << p_indent << "entries used: " << p_error.i_entriesUsed << "\n";
}

// The marks are applied to the request's palette before any --palette file is loaded into it. An
// absent --transparent becomes -1, and the tile listing is turned on only with --verbose.
vendrix::reductionrequest new_request(const reduce_options& p_options, const std::vector<std::string>& p_sources)
{
    vendrix::reductionrequest request;
    for (const std::string& source : p_sources)
        request.i_sources.push_back({source, nullptr, false});
    apply_marks(p_options, request.i_palette);
    request.i_options.i_refine = p_options.i_refine;
    request.i_options.i_transparentEntry = p_options.i_transparentEntry.value_or(-1);
    request.i_options.i_dither = p_options.i_dither;
    request.i_options.i_colorSpace = p_options.i_colorSpace;
    request.i_options.i_hardware = p_options.i_hardware.i_options;
    request.i_options.i_hardware.i_listTiles = p_options.i_verbose;
    return request;
}

// Prints two lines for each source that the request reports as having transparency it will not
// keep, pointing the user to --transparent.
void note_unkept_transparency(std::ostream& p_err, const vendrix::reductionrequest& p_request)
{
    for (const std::size_t k : p_request.sources_with_unkept_transparency())
        p_err << PROGRAM << p_request.i_sources[k].i_name
              << " has transparent pixels; they are reduced by their colors as if opaque.\n"
              << PROGRAM << "to keep them transparent, give --transparent N (they become palette entry N).\n";
}

// Without tile options every size fits. Otherwise the sources must already be loaded. The check
// stops at the first source whose size tile_size_mistake objects to, and false makes the caller
// exit with a usage error.
bool sources_fit_tiles(std::ostream& p_err, const reduce_options& p_options, const vendrix::reductionrequest& p_request)
{
    if (!p_options.i_hardware.i_options.tiles())
        return true;
    for (std::size_t k = 0; k < p_request.i_sources.size(); ++k) {
        const vendrix::bitmap& source = p_request.source(k);
        const std::string mistake =
            vendrix::tile_size_mistake(source.width(), source.height(), p_options.i_hardware.i_options);
        if (!mistake.empty()) {
            p_err << PROGRAM << p_request.i_sources[k].i_name << ": " << mistake << "\n"
                  << "Try 'vendrix-reduce --help' for more information.\n";
            return false;
        }
    }
    return true;
}

// The file name is prefixed only when the error carries one, so an error with no file prints with
// no prefix.
void report_request_error(std::ostream& p_err, const vendrix::reductionrequest::error& p_error, bool p_verbose)
{
    report(p_err, p_error.i_file.empty() ? std::string() : p_error.i_file + ": ", p_error, p_verbose);
}

// The palette is written into the same replacing_files set as the image, so commit puts both in
// place together. A palette save failure returns before commit, leaving the image unrenamed as
// well. The format is the explicit one when given, otherwise the one save_as picks.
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
    // failed_target names the one file that could not be put in place.
    if (!p_outputs.commit()) {
        const std::string& failed = p_outputs.failed_target();
        p_err << PROGRAM << failed << ": Failed to write to the file " << failed << ".\n";
        return false;
    }
    return true;
}

// The steps run in order: check OUTPUT's format, load the source and --palette, check the tile
// sizes, warn about unkept transparency, reduce, write the image and palette, and commit. Stats
// are printed last, only after both files are in place.
int run_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out, std::ostream& p_err)
{
    const std::optional<vendrix::bitmap::FileType> outputFormat = output_format(p_options.i_output);
    if (!outputFormat) {
        p_err << PROGRAM << no_output_format_mistake(p_options.i_output) << "\n";
        return exit_usage;
    }
    try {
        // The bad_alloc handler around everything reports a lack of memory at any step as a
        // failure rather than ending the program.
        vendrix::reductionrequest request = new_request(p_options, {p_options.i_source});
        try {
            // The palette file is loaded after the source, into a palette whose marks new_request
            // has already set.
            request.load_sources(&p_monitor);
            if (!p_options.i_paletteFile.empty())
                request.load_palette(p_options.i_paletteFile);
        } catch (const vendrix::reductionrequest::error& caught) {
            // The monitor is finished before any message, here and on each later exit that follows
            // loading.
            p_monitor.finish();
            report_request_error(p_err, caught, p_options.i_verbose);
            return exit_failure;
        }
        if (!sources_fit_tiles(p_err, p_options, request)) {
            p_monitor.finish();
            return exit_usage;
        }
        note_unkept_transparency(p_err, request);
        bool done = false;
        try {
            // reduce gives false when the reduction stopped at a cancel poll, for example after
            // Ctrl-C. No file has been written at that point, so the program exits with the
            // cancelled status.
            done = request.reduce(&p_monitor);
        } catch (const vendrix::reductionrequest::error& caught) {
            p_monitor.finish();
            report_request_error(p_err, caught, p_options.i_verbose);
            return exit_failure;
        }
        p_monitor.finish();
        if (!done) {
            p_err << PROGRAM << "cancelled; nothing written\n";
            return exit_cancelled;
        }

        // The image and the palette are written and synced under temporary names, and renamed into
        // place only when both were: a failure of either leaves both targets as they were.
        vendrix::replacing_files outputs;
        // A run without -o has exactly one source, so its result is at index 0.
        vendrix::bitmap& result = request.result(0);
        try {
            // The level is set on the result before saving; the help describes it as the zlib
            // level of PNG results.
            result.set_png_compression_level(p_options.i_pngCompression);
            result.save(p_options.i_output, *outputFormat, outputs);
        } catch (const vendrix::bitmap::error& caught) {
            report(p_err, p_options.i_output + ": ", caught, p_options.i_verbose);
            return exit_failure;
        }

        if (!save_palette_and_commit(p_options, request.final_palette(), outputs, p_err))
            return exit_failure;
        if (p_options.i_stats)
            print_stats(p_out, vendrix::measure_reduction(request.source(0), result));
        return exit_success;
    } catch (const std::bad_alloc&) {
        p_monitor.finish();
        p_err << PROGRAM << "out of memory\n";
        return exit_failure;
    }
}

}  // namespace vendrix_cli
