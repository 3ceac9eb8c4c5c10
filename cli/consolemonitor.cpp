// The reduction's monitor on a console.
#include "consolemonitor.h"

#include <algorithm>

namespace vendrix_cli {

consolemonitor::consolemonitor(const std::atomic<bool>& p_cancelFlag, std::ostream& p_out, bool p_showBar,
                               bool p_verbose)
    : i_cancelFlag(p_cancelFlag), i_out(p_out), i_showBar(p_showBar), i_verbose(p_verbose)
{
}

void consolemonitor::set_progress(int p_current, int p_total)
{
    // Called for every pixel: the common case is one comparison.
    if (!i_showBar || (p_total == i_total && p_current < i_nextRedraw && p_current >= 0))
        return;
    i_total = p_total;
    const long long current = std::clamp<long long>(p_current, 0, std::max(p_total, 0));
    i_percent = p_total > 0 ? static_cast<int>(current * 100 / p_total) : 100;
    // First value that shows the next percentage: ceil((percent + 1) * total / 100).
    i_nextRedraw = p_total > 0 ? ((static_cast<long long>(i_percent) + 1) * p_total + 99) / 100 : 0;
    if (i_percent >= 100)
        i_nextRedraw = static_cast<long long>(p_total) + 1;
    draw();
}

int consolemonitor::progress_interval(int p_total) const
{
    // Any stretch of p_total / 100 pixels holds a pixel at every percent.
    return std::clamp(i_showBar ? p_total / 100 : POLL_EVERY, 1, POLL_EVERY);
}

void consolemonitor::add_message(const std::string& p_message)
{
    if (i_verbose && !i_showBar) {
        // Nothing else on the line: fragments appear as they come.
        i_out << p_message;
        i_out.flush();
        return;
    }
    // Collect fragments into lines; a complete line is printed above the bar (when verbose)
    // and the unfinished one labels the bar.
    i_pendingLine += p_message;
    bool lineEnded = false;
    std::size_t lineEnd;
    while ((lineEnd = i_pendingLine.find('\n')) != std::string::npos) {
        if (i_verbose) {
            erase();
            i_out << i_pendingLine.substr(0, lineEnd + 1);
        }
        i_pendingLine.erase(0, lineEnd + 1);
        lineEnded = true;
    }
    if (i_showBar && (i_barShown || lineEnded))
        draw();
}

void consolemonitor::draw()
{
    if (!i_showBar)
        return;
    std::string label = i_pendingLine;
    if (label.size() > 48)
        label = label.substr(0, 45) + "...";
    const int percent = std::max(i_percent, 0);
    const int filled = percent * BAR_WIDTH / 100;
    std::string bar = "\r" + label + (label.empty() ? "" : " ") + "[" + std::string(filled, '#') +
                      std::string(BAR_WIDTH - filled, ' ') + "] " + std::to_string(percent) + "%\033[K";
    i_out << bar;
    i_out.flush();
    i_barShown = true;
}

void consolemonitor::erase()
{
    if (!i_barShown)
        return;
    i_out << "\r\033[K";
    i_barShown = false;
}

void consolemonitor::finish()
{
    erase();
    if (i_verbose && !i_pendingLine.empty()) {
        i_out << i_pendingLine << "\n";
        i_pendingLine.clear();
    }
    i_out.flush();
}

}  // namespace vendrix_cli
