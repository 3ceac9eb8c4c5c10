// One progress over the whole of a color reduction.
#include "reductionprogress.h"

#include <algorithm>
#include <cmath>

namespace vendrix_win {

// Parts measured on photographs and tile sheets: counting and indexing go over every pixel; the
// subdivision and the refinement over the distinct colors. The refinement first seeds its colors
// by splitting, then refines them in passes, each part reporting from its own start.
reductionprogress::reductionprogress(vendrix::progressmonitor& p_out, bool p_refine, bool p_dither) : i_out(p_out)
{
    if (p_refine) {
        i_steps = {{"Counting all the colors", 0.0, 0.35},
                   {"Beginning color subdivision", 0.35, 0.45},
                   {"Beginning color refinement", 0.45, 0.52},
                   {"", 0.52, 0.65},
                   {"Indexing each pixel", 0.65, 1.0}};
    } else {
        i_steps = {{"Counting all the colors", 0.0, 0.45},
                   {"Beginning color subdivision", 0.45, 0.55},
                   {"Indexing each pixel", 0.55, 1.0}};
    }
    if (p_dither) {
        // Dithering goes over every pixel again, in about the time indexing takes: the run's
        // steps are squeezed into the first part of the bar.
        for (step& each : i_steps) {
            each.i_from *= 0.75;
            each.i_to *= 0.75;
        }
        i_steps.push_back({"Dithering", 0.75, 1.0});
        i_endsAfterReduction = true;
    }
    i_step = i_steps.size();
}

void reductionprogress::begin_step(std::size_t p_step)
{
    i_step = p_step;
    i_lastCurrent = -1;
    i_lastTotal = -1;
    show(i_steps[p_step].i_from);
}

void reductionprogress::set_progress(int p_current, int p_total)
{
    if (i_step >= i_steps.size())
        return;
    const bool startsOver = i_lastTotal >= 0 && (p_total != i_lastTotal || p_current < i_lastCurrent);
    if (startsOver && i_step + 1 < i_steps.size() && i_steps[i_step + 1].i_text.empty())
        begin_step(i_step + 1);
    i_lastCurrent = p_current;
    i_lastTotal = p_total;
    const step& now = i_steps[i_step];
    const double done = p_total > 0 ? std::clamp(double(p_current) / double(p_total), 0.0, 1.0) : 1.0;
    show(now.i_from + (now.i_to - now.i_from) * done);
}

void reductionprogress::add_message(const std::string& p_message)
{
    for (std::size_t k = 0; k < i_steps.size(); ++k) {
        const std::string& text = i_steps[k].i_text;
        if (text.empty())
            continue;
        const std::string::size_type at = p_message.find(text);
        if (at != std::string::npos && (at == 0 ? i_lineStart : p_message[at - 1] == '\n')) {
            begin_step(k);
            break;
        }
    }
    if (!i_endsAfterReduction && p_message.find("Color reduction complete.") != std::string::npos)
        show(1.0);
    if (!p_message.empty())
        i_lineStart = p_message.back() == '\n';
    i_out.add_message(p_message);
}

void reductionprogress::show(double p_position)
{
    const int units = static_cast<int>(std::lround(p_position * UNITS));
    if (units <= i_shown)
        return;
    i_shown = std::min(units, UNITS);
    i_out.set_progress(i_shown, UNITS);
}

}  // namespace vendrix_win
