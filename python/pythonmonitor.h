#pragma once
// The reduction's monitor for a Python caller: one fraction of the whole run, 0 to 1 and never
// moving back, for a progress callback that may cancel the run, and Ctrl-C.
#include <atomic>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "stagedmonitor.h"

namespace vendrix_py {

// Takes the bar of a stagedmonitor (stagedmonitor::UNITS for the whole run) and hands it to the
// callback. The reduction runs without the GIL; each report takes it, and so a report is made only
// when the bar moved by REPORT_STEP units, or reached its end: a busy Python thread elsewhere then
// slows the run little. A report also runs Python's signal handlers, so that Ctrl-C (or any handler
// that raises) ends the run.
class pythonmonitor : public vendrix::progressmonitor {
public:
    static constexpr int REPORT_STEP = vendrix::stagedmonitor::UNITS / 100;

    // p_callback: None, or a callable taking the fraction done. Made and destroyed with the GIL held.
    explicit pythonmonitor(pybind11::object p_callback);
    ~pythonmonitor() override;
    pythonmonitor(const pythonmonitor&) = delete;
    pythonmonitor& operator=(const pythonmonitor&) = delete;

    // Called from the reducing thread, with or without the GIL.
    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override;
    bool cancel() const override { return i_stop.load(std::memory_order_relaxed); }

    // With the GIL held, after a step of the run: raises the exception that the callback or a
    // signal handler raised, or Cancelled when the callback returned False.
    void raise_if_stopped(const pybind11::handle& p_cancelled);

private:
    pybind11::object i_callback;
    std::atomic<bool> i_stop{false};
    bool i_cancelled = false;
    std::optional<pybind11::error_already_set> i_failure;
    int i_reported = -1;
};

// The stages of a reduction as vendrix-reduce -o DIR shows them, in one bar for a pythonmonitor.
class pythonstages : public vendrix::stagedmonitor {
public:
    // The shares of the bar: reading the sources, the reduction's steps, then taking each result.
    static constexpr double READ_END = 0.15;
    static constexpr double COUNT_END = 0.45;
    static constexpr double SUBDIVIDE_END = 0.6;
    static constexpr double REFINE_END = 0.75;
    static constexpr double INDEX_END = 0.85;

    explicit pythonstages(pythonmonitor& p_out);

    // The pixel loops report every thousandth of their pixels, finer than the reports that reach
    // Python: the bar's moves stay as with every pixel, for far fewer calls.
    int progress_interval(int p_total) const override;
};

}  // namespace vendrix_py
