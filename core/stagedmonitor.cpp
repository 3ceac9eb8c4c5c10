// One progress bar over a run of several stages.
#include "stagedmonitor.h"

#include <algorithm>

namespace vendrix {

void stagedmonitor::set_stage(double p_from, double p_to)
{
    i_from = p_from;
    i_to = p_to;
    i_total = -1;
    i_nextMove = 0;
    show(static_cast<int>(p_from * UNITS));
}

void stagedmonitor::add_step(const std::string& p_text, double p_from, double p_to)
{
    i_steps.push_back({p_text, p_from, p_to});
}

void stagedmonitor::set_progress(int p_current, int p_total)
{
    // Called for every pixel: the common case is one comparison.
    if (p_total == i_total && p_current < i_nextMove && p_current >= 0)
        return;
    i_total = p_total;
    const double share = i_to - i_from;
    const long long current = std::clamp<long long>(p_current, 0, std::max(p_total, 0));
    const double done = p_total > 0 ? static_cast<double>(current) / p_total : 1.0;
    show(static_cast<int>((i_from + share * done) * UNITS));
    // The next current worth passing on moves the bar by at least one unit.
    const double unitsPerStep = p_total > 0 ? share * UNITS / p_total : 0.0;
    i_nextMove =
        unitsPerStep >= 1.0 || unitsPerStep <= 0.0 ? current + 1 : current + static_cast<long long>(1.0 / unitsPerStep);
}

void stagedmonitor::add_message(const std::string& p_message)
{
    for (const step& known : i_steps) {
        const std::string::size_type at = p_message.find(known.i_text);
        if (at != std::string::npos && (at == 0 ? i_lineStart : p_message[at - 1] == '\n')) {
            set_stage(known.i_from, known.i_to);
            break;
        }
    }
    if (!p_message.empty())
        i_lineStart = p_message.back() == '\n';
    i_out.add_message(p_message);
}

void stagedmonitor::show(int p_units)
{
    // The bar never moves back.
    i_shown = std::clamp(std::max(i_shown, p_units), 0, static_cast<int>(UNITS));
    i_out.set_progress(i_shown, UNITS);
}

}  // namespace vendrix
