// Subdivision boxes split on two threads, the second one working ahead of the caller.
#include "splitahead.h"

namespace vendrix {

splitahead::splitahead(subdivisionentries& p_entries, int p_budget)
    : i_entries(p_entries), i_root(p_entries.root()), i_candidates(heavier_last{&i_nodes}), i_budget(p_budget)
{
    i_nodes.push_back(node{i_root});
    if (i_root.i_count >= AHEAD_FROM_ENTRIES)
        i_candidates.push(0);
    // Without a thread of its own the helper runs here first, splits what it can and returns.
    i_helper = std::make_unique<sidethread>([this] { work_ahead(); });
    std::lock_guard<std::mutex> lock(i_mutex);
    i_callerStarted = true;
}

splitahead::~splitahead()
{
    {
        std::lock_guard<std::mutex> lock(i_mutex);
        i_stopping = true;
    }
    i_changed.notify_all();
    i_helper.reset();
}

void splitahead::split_node(int p_id, std::unique_lock<std::mutex>& p_lock)
{
    i_nodes[static_cast<std::size_t>(p_id)].i_state = state::splitting;
    const subdivisionbox box = i_nodes[static_cast<std::size_t>(p_id)].i_box;
    p_lock.unlock();
    subdivisionbox lower;
    subdivisionbox upper;
    i_entries.split(box, lower, upper);
    p_lock.lock();
    const int lowerId = static_cast<int>(i_nodes.size());
    i_nodes.push_back(node{lower});
    i_nodes.push_back(node{upper});
    node& split = i_nodes[static_cast<std::size_t>(p_id)];
    split.i_lowerId = lowerId;
    split.i_state = state::split;
    for (int child = lowerId; child < lowerId + 2; ++child) {
        if (i_nodes[static_cast<std::size_t>(child)].i_box.i_count >= AHEAD_FROM_ENTRIES)
            i_candidates.push(child);
    }
    i_changed.notify_all();
}

splitahead::children splitahead::children_of(int p_id) const
{
    const int lowerId = i_nodes[static_cast<std::size_t>(p_id)].i_lowerId;
    return children{i_nodes[static_cast<std::size_t>(lowerId)].i_box,
                    i_nodes[static_cast<std::size_t>(lowerId) + 1].i_box, lowerId, lowerId + 1};
}

splitahead::children splitahead::split(int p_id)
{
    std::unique_lock<std::mutex> lock(i_mutex);
    for (;;) {
        const state now = i_nodes[static_cast<std::size_t>(p_id)].i_state;
        if (now == state::split)
            return children_of(p_id);
        if (now == state::unsplit) {
            split_node(p_id, lock);
            return children_of(p_id);
        }
        i_changed.wait(lock);
    }
}

void splitahead::work_ahead()
{
    std::unique_lock<std::mutex> lock(i_mutex);
    while (!i_stopping && i_budget > 0) {
        // The second heaviest large box nobody has split or is splitting: the heaviest one is
        // most likely the caller's next.
        const auto next_unsplit = [this] {
            while (!i_candidates.empty() &&
                   i_nodes[static_cast<std::size_t>(i_candidates.top())].i_state != state::unsplit)
                i_candidates.pop();
            if (i_candidates.empty())
                return -1;
            const int top = i_candidates.top();
            i_candidates.pop();
            return top;
        };
        const int callers = next_unsplit();
        const int id = callers < 0 ? -1 : next_unsplit();
        if (callers >= 0)
            i_candidates.push(callers);
        if (id < 0) {
            if (!i_callerStarted)
                return;
            i_changed.wait(lock);
            continue;
        }
        --i_budget;
        try {
            split_node(id, lock);
        } catch (...) {
            // Out of memory for the children: the caller splits the box itself (splitting an
            // already split run again leaves it as it is).
            if (!lock.owns_lock())
                lock.lock();
            i_nodes[static_cast<std::size_t>(id)].i_state = state::unsplit;
            i_changed.notify_all();
            return;
        }
    }
}

}  // namespace vendrix
