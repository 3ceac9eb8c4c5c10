// A run of vendrix-reduce with -o DIR: read every source, reduce them together, write every result.
#include "sharedreducer.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "paletteloader.h"
#include "palettesaver.h"
#include "reducer.h"
#include "reductionerror.h"
#include "replacing_file.h"
#include "sharedreduction.h"
#include "stagedmonitor.h"

namespace vendrix_cli {

namespace {

namespace fs = std::filesystem;

// The shares of the progress bar: reading the sources, the reduction's steps, then indexing and
// writing each image.
constexpr double READ_END = 0.15;
constexpr double COUNT_END = 0.45;
constexpr double SUBDIVIDE_END = 0.6;
constexpr double REFINE_END = 0.75;
constexpr double INDEX_END = 0.85;

std::string path_in(const std::string& p_folder, const std::string& p_name)
{
    return (fs::path(p_folder) / p_name).string();
}

void usage_mistake(std::ostream& p_err, const std::string& p_mistake)
{
    p_err << PROGRAM << p_mistake << "\nTry 'vendrix-reduce --help' for more information.\n";
}

// The same file for two names: both exist and are one file, or neither exists and the paths
// agree once made absolute and normal.
bool same_file(const std::string& p_first, const std::string& p_second)
{
    std::error_code ec;
    if (fs::equivalent(p_first, p_second, ec))
        return true;
    const fs::path first = fs::weakly_canonical(p_first, ec);
    if (ec)
        return false;
    const fs::path second = fs::weakly_canonical(p_second, ec);
    return !ec && first == second;
}

struct read_outcome {
    // What went wrong with the first source in the list's order that could not be read, if any.
    std::exception_ptr i_failed;
    std::size_t i_source = 0;
};

// Reads every source into p_images on two threads, each taking the next source not yet taken;
// progress and the cancel poll stay on this thread. A failure stops the taking: every source
// before it was taken already and is finished, so the failure reported is the first in the list
// that fails, as when reading one after another.
read_outcome read_sources(const std::vector<std::string>& p_sources,
                          std::vector<std::unique_ptr<vendrix::bitmap>>& p_images, stagedmonitor& p_monitor)
{
    const std::size_t count = p_sources.size();
    p_images.clear();
    for (std::size_t k = 0; k < count; ++k)
        p_images.push_back(std::make_unique<vendrix::bitmap>());
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    // Reads sources until none is left or the run stops; false when nothing was left to take.
    const auto read_next = [&] {
        if (stop.load())
            return false;
        const std::size_t k = next.fetch_add(1);
        if (k >= count)
            return false;
        try {
            load_source(p_sources[k], *p_images[k]);
        } catch (...) {
            failures[k] = std::current_exception();
            stop.store(true);
        }
        done.fetch_add(1);
        return true;
    };
    std::thread helper;
    try {
        helper = std::thread([&] {
            while (read_next()) {
            }
        });
    } catch (const std::system_error&) {
        // No second thread: this one reads them all.
    }
    while (read_next()) {
        p_monitor.set_progress(static_cast<int>(done.load()), static_cast<int>(count));
        if (p_monitor.cancel())
            stop.store(true);
    }
    if (helper.joinable())
        helper.join();
    p_monitor.set_progress(static_cast<int>(done.load()), static_cast<int>(count));
    read_outcome outcome;
    for (std::size_t k = 0; k < count && !outcome.i_failed; ++k) {
        if (failures[k]) {
            outcome.i_failed = failures[k];
            outcome.i_source = k;
        }
    }
    return outcome;
}

}  // namespace

vendrix::bitmap::FileType result_format(const reduce_options& p_options, const std::string& p_source)
{
    if (p_options.i_format)
        return *p_options.i_format;
    std::ifstream file(p_source, std::ios::binary);
    unsigned char magic[4] = {};
    file.read(reinterpret_cast<char*>(magic), sizeof magic);
    const std::streamsize got = file.gcount();
    if (got == 4 && magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G')
        return vendrix::bitmap::png_file;
    if (got >= 2 && magic[0] == 10)
        return vendrix::bitmap::pcx_file;
    return vendrix::bitmap::bmp_file;
}

std::string result_name(const reduce_options& p_options, const std::string& p_source)
{
    return fs::path(p_source).filename().replace_extension().string() +
           format_extension(result_format(p_options, p_source));
}

int run_shared_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out,
                      std::ostream& p_err)
{
    const std::string& folder = *p_options.i_outputDir;
    std::error_code ec;
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::is_directory(folderStatus)) {
        p_err << PROGRAM << folder << (fs::exists(folderStatus) ? ": not a folder" : ": no such folder") << "\n";
        return exit_failure;
    }

    // Every result name, each once; the palette file is none of them.
    const std::vector<std::string>& sources = p_options.i_sources;
    std::vector<std::string> outputs;
    std::vector<vendrix::bitmap::FileType> formats;
    std::map<std::string, std::string> sourceOfName;
    for (const std::string& source : sources) {
        const std::string name = result_name(p_options, source);
        if (name.starts_with(".")) {
            usage_mistake(p_err, "SOURCE '" + source + "' names no file");
            return exit_usage;
        }
        const auto [known, added] = sourceOfName.emplace(name, source);
        if (!added) {
            usage_mistake(p_err, "'" + known->second + "' and '" + source + "' would both be written to " +
                                     path_in(folder, name));
            return exit_usage;
        }
        outputs.push_back(path_in(folder, name));
        formats.push_back(result_format(p_options, source));
        if (!p_options.i_savePaletteFile.empty() && same_file(p_options.i_savePaletteFile, outputs.back())) {
            usage_mistake(p_err,
                          "--save-palette " + p_options.i_savePaletteFile + " is also the result of '" + source + "'");
            return exit_usage;
        }
    }

