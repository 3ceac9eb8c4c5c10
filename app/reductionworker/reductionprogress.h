#pragma once
// One progress over the whole of a color reduction. Each step of the reduction (counting the
// colors, the subdivision, the refinement, indexing the pixels) reports from 0 to a total of its
// own; this monitor gives each step a part of one bar, sized by how long the step usually takes,
// and passes on the position in the whole run, which never moves back. Log text, cancellation
// and the reporting interval pass through unchanged.
#include <string>
#include <vector>

#include "progressmonitor.h"

namespace vendrix_win {

class reductionprogress : public vendrix::progressmonitor {
public:
    // The whole run, as passed on: from 0 to UNITS.
    static constexpr int UNITS = 1000;

    // p_refine: the run refines its colors (one more step, in two parts). p_dither: the run
    // dithers its pixels after the reduction (one more step at the end).
    reductionprogress(vendrix::progressmonitor& p_out, bool p_refine, bool p_dither = false);

    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override;
    bool cancel() const override { return i_out.cancel(); }
    int progress_interval(int p_total) const override { return i_out.progress_interval(p_total); }

private:
    struct step {
        // The log text at the start of a line that begins the step; empty for a step that begins
        // where the progress of the step before starts over.
        std::string i_text;
        double i_from;
        double i_to;
    };

    void begin_step(std::size_t p_step);
    void show(double p_position);

    vendrix::progressmonitor& i_out;
    std::vector<step> i_steps;
    // The step under way; none (i_steps.size()) before the first.
    std::size_t i_step;
    int i_lastCurrent = -1;
    int i_lastTotal = -1;
    int i_shown = -1;
    // The run ends with its last step, not with "Color reduction complete.".
    bool i_endsAfterReduction = false;
    bool i_lineStart = true;
};

}  // namespace vendrix_win
