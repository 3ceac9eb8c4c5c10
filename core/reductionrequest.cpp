// A reduction request: loading its sources, reducing them, handing out the results.
#include "reductionrequest.h"

#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "imagefiletype.h"
#include "paletteloader.h"

namespace vendrix {

namespace {

// Loads one file; a 1- or 4-bit PNG is widened to 8 bits.
std::shared_ptr<const bitmap> load_file(const std::string& p_fileName)
{
    auto image = std::make_shared<bitmap>();
    image->create_load(p_fileName);
    if (image->bits_per_pixel() < 8 && image_file_type_of(p_fileName) == bitmap::png_file)
        widen_to_8_bits(*image);
    return image;
}

}  // namespace

void reductionrequest::load_palette(const std::string& p_fileName)
{
    try {
        paletteloader loader;
        i_palette = loader.load_from(p_fileName);  // assignment copies the colors only
    } catch (const paletteloader::error& caught) {
        throw error(error::palette_failed, -1, p_fileName, caught.i_simpleMessage, caught.i_debugMessage);
    }
}

void reductionrequest::load_sources(progressmonitor* p_monitor)
{
    const std::size_t count = i_sources.size();
    i_loaded.resize(count);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
    // Loads sources until none is left or the loading stops; false when nothing was left to take.
    const auto load_next = [&] {
        if (stop.load())
            return false;
        const std::size_t k = next.fetch_add(1);
        if (k >= count)
            return false;
        const reduction_source& source = i_sources[k];
        try {
            if (i_loaded[k] == nullptr && source.i_image == nullptr) {
                i_loaded[k] = load_file(source.i_name);
            } else if (i_loaded[k] == nullptr && source.i_fromPng && source.i_image->is_created() &&
                       source.i_image->bits_per_pixel() < 8) {
                auto wide = std::make_shared<bitmap>(*source.i_image);
                widen_to_8_bits(*wide);
                i_loaded[k] = wide;
            } else if (i_loaded[k] == nullptr) {
                i_loaded[k] = source.i_image;
            }
        } catch (...) {
            failures[k] = std::current_exception();
            stop.store(true);
        }
        done.fetch_add(1);
        return true;
    };

    // Several sources are loaded on two threads, each taking the next source not yet taken;
    // progress and the cancel poll stay on this thread. A failure stops the taking: every source
    // before it was taken already and is finished, so the failure reported is the first in the
    // list that fails, as when loading one after another.
    std::thread helper;
    if (count > 1) {
        try {
            helper = std::thread([&] {
                while (load_next()) {
                }
            });
        } catch (const std::system_error&) {
            // No second thread: this one loads them all.
        }
    }
    while (load_next()) {
        if (count > 1 && p_monitor != nullptr) {
            p_monitor->set_progress(static_cast<int>(done.load()), static_cast<int>(count));
            if (p_monitor->cancel())
                stop.store(true);
        }
    }
    if (helper.joinable())
        helper.join();
    if (count > 1 && p_monitor != nullptr)
        p_monitor->set_progress(static_cast<int>(done.load()), static_cast<int>(count));
    for (std::size_t k = 0; k < count; ++k) {
        if (!failures[k])
            continue;
        try {
            std::rethrow_exception(failures[k]);
        } catch (const bitmap::error& caught) {
            throw error(error::source_failed, static_cast<int>(k), i_sources[k].i_name, caught.i_simpleMessage,
                        caught.i_debugMessage);
        }
    }
}

const bitmap& reductionrequest::source(std::size_t p_source) const
{
    return *i_loaded.at(p_source);
}

void reductionrequest::release_source(std::size_t p_source)
{
    i_loaded.at(p_source).reset();
}

std::vector<std::size_t> reductionrequest::sources_with_unkept_transparency() const
{
    std::vector<std::size_t> sources;
    if (i_options.i_transparentEntry >= 0)
        return sources;
    for (std::size_t k = 0; k < i_loaded.size(); ++k)
        if (i_loaded[k] != nullptr && tilesetbitmap::has_transparent_pixels(*i_loaded[k]))
            sources.push_back(k);
    return sources;
}

bool reductionrequest::reduce(progressmonitor* p_monitor)
{
    i_cut.destroy();
    i_cutSource = static_cast<std::size_t>(-1);
    i_reducedTogether = i_loaded.size() > 1;
    try {
        if (!i_reducedTogether) {
            tilesetbitmap& target = single();
            target.i_palette = i_palette;  // the colors; then the marks
            copy_marks(i_palette, target.i_palette);
            target.create_indexed(source(0), p_monitor, i_options);
        } else {
            std::vector<const bitmap*> sources;
            for (const std::shared_ptr<const bitmap>& loaded : i_loaded)
                sources.push_back(loaded.get());
            i_shared.i_palette = i_palette;
            copy_marks(i_palette, i_shared.i_palette);
            i_shared.create_indexed(sources, p_monitor, i_options);
        }
    } catch (const sharedreduction::error& caught) {
        const std::string file =
            caught.i_source >= 0 ? i_sources.at(static_cast<std::size_t>(caught.i_source)).i_name : std::string();
        throw error(error::reduction_failed, caught.i_source, file, caught.i_simpleMessage, caught.i_debugMessage);
    } catch (const tilesetbitmap::error& caught) {
        throw error(error::reduction_failed, -1, "", caught.i_simpleMessage, caught.i_debugMessage);
    }
    return p_monitor == nullptr || !p_monitor->cancel();
}

bitmap& reductionrequest::result(std::size_t p_source)
{
    if (!i_reducedTogether)
        return single();
    if (i_cutSource != p_source) {
        try {
            i_shared.cut(p_source, i_cut);
        } catch (const bitmap::error& caught) {
            throw error(error::reduction_failed, static_cast<int>(p_source), i_sources.at(p_source).i_name,
                        caught.i_simpleMessage, caught.i_debugMessage);
        }
        i_cutSource = p_source;
    }
    return i_cut;
}

const palette& reductionrequest::final_palette() const
{
    return i_reducedTogether ? i_shared.i_palette : single().i_palette;
}

reductionerror reductionrequest::measure_together() const
{
    return measure_reduction(i_shared.combined_source(), i_shared.combined_result());
}

}  // namespace vendrix