    if (sources.size() == 1) {
        // Exactly what the two-name form gives for DIR/NAME.
        reduce_options single = p_options;
        single.i_source = sources[0];
        single.i_output = outputs[0];
        return run_reduce(single, p_monitor, p_out, p_err);
    }

    try {
        vendrix::sharedreduction shared;
        try {
            shared.i_palette = starting_colors(p_options);  // assignment copies the colors only
        } catch (const vendrix::paletteloader::error& caught) {
            report(p_err, p_options.i_paletteFile + ": ", caught, p_options.i_verbose);
            return exit_failure;
        }
        apply_marks(p_options, shared.i_palette);

        stagedmonitor monitor(p_monitor);
        monitor.add_step("Counting all the colors", READ_END, COUNT_END);
        monitor.add_step("Beginning color subdivision", COUNT_END, SUBDIVIDE_END);
        monitor.add_step("Beginning color refinement", SUBDIVIDE_END, REFINE_END);
        monitor.add_step("Indexing each pixel", REFINE_END, INDEX_END);

        // Every source is read before anything else happens.
        monitor.set_stage(0.0, READ_END);
        std::vector<std::unique_ptr<vendrix::bitmap>> images;
        const read_outcome outcome = read_sources(sources, images, monitor);
        if (outcome.i_failed) {
            p_monitor.finish();
            try {
                std::rethrow_exception(outcome.i_failed);
            } catch (const vendrix::bitmap::error& caught) {
                report(p_err, sources[outcome.i_source] + ": ", caught, p_options.i_verbose);
                return exit_failure;
            }
        }
        std::vector<const vendrix::bitmap*> imagePointers;
        for (const std::unique_ptr<vendrix::bitmap>& image : images)
            imagePointers.push_back(image.get());
        if (!monitor.cancel() && !p_options.i_transparentEntry) {
            for (std::size_t k = 0; k < sources.size(); ++k) {
                if (!vendrix::tilesetbitmap::has_transparent_pixels(*images[k]))
                    continue;
                p_monitor.finish();
                p_err << PROGRAM << sources[k]
                      << " has transparent pixels; they are reduced by their colors as if opaque.\n"
                      << PROGRAM << "to keep them transparent, give --transparent N (they become palette entry N).\n";
            }
        }

        if (!monitor.cancel()) {
            try {
                vendrix::reduction_options reduction;
                reduction.i_refine = p_options.i_refine;
                reduction.i_transparentEntry = p_options.i_transparentEntry.value_or(-1);
                shared.create_indexed(imagePointers, &monitor, reduction);
            } catch (const vendrix::sharedreduction::error& caught) {
                p_monitor.finish();
                report(p_err, caught.i_source >= 0 ? sources[static_cast<std::size_t>(caught.i_source)] + ": " : "",
                       caught, p_options.i_verbose);
                return exit_failure;
            } catch (const vendrix::tilesetbitmap::error& caught) {
                p_monitor.finish();
                report(p_err, "", caught, p_options.i_verbose);
                return exit_failure;
            }
        }
        if (monitor.cancel()) {
            p_monitor.finish();
            p_err << PROGRAM << "cancelled; nothing written\n";
            return exit_cancelled;
        }

        // Each image's part of the combined result, written under a temporary name; all are put in
        // place together at the end.
        vendrix::replacing_files written;
        std::vector<vendrix::reductionerror> errors;
        monitor.set_stage(INDEX_END, 1.0);
        for (std::size_t k = 0; k < sources.size(); ++k) {
            monitor.add_message("Indexing " + sources[k] + "...");
            vendrix::bitmap result;
            try {
                shared.cut(k, result);
            } catch (const vendrix::bitmap::error& caught) {
                p_monitor.finish();
                report(p_err, sources[k] + ": ", caught, p_options.i_verbose);
                return exit_failure;
            }
            monitor.add_message("done.\n");
            if (p_options.i_stats)
                errors.push_back(vendrix::measure_reduction(*images[k], result));
            // The source is no longer needed.
            images[k].reset();
            try {
                result.set_png_compression_level(p_options.i_pngCompression);
                result.save(outputs[k], formats[k], written);
            } catch (const vendrix::bitmap::error& caught) {
                p_monitor.finish();
                report(p_err, outputs[k] + ": ", caught, p_options.i_verbose);
                return exit_failure;
            }
            monitor.set_progress(static_cast<int>(k + 1), static_cast<int>(sources.size()));
            if (monitor.cancel()) {
                p_monitor.finish();
                p_err << PROGRAM << "cancelled; nothing written\n";
                return exit_cancelled;
            }
        }
        p_monitor.finish();

        if (!save_palette_and_commit(p_options, shared.i_palette, written, p_err))
            return exit_failure;
        if (p_options.i_stats) {
            for (std::size_t k = 0; k < sources.size(); ++k) {
                p_out << sources[k] << ":\n";
                print_stats(p_out, errors[k], "    ");
            }
            p_out << "all " << sources.size() << " images:\n";
            print_stats(p_out, vendrix::measure_reduction(shared.combined_source(), shared.combined_result()), "    ");
        }
        return exit_success;
    } catch (const std::bad_alloc&) {
        p_monitor.finish();
        p_err << PROGRAM << "out of memory\n";
        return exit_failure;
    }
}

}  // namespace vendrix_cli
