// Exact packing of color sets into sub-palettes by ordered backtracking.
#include "tilepacking.h"

#include <algorithm>
#include <numeric>

namespace vendrix {

bool fits_alone(const colorset& p_set, const packing_bin& p_bin)
{
    return static_cast<int>((p_set & ~p_bin.i_fixed).count()) <= p_bin.i_capacity;
}

namespace {

class packer {
public:
    packer(const std::vector<colorset>& p_sets, const std::vector<int>& p_order, const std::vector<packing_bin>& p_bins,
           long p_budget)
        : i_sets(p_sets)
        , i_order(p_order)
        , i_bins(p_bins)
        , i_budget(p_budget)
        , i_colors(p_bins.size())
        , i_used(p_bins.size(), 0)
        , i_members(p_bins.size(), 0)
        , i_binOf(p_sets.size(), -1)
    {
    }

    // Full search; true when every set in the order was placed.
    bool search() { return place(0); }

    // One descent without going back: sets that fit nowhere are left at -1.
    void greedy()
    {
        for (const int set : i_order) {
            const std::vector<int> bins = candidates(set);
            if (!bins.empty())
                put(set, bins.front());
        }
    }

    const std::vector<colorset>& i_sets;
    const std::vector<int>& i_order;
    const std::vector<packing_bin>& i_bins;
    long i_budget;
    std::vector<colorset> i_colors;  // the non-fixed colors each bin holds
    std::vector<int> i_used;         // their number
    std::vector<int> i_members;      // sets placed in each bin
    std::vector<int> i_binOf;

private:
    // The bins set p_set fits into, fewest added colors first, then lowest bin; of the empty bins
    // alike in fixed colors and capacity only the first is tried, the others being the same.
    std::vector<int> candidates(int p_set) const
    {
        std::vector<std::pair<int, int>> ranked;
        for (std::size_t b = 0; b < i_bins.size(); ++b) {
            if (i_members[b] == 0) {
                bool twin = false;
                for (std::size_t e = 0; e < b && !twin; ++e)
                    twin = i_members[e] == 0 && i_bins[e].i_capacity == i_bins[b].i_capacity &&
                           i_bins[e].i_fixed == i_bins[b].i_fixed;
                if (twin)
                    continue;
            }
            const int added = static_cast<int>((i_sets[p_set] & ~i_bins[b].i_fixed & ~i_colors[b]).count());
            if (i_used[b] + added <= i_bins[b].i_capacity)
                ranked.emplace_back(added + (i_members[b] == 0 ? 1000 : 0), static_cast<int>(b));
        }
        std::sort(ranked.begin(), ranked.end());
        std::vector<int> bins;
        for (const auto& item : ranked)
            bins.push_back(item.second);
        return bins;
    }

    void put(int p_set, int p_bin)
    {
        i_colors[p_bin] |= i_sets[p_set] & ~i_bins[p_bin].i_fixed;
        i_used[p_bin] = static_cast<int>(i_colors[p_bin].count());
        ++i_members[p_bin];
        i_binOf[p_set] = p_bin;
    }

    bool place(std::size_t p_next)
    {
        if (p_next == i_order.size())
            return true;
        const int set = i_order[p_next];
        for (const int bin : candidates(set)) {
            if (--i_budget < 0)
                return false;
            const colorset before = i_colors[bin];
            put(set, bin);
            if (place(p_next + 1))
                return true;
            i_colors[bin] = before;
            i_used[bin] = static_cast<int>(before.count());
            --i_members[bin];
            i_binOf[set] = -1;
            if (i_budget < 0)
                return false;
        }
        return false;
    }
};

}  // namespace

packing_result pack_color_sets(const std::vector<colorset>& p_sets, const std::vector<packing_bin>& p_bins,
                               long p_stepBudget)
{
    packing_result result;
    const std::size_t count = p_sets.size();
    // A set inside another (the first of equal ones counts as the larger) follows it.
    std::vector<int> container(count, -1);
    std::vector<int> bySize(count);
    std::iota(bySize.begin(), bySize.end(), 0);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](int p_a, int p_b) { return p_sets[p_a].count() > p_sets[p_b].count(); });
    std::vector<int> order;
    for (const int set : bySize) {
        for (const int kept : order) {
            if ((p_sets[set] & ~p_sets[kept]).none()) {
                container[set] = kept;
                break;
            }
        }
        if (container[set] == -1)
            order.push_back(set);
    }

    packer search(p_sets, order, p_bins, p_stepBudget);
    result.i_packed = search.search();
    if (!result.i_packed) {
        packer first(p_sets, order, p_bins, 0);
        first.greedy();
        result.i_binOf = first.i_binOf;
        result.i_binColors = first.i_colors;
    } else {
        result.i_binOf = search.i_binOf;
        result.i_binColors = search.i_colors;
    }
    // A contained set goes where its container went (containers come first in bySize).
    for (const int set : bySize)
        if (container[set] != -1)
            result.i_binOf[set] = result.i_binOf[container[set]];
    return result;
}

}  // namespace vendrix
