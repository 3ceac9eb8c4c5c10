// The progress of a reduction passed to the C caller's callback.
#include "callbackmonitor.h"

#include <algorithm>

namespace vendrix_lib {

namespace {

// Where each step of the reduction ends on the bar; the steps log these lines as they begin.
constexpr double COUNT_END = 0.45;
constexpr double SUBDIVIDE_END = 0.6;
constexpr double REFINE_END = 0.75;

}  // namespace

void callbackmonitor::set_progress(int p_current, int p_total)
{
    const double fraction = p_total > 0 ? std::clamp(static_cast<double>(p_current) / p_total, 0.0, 1.0) : 1.0;
    if (fraction == i_reported || i_cancelled)
        return;
    i_reported = fraction;
    if (i_callback(fraction, i_user) != 0)
        i_cancelled = true;
}

runmonitor::runmonitor(vendrix::progressmonitor& p_out) : stagedmonitor(p_out)
{
    add_step("Counting all the colors", READ_END, COUNT_END);
    add_step("Beginning color subdivision", COUNT_END, SUBDIVIDE_END);
    add_step("Beginning color refinement", SUBDIVIDE_END, REFINE_END);
    add_step("Indexing each pixel", REFINE_END, 1.0);
}

int runmonitor::progress_interval(int p_total) const
{
    // No step fills more than a third of the bar, so a report every UNITS-th of the pixels moves
    // it by a unit at most; polls for a cancel stay a fraction of a millisecond apart.
    return std::clamp(p_total / UNITS, 1, 1 << 16);
}

}  // namespace vendrix_lib
