// The reduction's monitor for a Python caller.
#include "pythonmonitor.h"

#include <algorithm>

namespace py = pybind11;

namespace vendrix_py {

pythonmonitor::pythonmonitor(py::object p_callback) : i_callback(std::move(p_callback)) {}

pythonmonitor::~pythonmonitor() = default;

void pythonmonitor::set_progress(int p_current, int p_total)
{
    if (cancel())
        return;
    // The stages never move back; a report waits for a step or the end.
    const bool atEnd = p_current >= p_total;
    if (i_reported >= 0 && (p_current <= i_reported || (p_current - i_reported < REPORT_STEP && !atEnd)))
        return;
    i_reported = p_current;
    const double fraction = p_total > 0 ? std::clamp(static_cast<double>(p_current) / p_total, 0.0, 1.0) : 1.0;

    py::gil_scoped_acquire gil;
    try {
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
        if (!i_callback.is_none()) {
            // Only False cancels: None, the usual return of a function, goes on.
            const py::object answer = i_callback(fraction);
            if (answer.ptr() == Py_False)
                i_cancelled = true;
        }
    } catch (py::error_already_set& failure) {
        i_failure = std::move(failure);
    }
    if (i_cancelled || i_failure)
        i_stop.store(true, std::memory_order_relaxed);
}

void pythonmonitor::add_message(const std::string& p_message)
{
    // The log is the command line's; a Python caller has the progress.
    (void)p_message;
}

void pythonmonitor::raise_if_stopped(const py::handle& p_cancelled)
{
    if (i_failure) {
        py::error_already_set failure = std::move(*i_failure);
        i_failure.reset();
        throw failure;
    }
    if (i_cancelled) {
        PyErr_SetString(p_cancelled.ptr(), "the reduction was cancelled");
        throw py::error_already_set();
    }
}

pythonstages::pythonstages(pythonmonitor& p_out) : vendrix::stagedmonitor(p_out)
{
    add_step("Counting all the colors", READ_END, COUNT_END);
    add_step("Beginning color subdivision", COUNT_END, SUBDIVIDE_END);
    add_step("Beginning color refinement", SUBDIVIDE_END, REFINE_END);
    add_step("Indexing each pixel", REFINE_END, INDEX_END);
}

int pythonstages::progress_interval(int p_total) const
{
    return std::clamp(p_total / 1000, 1, 1 << 16);
}

}  // namespace vendrix_py
