#pragma once
// Progress and cancellation for a loop over pixels, reported as often as the monitor asks.
#include <algorithm>
#include <climits>

#include "progressmonitor.h"

namespace vendrix {

class pixelprogress {
public:
    // Reports on p_monitor for a loop over p_total pixels, none done yet.
    pixelprogress(progressmonitor& p_monitor, int p_total)
        : i_monitor(p_monitor), i_total(p_total), i_interval(std::max(1, p_monitor.progress_interval(p_total)))
    {
        i_next = next_report_after(0);
    }

    // Counts one more pixel done, reporting when it is due; false when the monitor asked to stop.
    bool pixel_done() { return ++i_done < i_next || report(); }
    // Counts p_count more pixels done, with the same reports and polls as that many pixel_done
    // calls; stops at the first poll that asks to stop and returns false (done() tells where).
    bool pixels_done(int p_count)
    {
        while (p_count > 0) {
            const int step = std::min(p_count, i_next - i_done);
            i_done += step;
            p_count -= step;
            if (i_done == i_next && !report())
                return false;
        }
        return true;
    }
    // Pixels counted so far.
    int done() const { return i_done; }
    // True when one of the next p_count pixels is reported, and so may be where the loop stops.
    bool reports_within(int p_count) const { return i_next - i_done <= p_count; }

private:
    bool report()
    {
        i_monitor.set_progress(i_done, i_total);
        i_next = next_report_after(i_done);
        return !i_monitor.cancel();
    }
    // The last pixel is always reported; after it nothing more is due.
    int next_report_after(int p_done) const
    {
        if (p_done >= i_total)
            return INT_MAX;
        return i_total - p_done > i_interval ? p_done + i_interval : i_total;
    }

    progressmonitor& i_monitor;
    const int i_total;
    const int i_interval;
    int i_done = 0;
    int i_next = 0;
};

}  // namespace vendrix
