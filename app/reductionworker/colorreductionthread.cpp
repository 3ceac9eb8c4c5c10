// The color reduction worker thread.
#include "colorreductionthread.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

namespace vendrix_win {

colorreductionthread::progressmonitor::progressmonitor(progress_callback_type p_progress_callback,
                                                       add_message_callback_type p_add_message_callback)
    : i_progressCallback(std::move(p_progress_callback)), i_addMessageCallback(std::move(p_add_message_callback))
{
}

void colorreductionthread::progressmonitor::set_progress(int p_current, int p_total)
{
    // For example, 5000 of 10000 becomes 5000 * 256 / 10000 = 128 of 256; a total of 10,000,000
    // pixels times 256 is 2.56 billion, beyond a 32-bit int, hence the 64-bit product.
    if (p_total > 256) {
        // Pixel counts times 256 overflow 32 bits.
        p_current = static_cast<int>(static_cast<std::int64_t>(p_current) * 256 / p_total);
        p_total = 256;
    }
    // After scaling, many raw calls map to the same step; a repeat of the last reported pair is
    // not passed on.
    if (p_current == i_lastCurrent && p_total == i_lastTotal) {
        return;
    }
    try {
        i_progressCallback(p_current, p_total);
    } catch (...) {
        // The window's troubles never reach the reduction.
    }
    // The pair is recorded even when the callback threw, so a failed report is not retried with
    // the same values.
    i_lastCurrent = p_current;
    i_lastTotal = p_total;
}

void colorreductionthread::progressmonitor::add_message(const std::string& p_message)
{
    try {
        i_addMessageCallback(p_message);
    } catch (...) {
    }
}

// Relaxed order suffices: the flag is the only thing shared through it, set by cancel() on another
// thread and polled by the reduction.
bool colorreductionthread::progressmonitor::cancel() const
{
    return i_cancel.load(std::memory_order_relaxed);
}

// For example, 1,000,000 pixels gives 3906, while any total under 512 gives 1, a report at every
// pixel.
int colorreductionthread::progressmonitor::progress_interval(int p_total) const
{
    // Any stretch of p_total / 256 pixels holds a pixel at every step of 256.
    return std::max(1, p_total / 256);
}

void colorreductionthread::progressmonitor::set_cancel()
{
    i_cancel.store(true, std::memory_order_relaxed);
}

colorreductionthread::colorreductionthread(workerhandoff& p_parentForm, const vendrix::bitmap* p_sourceBitmap,
                                           vendrix::tilesetbitmap* p_finalBitmap, reducer p_reducer)
    : i_parentForm(p_parentForm)
    , i_sourceBitmap(p_sourceBitmap)
    , i_finalBitmap(p_finalBitmap)
    , i_reducer(std::move(p_reducer))
{
    // Without a reducer, the worker runs the final image's create_indexed on the source.
    if (!i_reducer) {
        i_reducer = [](vendrix::tilesetbitmap& p_final, const vendrix::bitmap& p_source,
                       vendrix::progressmonitor* p_progressMonitor) {
            p_final.create_indexed(p_source, p_progressMonitor);
        };
    }
}

// Building the std::string may throw bad_alloc; it is swallowed so this noexcept function drops
// the text instead.
void colorreductionthread::send(const char* p_text) noexcept
{
    try {
        i_parentForm.send_message(std::string(p_text));
    } catch (...) {
    }
}

void colorreductionthread::send(const std::string& p_text) noexcept
{
    i_parentForm.send_message(p_text);
}

// A carriage return goes before every line feed; the reserve allows one extra character per
// sixteen plus eight, for example 178 for a 160-character text. Any throw drops the whole message.
void colorreductionthread::send_crlf(const std::string& p_text) noexcept
{
    try {
        std::string text;
        text.reserve(p_text.size() + p_text.size() / 16 + 8);
        for (char ch : p_text) {
            if (ch == '\n') {
                text += '\r';
            }
            text += ch;
        }
        i_parentForm.send_message(text);
    } catch (...) {
    }
}

void colorreductionthread::send_failure(const char* p_simpleMessage) noexcept
{
    send("Color reduction failed due to an error:\r\n");
    send(p_simpleMessage);
    send("\r\n");
}

// Progress is posted through post_progress, apart from messages, which go through send_message.
void colorreductionthread::progress_callback(int p_current, int p_total)
{
    i_parentForm.post_progress(p_current, p_total);
}

void colorreductionthread::add_message_callback(const std::string& p_message)
{
    i_parentForm.send_message(p_message);
}

// The lock keeps the monitor from being released during set_cancel; before thread_proc publishes
// the monitor, or after release_monitor, a cancel does nothing.
void colorreductionthread::cancel()
{
    std::lock_guard<std::mutex> lock(i_monitorMutex);
    if (i_progressMonitor) {
        i_progressMonitor->set_cancel();
    }
}

// The monitor is moved out under the lock but destroyed only when this function returns, after the
// lock is released.
void colorreductionthread::release_monitor() noexcept
{
    std::unique_ptr<progressmonitor> released;
    {
        std::lock_guard<std::mutex> lock(i_monitorMutex);
        released = std::move(i_progressMonitor);
    }
}

// Every path sends "Worker thread started." first and ends with one send_done.
void colorreductionthread::thread_proc() noexcept
{
    send("Worker thread started.\r\n");
    if (i_sourceBitmap == nullptr || i_finalBitmap == nullptr) {
        send("Error: Source or final bitmap is NULL.  Unable to continue.\r\n");
        i_parentForm.send_done();
        return;
    }
    if (!i_sourceBitmap->is_created()) {
        send("There is no source bitmap.\r\n");
        i_parentForm.send_done();
        return;
    }

    progressmonitor* monitor = nullptr;
    try {
        // The monitor is built before locking and published under the lock, so cancel() sees
        // either none or a complete one; the raw pointer stays valid on this thread until
        // release_monitor.
        auto made = std::make_unique<progressmonitor>(
            [this](int p_current, int p_total) { progress_callback(p_current, p_total); },
            [this](const std::string& p_message) { add_message_callback(p_message); });
        monitor = made.get();
        std::lock_guard<std::mutex> lock(i_monitorMutex);
        i_progressMonitor = std::move(made);
    } catch (...) {
        monitor = nullptr;
    }

    if (monitor == nullptr) {
        send_failure("Not enough memory to start the color reduction.");
    } else {
        send("Starting color reduction...\r\n");
        try {
            i_reducer(*i_finalBitmap, *i_sourceBitmap, monitor);
        } catch (const vendrix::tilesetbitmap::error& failure) {
            send("Color reduction failed due to an error:\r\n");
            send(failure.i_simpleMessage);
            send("\r\n\r\nDebug:\r\n");
            send_crlf(failure.i_debugMessage);
        } catch (const std::bad_alloc&) {
            send_failure("Not enough memory to complete the color reduction.");
        } catch (const std::exception& failure) {
            send_failure(failure.what());
        } catch (...) {
            send_failure("Unknown error.");
        }
        // "Canceled." is reported whenever the flag was set, whether the reducer returned or
        // threw.
        if (monitor->cancel()) {
            send("Canceled.\r\n");
        }
        // Released before send_done, so a later cancel() finds no monitor.
        release_monitor();
    }

    // This last message has no line ending.
    send("Worker thread done.");
    i_parentForm.send_done();
}

}  // namespace vendrix_win
