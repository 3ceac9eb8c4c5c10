#pragma once
// The reduction's monitor on a console: an optional progress bar and the log on standard error,
// and cancellation through a flag that a signal handler may set.
#include <atomic>
#include <ostream>
#include <string>

#include "progressmonitor.h"

namespace vendrix_cli {

class consolemonitor : public vendrix::progressmonitor {
public:
    // p_cancelFlag is read on every poll; p_showBar draws a one-line bar (for a terminal);
    // p_verbose copies the log to p_out.
    consolemonitor(const std::atomic<bool>& p_cancelFlag, std::ostream& p_out, bool p_showBar, bool p_verbose);

    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override;
    bool cancel() const override { return i_cancelFlag.load(std::memory_order_relaxed); }
    // The bar moves in whole percents; without it, only the cancel flag needs a look now and then.
    int progress_interval(int p_total) const override;

    // Removes the bar from the screen; call before printing anything else.
    void finish();

private:
    static constexpr int BAR_WIDTH = 30;
    // Pixels between two looks at the cancel flag: a fraction of a millisecond.
    static constexpr int POLL_EVERY = 1 << 16;

    void draw();
    void erase();

    const std::atomic<bool>& i_cancelFlag;
    std::ostream& i_out;
    bool i_showBar;
    bool i_verbose;
    bool i_barShown = false;
    // The log line being built from fragments; it labels the bar.
    std::string i_pendingLine;
    int i_total = -1;
    int i_percent = -1;
    // The smallest current value that changes the percentage shown; calls below it return at once.
    long long i_nextRedraw = 0;
};

}  // namespace vendrix_cli
