#pragma once
// A progress monitor for tests: records every call in order and cancels on a chosen poll.
#include <string>
#include <vector>

#include "progressmonitor.h"

namespace vendrix_test {

class recording_monitor : public vendrix::progressmonitor {
public:
    struct progress {
        int i_current;
        int i_total;
        bool operator==(const progress&) const = default;
    };

    // cancel() answers true from poll number p_cancelAtPoll on (1-based); 0 never cancels.
    explicit recording_monitor(int p_cancelAtPoll = 0) : i_cancelAtPoll(p_cancelAtPoll) {}

    void set_progress(int p_current, int p_total) override;
    void add_message(const std::string& p_message) override;
    bool cancel() const override;
    int progress_interval(int) const override { return i_interval; }

    // Every call in order: "P current/total", "M text" and "C" for a poll.
    mutable std::vector<std::string> i_events;
    std::vector<progress> i_progress;
    std::vector<std::string> i_messages;
    mutable int i_polls = 0;
    // What progress_interval answers: 1 asks for every pixel.
    int i_interval = 1;

    // The whole log as one text.
    std::string log() const;
    // The progress calls from the p_index-th call with current 0 (0-based) up to the next one.
    std::vector<progress> progress_run(int p_index) const;

private:
    int i_cancelAtPoll;
};

}  // namespace vendrix_test
