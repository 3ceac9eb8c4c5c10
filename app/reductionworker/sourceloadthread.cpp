// The worker thread of a source load.
#include "sourceloadthread.h"

#include <exception>
#include <new>
#include <utility>

namespace vendrix_win {

// Progress from the monitor is posted without waiting, while its messages are sent and wait until
// the window has applied them. The lambdas capture this, and the monitor is a member, so it can
// call them for as long as the worker exists.
sourceloadthread::sourceloadthread(workerhandoff& p_parentForm, std::string p_fileName, vendrix::bitmap* p_target,
                                   finisher p_afterLoad, loader p_loader)
    : i_parentForm(p_parentForm)
    , i_fileName(std::move(p_fileName))
    , i_target(p_target)
    , i_afterLoad(std::move(p_afterLoad))
    , i_loader(std::move(p_loader))
    , i_progressMonitor([this](int p_current, int p_total) { i_parentForm.post_progress(p_current, p_total); },
                        [this](const std::string& p_message) { i_parentForm.send_message(p_message); })
{
    // An empty loader falls back to bitmap::create_load, so a caller normally passes only the file
    // name and target.
    if (!i_loader) {
        i_loader = [](vendrix::bitmap& p_bitmap, const std::string& p_name, vendrix::progressmonitor* p_monitor) {
            p_bitmap.create_load(p_name, p_monitor);
        };
    }
}

void sourceloadthread::send(const std::string& p_text) noexcept
{
    i_parentForm.send_message(p_text);
}

void sourceloadthread::cancel()
{
    i_progressMonitor.set_cancel();
}

void sourceloadthread::thread_proc() noexcept
{
    try {
        // The opening text has its own try so that a failure to build the string, such as
        // bad_alloc, cannot skip the load itself.
        send("Loading " + i_fileName + "...\r\n");
    } catch (...) {
    }
    try {
        i_loader(*i_target, i_fileName, &i_progressMonitor);
        // A run counts as cancelled only when no image was made and the flag is set. A load that
        // completed despite a late cancel stays a success.
        i_cancelled = !i_target->is_created() && i_progressMonitor.cancel();
        if (i_cancelled) {
            send("Canceled.\r\n");
        } else if (!i_target->is_created()) {
            i_failure = vendrix::bitmap::error(vendrix::bitmap::error::failed, "The image was not loaded.",
                                               "sourceloadthread::thread_proc\n\tThe loader made no image.\n");
        } else if (i_afterLoad) {
            // The finisher runs only for a created image. An exception from it lands in the
            // handlers below like a load failure.
            i_afterLoad(*i_target);
        }
    } catch (const vendrix::bitmap::error& failure) {
        i_failure = failure;
    } catch (const std::bad_alloc&) {
        i_failure = vendrix::bitmap::error(vendrix::bitmap::error::failed, "Not enough memory to load the image.",
                                           "sourceloadthread::thread_proc\n\tOut of memory.\n");
    } catch (const std::exception& failure) {
        i_failure = vendrix::bitmap::error(vendrix::bitmap::error::failed, failure.what(),
                                           "sourceloadthread::thread_proc\n\tUnexpected failure.\n");
    } catch (...) {
        i_failure = vendrix::bitmap::error(vendrix::bitmap::error::failed, "Unknown error.",
                                           "sourceloadthread::thread_proc\n\tUnknown failure.\n");
    }
    // When a failure follows creation, for instance a throwing finisher, the target is destroyed.
    // The window then sees either a created image with no failure or no image at all.
    if (i_failure && i_target->is_created())
        i_target->destroy();
    // Sent last, after i_failure and i_cancelled are set, so whatever handles done finds the final
    // results.
    i_parentForm.send_done();
}

}  // namespace vendrix_win
