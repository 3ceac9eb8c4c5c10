#pragma once
// The channel between the color reduction and whoever runs it: progress, log text, cancellation.
#include <string>

namespace vendrix {

class progressmonitor {
public:
    progressmonitor() = default;
    virtual ~progressmonitor() = default;

    // The current step has done p_current of p_total units.
    virtual void set_progress(int p_current, int p_total) = 0;
    // Appends a log fragment; "\n" ends a line. The text is valid only during the call.
    virtual void add_message(const std::string& p_message) = 0;
    // True once the run should stop; polled by the reduction, stays true once set.
    virtual bool cancel() const = 0;
    // A pixel loop over p_total pixels may report progress and poll only every this many pixels
    // (and always at the last). The default, 1, reports every pixel, as a monitor that records or
    // checks each call expects; a bar or a percentage needs far fewer calls.
    virtual int progress_interval(int p_total) const
    {
        (void)p_total;
        return 1;
    }
};

}  // namespace vendrix
