#pragma once
// The progress of a reduction as a C caller sees it: one fraction from 0 to 1 through the
// caller's callback, which may cancel the run.
#include <string>

#include "progressmonitor.h"
#include "stagedmonitor.h"
#include "vendrix/vendrix.h"

namespace vendrix_lib {

// Passes the bar of a stagedmonitor (a count of its units) to the callback as a fraction, each
// value once; the log is not passed on. A nonzero answer cancels the run for good.
class callbackmonitor : public vendrix::progressmonitor {
public:
    callbackmonitor(vendrix_progress_callback p_callback, void* p_user) : i_callback(p_callback), i_user(p_user) {}

    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override { (void)p_message; }
    bool cancel() const override { return i_cancelled; }

private:
    vendrix_progress_callback i_callback;
    void* i_user;
    double i_reported = -1.0;
    bool i_cancelled = false;
};

// The bar over a whole run: reading the sources, then each step of the reduction in its own
// share. Pixel loops report often enough to move the bar by each of its units, and no more.
class runmonitor : public vendrix::stagedmonitor {
public:
    explicit runmonitor(vendrix::progressmonitor& p_out);

    int progress_interval(int p_total) const override;

    // The share of the bar that reading the sources fills.
    static constexpr double READ_END = 0.15;
};

}  // namespace vendrix_lib
