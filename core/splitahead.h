#pragma once
// Splits the boxes of a color subdivision with a second thread working ahead. The caller asks for
// boxes in its own order; meanwhile the second thread splits the heaviest large box that nobody
// has split yet, which the caller very likely asks for soon. A split depends only on the entries
// of its box, so a box's children are the same whichever thread splits it.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <vector>

#include "sidethread.h"
#include "subdivisionentries.h"

namespace vendrix {

class splitahead {
public:
    // Boxes of fewer entries than this are left to the caller: they split in microseconds.
    static constexpr int AHEAD_FROM_ENTRIES = 4096;

    // p_entries must outlive this object. The second thread splits at most p_budget boxes.
    splitahead(subdivisionentries& p_entries, int p_budget);
    // Stops the second thread after its current split.
    ~splitahead();
    splitahead(const splitahead&) = delete;
    splitahead& operator=(const splitahead&) = delete;

    // The box of all entries has id 0.
    const subdivisionbox& root() const { return i_root; }

    struct children {
        subdivisionbox i_lower;
        subdivisionbox i_upper;
        int i_lowerId;
        int i_upperId;
    };
    // The children of box p_id: split here, or taken from the second thread (waiting for it when
    // it is splitting that box).
    children split(int p_id);

private:
    enum class state { unsplit, splitting, split };
    struct node {
        subdivisionbox i_box;
        state i_state = state::unsplit;
        int i_lowerId = -1;
    };
    struct heavier_last {
        const std::deque<node>* i_nodes;
        bool operator()(int p_a, int p_b) const
        {
            return (*i_nodes)[p_a].i_box.i_weight < (*i_nodes)[p_b].i_box.i_weight;
        }
    };

    // Splits node p_id outside the lock and records its children; the lock is held on entry and
    // on return.
    void split_node(int p_id, std::unique_lock<std::mutex>& p_lock);
    children children_of(int p_id) const;
    void work_ahead();

    subdivisionentries& i_entries;
    subdivisionbox i_root;
    std::mutex i_mutex;
    std::condition_variable i_changed;
    std::deque<node> i_nodes;
    std::priority_queue<int, std::vector<int>, heavier_last> i_candidates;
    int i_budget;
    bool i_callerStarted = false;
    bool i_stopping = false;
    std::unique_ptr<sidethread> i_helper;
};

}  // namespace vendrix
