#pragma once
// The color reduction worker: the body of the worker thread of one reduction run, and the
// progress monitor through which the reduction reports to the progress window and learns that
// it has been cancelled. Everything the worker tells the window goes through a workerhandoff.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bitmap.h"
#include "progressmonitor.h"
#include "tilesetbitmap.h"
#include "workerhandoff.h"
#include "workerjob.h"

namespace vendrix_win {

class colorreductionthread : public workerjob {
public:
    // The reduction the worker runs: tilesetbitmap::create_indexed unless a test puts another
    // one in its place.
    using reducer = std::function<void(vendrix::tilesetbitmap& p_final, const vendrix::bitmap& p_source,
                                       vendrix::progressmonitor* p_progressMonitor)>;

    class progressmonitor : public vendrix::progressmonitor {
    public:
        using progress_callback_type = std::function<void(int p_current, int p_total)>;
        using add_message_callback_type = std::function<void(const std::string& p_message)>;

        progressmonitor(progress_callback_type p_progress_callback, add_message_callback_type p_add_message_callback);
        ~progressmonitor() override = default;

        // Scales totals above 256 to 256 steps and passes a pair on only when it changed.
        void set_progress(int p_current, int p_total) override;
        void add_message(const std::string& p_message) override;
        bool cancel() const override;
        // A pixel loop reports once per 256th of its pixels: every step still shows.
        int progress_interval(int p_total) const override;
        // Called from the user-interface thread; the flag stays set.
        void set_cancel();

    private:
        progress_callback_type i_progressCallback;
        add_message_callback_type i_addMessageCallback;
        std::atomic<bool> i_cancel{false};
        int i_lastCurrent = 0;
        int i_lastTotal = 0;
    };

    // p_parentForm carries every notification to the progress window. The bitmaps belong to the
    // worker from the start of thread_proc until it returns. An empty p_reducer means
    // create_indexed.
    colorreductionthread(workerhandoff& p_parentForm, const vendrix::bitmap* p_sourceBitmap,
                         vendrix::tilesetbitmap* p_finalBitmap, reducer p_reducer = reducer());
    colorreductionthread(const colorreductionthread&) = delete;
    colorreductionthread& operator=(const colorreductionthread&) = delete;

    // The worker thread's body. Never throws; always ends by sending done.
    void thread_proc() noexcept override;
    // Any thread: asks the running reduction to stop. Does nothing before the monitor is made
    // or after it has been released.
    void cancel() override;

    // Worker thread: forward the monitor's progress (posted) and messages (sent).
    void progress_callback(int p_current, int p_total);
    void add_message_callback(const std::string& p_message);

private:
    // Sends one of the worker's own texts; a text that cannot be sent is dropped.
    void send(const char* p_text) noexcept;
    void send(const std::string& p_text) noexcept;
    // Sends p_text with every line feed turned into carriage return + line feed.
    void send_crlf(const std::string& p_text) noexcept;
    void send_failure(const char* p_simpleMessage) noexcept;
    void release_monitor() noexcept;

    workerhandoff& i_parentForm;
    const vendrix::bitmap* i_sourceBitmap;
    vendrix::tilesetbitmap* i_finalBitmap;
    reducer i_reducer;
    // Made and released by the worker; cancel() uses it under i_monitorMutex so that a request
    // reaches either a live monitor or none.
    std::mutex i_monitorMutex;
    std::unique_ptr<progressmonitor> i_progressMonitor;
};

}  // namespace vendrix_win
