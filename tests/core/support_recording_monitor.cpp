// A progress monitor that records every call, for tests.
#include "recording_monitor.h"

namespace vendrix_test {

void recording_monitor::set_progress(int p_current, int p_total)
{
    i_events.push_back("P " + std::to_string(p_current) + "/" + std::to_string(p_total));
    i_progress.push_back(progress{p_current, p_total});
}

void recording_monitor::add_message(const std::string& p_message)
{
    i_events.push_back("M " + p_message);
    i_messages.push_back(p_message);
}

// Every poll is counted and logged, even one that cancels. With i_cancelAtPoll 3, the first two
// polls answer false and the third and later ones answer true.
bool recording_monitor::cancel() const
{
    ++i_polls;
    i_events.push_back("C");
    return i_cancelAtPoll > 0 && i_polls >= i_cancelAtPoll;
}

std::string recording_monitor::log() const
{
    std::string text;
    for (const std::string& message : i_messages)
        text += message;
    return text;
}

// Each call with current 0 opens a new run. seen starts at -1 so the first such call opens run 0;
// calls made before any zero belong to no run.
std::vector<recording_monitor::progress> recording_monitor::progress_run(int p_index) const
{
    std::vector<progress> run;
    int seen = -1;
    for (const progress& call : i_progress) {
        if (call.i_current == 0)
            ++seen;
        if (seen == p_index)
            run.push_back(call);
        else if (seen > p_index)
            break;
    }
    return run;
}

}  // namespace vendrix_test
