#pragma once
// One progress bar over a run of several stages: each stage's progress fills its own share of the
// bar, which never moves back.
#include <string>
#include <vector>

#include "progressmonitor.h"

namespace vendrix {

class stagedmonitor : public progressmonitor {
public:
    // Progress goes to p_out as a count of UNITS; log text and cancellation pass through.
    explicit stagedmonitor(progressmonitor& p_out) : i_out(p_out) {}

    static constexpr int UNITS = 10000;

    // The progress reported from now on fills the share [p_from, p_to) of the bar (0 to 1).
    void set_stage(double p_from, double p_to);
    // A log line (anywhere in a fragment) that starts with p_text begins a stage with the share [p_from, p_to): this is
    // how the steps of a reduction, which report each from 0, get their own parts of the bar.
    void add_step(const std::string& p_text, double p_from, double p_to);

    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override;
    bool cancel() const override { return i_out.cancel(); }

private:
    struct step {
        std::string i_text;
        double i_from;
        double i_to;
    };

    void show(int p_units);

    progressmonitor& i_out;
    std::vector<step> i_steps;
    double i_from = 0.0;
    double i_to = 0.0;
    int i_shown = 0;
    // Within the stage: the total last reported and the smallest current that moves the bar.
    int i_total = -1;
    long long i_nextMove = 0;
    bool i_lineStart = true;
};

}  // namespace vendrix
