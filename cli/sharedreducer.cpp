// A run of vendrix-reduce with -o DIR: read every source, reduce them together, write every result.
#include "sharedreducer.h"

#include <filesystem>
#include <map>
#include <new>
#include <system_error>

#include "imagefiletype.h"
#include "palettesaver.h"
#include "reducer.h"
#include "reductionerror.h"
#include "replacing_file.h"
#include "stagedmonitor.h"

namespace vendrix_cli {

namespace {

namespace fs = std::filesystem;

// The shares of the progress bar: reading the sources, the reduction's steps, then indexing and
// writing each image.
constexpr double READ_END = 0.15;
// The bar is split into consecutive ranges. Reading runs from 0 to 0.15, counting to 0.45,
// subdivision to 0.6, refinement to 0.75 and indexing to 0.85. The last 0.15 is the per-image loop
// in run_shared_reduce, which indexes and writes each result.
constexpr double COUNT_END = 0.45;
constexpr double SUBDIVIDE_END = 0.6;
constexpr double REFINE_END = 0.75;
constexpr double INDEX_END = 0.85;

// Joins with fs::path's operator/, so "out" and "a.png" give "out/a.png" on POSIX. The name comes
// from result_name, which keeps only a file name, so it never carries a root of its own.
std::string path_in(const std::string& p_folder, const std::string& p_name)
{
    return (fs::path(p_folder) / p_name).string();
}

// Callers return exit_usage right after this, before anything is read or written.
void usage_mistake(std::ostream& p_err, const std::string& p_mistake)
{
    p_err << PROGRAM << p_mistake << "\nTry 'vendrix-reduce --help' for more information.\n";
}

// The same file for two names: both exist and are one file, or neither exists and the paths
// agree once made absolute and normal.
bool same_file(const std::string& p_first, const std::string& p_second)
{
    // Every call takes ec, so none throws. equivalent fails with an error when either path does
    // not exist, and then weakly_canonical decides. It resolves the existing prefix and normalises
    // the rest, so "out/pal.png" and "out/./pal.png" match even before either file exists. The
    // functions clear ec on success, so reusing it is fine.
    std::error_code ec;
    if (fs::equivalent(p_first, p_second, ec))
        return true;
    const fs::path first = fs::weakly_canonical(p_first, ec);
    if (ec)
        return false;
    const fs::path second = fs::weakly_canonical(p_second, ec);
    return !ec && first == second;
}

}  // namespace

// An explicit --format wins for every source. Otherwise the format is read from the source itself,
// and an unrecognised source gets BMP.
vendrix::bitmap::FileType result_format(const reduce_options& p_options, const std::string& p_source)
{
    if (p_options.i_format)
        return *p_options.i_format;
    return vendrix::image_file_type_of(p_source).value_or(vendrix::bitmap::bmp_file);
}

// replace_extension() with no argument drops only the last extension. "shots/a.tar.png" with
// --format bmp becomes "a.tar" followed by the BMP extension.
std::string result_name(const reduce_options& p_options, const std::string& p_source)
{
    return fs::path(p_source).filename().replace_extension().string() +
           format_extension(result_format(p_options, p_source));
}

int run_shared_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out,
                      std::ostream& p_err)
{
    // Only called when -o DIR was given, so the optional is set. status takes ec, so any failure
    // to read the folder's status reports "no such folder" rather than throwing.
    const std::string& folder = *p_options.i_outputDir;
    std::error_code ec;
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::is_directory(folderStatus)) {
        p_err << PROGRAM << folder << (fs::exists(folderStatus) ? ": not a folder" : ": no such folder") << "\n";
        return exit_failure;
    }

    // Every result name, each once; the palette file is none of them.
    const std::vector<std::string>& sources = p_options.i_sources;
    // outputs and formats are indexed like sources. sourceOfName maps each result name to the
    // first source that produced it. Every name is checked before any source is read, so a usage
    // error leaves DIR untouched.
    std::vector<std::string> outputs;
    std::vector<vendrix::bitmap::FileType> formats;
    std::map<std::string, std::string> sourceOfName;
    for (const std::string& source : sources) {
        const std::string name = result_name(p_options, source);
        // A SOURCE ending in a slash has an empty file name, so its result name is only the
        // format's extension.
        if (name.starts_with(".")) {
            usage_mistake(p_err, "SOURCE '" + source + "' names no file");
            return exit_usage;
        }
        // emplace never overwrites. On a clash, known points at the earlier source, e.g. "a.png"
        // and "a.pcx" under --format bmp both give "a.bmp".
        const auto [known, added] = sourceOfName.emplace(name, source);
        if (!added) {
            usage_mistake(p_err, "'" + known->second + "' and '" + source + "' would both be written to " +
                                     path_in(folder, name));
            return exit_usage;
        }
        outputs.push_back(path_in(folder, name));
        formats.push_back(result_format(p_options, source));
        // Compares against each result path in turn, so the palette file can never overwrite a
        // result in the same set.
        if (!p_options.i_savePaletteFile.empty() && same_file(p_options.i_savePaletteFile, outputs.back())) {
            usage_mistake(p_err,
                          "--save-palette " + p_options.i_savePaletteFile + " is also the result of '" + source + "'");
            return exit_usage;
        }
    }

    // The options are copied so that the caller's keep their -o DIR form.
    if (sources.size() == 1) {
        // Exactly what the two-name form gives for DIR/NAME.
        reduce_options single = p_options;
        single.i_source = sources[0];
        single.i_output = outputs[0];
        return run_reduce(single, p_monitor, p_out, p_err);
    }

    // A std::bad_alloc from any step below ends here, after the progress display is finished.
    try {
        vendrix::reductionrequest request = new_request(p_options, sources);
        try {
            // The palette is loaded after the request is made, and before any progress stage
            // starts.
            if (!p_options.i_paletteFile.empty())
                request.load_palette(p_options.i_paletteFile);
        } catch (const vendrix::reductionrequest::error& caught) {
            report_request_error(p_err, caught, p_options.i_verbose);
            return exit_failure;
        }

        // Every step's share of the bar is registered here, before reading begins.
        vendrix::stagedmonitor monitor(p_monitor);
        monitor.add_step("Counting all the colors", READ_END, COUNT_END);
        monitor.add_step("Beginning color subdivision", COUNT_END, SUBDIVIDE_END);
        monitor.add_step("Beginning color refinement", SUBDIVIDE_END, REFINE_END);
        monitor.add_step("Indexing each pixel", REFINE_END, INDEX_END);

        // Every source is read before anything else happens.
        monitor.set_stage(0.0, READ_END);
        // Reading is the first stage, from 0 to READ_END.
        try {
            request.load_sources(&monitor);
        } catch (const vendrix::reductionrequest::error& caught) {
            p_monitor.finish();
            report_request_error(p_err, caught, p_options.i_verbose);
            return exit_failure;
        }
        // Both checks are skipped after a cancel, so a cancelled read ends in the cancelled exit
        // below. The tile check must follow the read because it needs the sources' sizes.
        if (!monitor.cancel() && !sources_fit_tiles(p_err, p_options, request)) {
            p_monitor.finish();
            return exit_usage;
        }
        // Only a note: the run goes on with these sources reduced as opaque.
        if (!monitor.cancel() && !request.sources_with_unkept_transparency().empty()) {
            p_monitor.finish();
            note_unkept_transparency(p_err, request);
        }

        // A false return from reduce is treated like the cancel flag and ends the run with nothing
        // written.
        bool done = !monitor.cancel();
        if (done) {
            try {
                done = request.reduce(&monitor);
            } catch (const vendrix::reductionrequest::error& caught) {
                p_monitor.finish();
                report_request_error(p_err, caught, p_options.i_verbose);
                return exit_failure;
            }
        }
        if (!done) {
            p_monitor.finish();
            p_err << PROGRAM << "cancelled; nothing written\n";
            return exit_cancelled;
        }

        // Each image's part of the combined result, written under a temporary name; all are put in
        // place together at the end.
        vendrix::replacing_files written;
        // Filled only with --stats, one entry per source in source order.
        std::vector<vendrix::reductionerror> errors;
        monitor.set_stage(INDEX_END, 1.0);
        for (std::size_t k = 0; k < sources.size(); ++k) {
            monitor.add_message("Indexing " + sources[k] + "...");
            vendrix::bitmap* result = nullptr;
            try {
                // A pointer is kept because result hands back a reference held by the request.
                result = &request.result(k);
            } catch (const vendrix::reductionrequest::error& caught) {
                p_monitor.finish();
                report_request_error(p_err, caught, p_options.i_verbose);
                return exit_failure;
            }
            monitor.add_message("done.\n");
            // The comparison needs the source, so it must come before release_source. Releasing
            // each source right after its result lowers peak memory over the loop.
            if (p_options.i_stats)
                errors.push_back(vendrix::measure_reduction(request.source(k), *result));
            // The source is no longer needed.
            request.release_source(k);
            try {
                // Saving through written puts the file under a temporary name, not on outputs[k].
                result->set_png_compression_level(p_options.i_pngCompression);
                result->save(outputs[k], formats[k], written);
            } catch (const vendrix::bitmap::error& caught) {
                p_monitor.finish();
                report(p_err, outputs[k] + ": ", caught, p_options.i_verbose);
                return exit_failure;
            }
            monitor.set_progress(static_cast<int>(k + 1), static_cast<int>(sources.size()));
            // A cancel here returns before save_palette_and_commit, so no target in DIR is
            // replaced.
            if (monitor.cancel()) {
                p_monitor.finish();
                p_err << PROGRAM << "cancelled; nothing written\n";
                return exit_cancelled;
            }
        }
        p_monitor.finish();

        // Commits only after every result was saved. The statistics are printed after the files
        // are in place.
        if (!save_palette_and_commit(p_options, request.final_palette(), written, p_err))
            return exit_failure;
        if (p_options.i_stats) {
            for (std::size_t k = 0; k < sources.size(); ++k) {
                p_out << sources[k] << ":\n";
                print_stats(p_out, errors[k], "    ");
            }
            p_out << "all " << sources.size() << " images:\n";
            // The same comparison taken over all images together.
            print_stats(p_out, request.measure_together(), "    ");
        }
        return exit_success;
    } catch (const std::bad_alloc&) {
        p_monitor.finish();
        p_err << PROGRAM << "out of memory\n";
        return exit_failure;
    }
}

}  // namespace vendrix_cli
