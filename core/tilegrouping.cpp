// Lossy tile sub-palettes: splitting, moving tiles and k-means of each sub-palette's colors.
#include "tilegrouping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "colorsubdivision.h"

namespace vendrix {

namespace {

// Serves two roles: the error of a unit that has pixels but no color to draw them with, and the
// value error_below returns when it gives up early. Because it is the largest int64, a given-up
// result never beats a real error at the `error < best` test.
constexpr std::int64_t NO_COLORS = std::numeric_limits<std::int64_t>::max();
// k-means passes over a sub-palette's colors each time its tiles change.
constexpr int COLOR_PASSES = 6;

int key_of(const color& p_color)
{
    return p_color.i_red | (p_color.i_green << 8) | (p_color.i_blue << 16);
}

// The colors of p_members together, each once with its pixels, in ascending key order.
void histogram(const std::vector<tile_unit>& p_units, const std::vector<int>& p_members, std::vector<color>& p_colors,
               std::vector<std::int64_t>& p_counts)
{
    // One (key, pixels) pair per color of every member unit. The same color in several units
    // appears once per unit here and is merged once the pairs are sorted.
    std::vector<std::pair<int, std::int64_t>> all;
    for (const int unit : p_members)
        for (std::size_t c = 0; c < p_units[unit].i_colors.size(); ++c)
            all.emplace_back(key_of(p_units[unit].i_colors[c]), p_units[unit].i_counts[c]);
    std::sort(all.begin(), all.end());
    p_colors.clear();
    p_counts.clear();
    for (std::size_t k = 0; k < all.size(); ++k) {
        // Sorting puts equal keys next to each other, so each repeat adds its pixels to the entry
        // pushed just before it.
        if (k > 0 && all[k].first == all[k - 1].first) {
            p_counts.back() += all[k].second;
            continue;
        }
        const int key = all[k].first;
        // Undoes key_of: the low byte is red, then green, then blue.
        p_colors.emplace_back(static_cast<std::uint8_t>(key & 255), static_cast<std::uint8_t>((key >> 8) & 255),
                              static_cast<std::uint8_t>(key >> 16));
        p_counts.push_back(all[k].second);
    }
}

// Chooses the open colors of one sub-palette for the histogram: its colors themselves when they
// fit, else a subdivision (or p_start when given) moved by k-means with the fixed colors as
// anchors that never move.
std::vector<color> choose_colors(const std::vector<color>& p_colors, const std::vector<std::int64_t>& p_counts,
                                 const tile_group_marks& p_marks, const std::vector<color>* p_start)
{
    // Colors equal to a fixed color are drawn exactly by that fixed entry, so they need no open
    // entry. When the rest fit the capacity they come back unchanged, possibly fewer than the
    // capacity or none at all.
    std::vector<color> loose;
    for (const color& candidate : p_colors)
        if (std::find(p_marks.i_fixed.begin(), p_marks.i_fixed.end(), candidate) == p_marks.i_fixed.end())
            loose.push_back(candidate);
    if (static_cast<int>(loose.size()) <= p_marks.i_capacity)
        return loose;
    std::vector<color> open;
    // The warm start is used only when it holds exactly i_capacity colors. A shorter earlier
    // result, from the return above, falls back to a fresh subdivision.
    if (p_start != nullptr && static_cast<int>(p_start->size()) == p_marks.i_capacity) {
        open = *p_start;
    } else {
        // The subdivision takes int counts, so larger pixel totals are clamped to INT_MAX.
        std::vector<int> counts;
        for (const std::int64_t count : p_counts)
            counts.push_back(static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max())));
        open.resize(static_cast<std::size_t>(p_marks.i_capacity));
        colorsubdivision::subdivide(p_colors.data(), counts.data(), static_cast<int>(p_colors.size()), open.data(),
                                    p_marks.i_capacity, p_marks.i_fixed.data(),
                                    static_cast<int>(p_marks.i_fixed.size()), nullptr);
    }
    const std::size_t fixedCount = p_marks.i_fixed.size();
    std::vector<std::array<double, 4>> sums(open.size());
    // Each pass assigns every histogram color to its nearest center, then moves each open color to
    // the pixel-weighted mean of its colors. Ties go to fixed colors before open ones and to the
    // lower index, since fixed ones are scanned first and only a strictly smaller distance wins.
    for (int pass = 0; pass < COLOR_PASSES; ++pass) {
        std::fill(sums.begin(), sums.end(), std::array<double, 4>{0, 0, 0, 0});
        for (std::size_t c = 0; c < p_colors.size(); ++c) {
            int best = std::numeric_limits<int>::max();
            std::size_t bestCenter = 0;
            for (std::size_t f = 0; f < fixedCount; ++f) {
                const int distance = p_colors[c].dist_sq(p_marks.i_fixed[f]);
                if (distance < best) {
                    best = distance;
                    bestCenter = f;
                }
            }
            for (std::size_t o = 0; o < open.size(); ++o) {
                const int distance = p_colors[c].dist_sq(open[o]);
                if (distance < best) {
                    best = distance;
                    bestCenter = fixedCount + o;
                }
            }
            // Colors taken by a fixed anchor add nothing to any open mean.
            if (bestCenter < fixedCount)
                continue;
            std::array<double, 4>& sum = sums[bestCenter - fixedCount];
            const double weight = static_cast<double>(p_counts[c]);
            sum[0] += weight * p_colors[c].i_red;
            sum[1] += weight * p_colors[c].i_green;
            sum[2] += weight * p_colors[c].i_blue;
            sum[3] += weight;
        }
        bool moved = false;
        for (std::size_t o = 0; o < open.size(); ++o) {
            // An open color that no histogram color chose keeps its place.
            if (sums[o][3] <= 0.0)
                continue;
            // Example: (0,0,0) with 3 pixels and (10,0,0) with 1 pixel give red 10/4 = 2.5, which
            // lround makes 3.
            const color mean(static_cast<std::uint8_t>(std::lround(sums[o][0] / sums[o][3])),
                             static_cast<std::uint8_t>(std::lround(sums[o][1] / sums[o][3])),
                             static_cast<std::uint8_t>(std::lround(sums[o][2] / sums[o][3])));
            moved = moved || !(mean == open[o]);
            open[o] = mean;
        }
        // The loop stops once a pass leaves every open color in place, and otherwise after
        // COLOR_PASSES passes.
        if (!moved)
            break;
    }
    return open;
}

// A group with no fixed color and no capacity is never assigned units, split into or used as the
// starting group.
bool offers_colors(const tile_group_marks& p_marks)
{
    return p_marks.i_capacity > 0 || !p_marks.i_fixed.empty();
}

// The pixel-weighted mean RGB of one unit, or (0,0,0) when it has no pixels.
std::array<double, 3> mean_color(const tile_unit& p_unit)
{
    std::array<double, 3> mean{0, 0, 0};
    double weight = 0;
    for (std::size_t c = 0; c < p_unit.i_colors.size(); ++c) {
        const double w = static_cast<double>(p_unit.i_counts[c]);
        for (int channel = 0; channel < 3; ++channel)
            mean[channel] += w * p_unit.i_colors[c][channel];
        weight += w;
    }
    for (double& channel : mean)
        channel = weight > 0 ? channel / weight : 0;
    return mean;
}

}  // namespace

std::int64_t unit_error(const tile_unit& p_unit, const std::vector<color>& p_fixed, const std::vector<color>& p_open)
{
    // A unit without pixels costs nothing, even where no color exists.
    if (p_unit.i_colors.empty())
        return 0;
    if (p_fixed.empty() && p_open.empty())
        return NO_COLORS;
    std::int64_t total = 0;
    for (std::size_t c = 0; c < p_unit.i_colors.size(); ++c) {
        int best = std::numeric_limits<int>::max();
        for (const color& option : p_fixed)
            best = std::min(best, p_unit.i_colors[c].dist_sq(option));
        for (const color& option : p_open)
            best = std::min(best, p_unit.i_colors[c].dist_sq(option));
        // The int distance is multiplied by the int64 count, so the product and the sum are formed
        // in 64 bits.
        total += best * p_unit.i_counts[c];
    }
    return total;
}

std::vector<int> best_groups(const std::vector<tile_unit>& p_units, const std::vector<tile_group_marks>& p_groups,
                             const std::vector<std::vector<color>>& p_colors, const std::vector<int>* p_current)
{
    // Each group's candidate colors: its fixed colors followed by its open colors.
    std::vector<std::vector<color>> palettes(p_groups.size());
    for (std::size_t g = 0; g < p_groups.size(); ++g) {
        palettes[g] = p_groups[g].i_fixed;
        palettes[g].insert(palettes[g].end(), p_colors[g].begin(), p_colors[g].end());
    }
    // The error of p_unit with group p_group, given up (returning NO_COLORS) as soon as it is sure
    // to lose against p_best of group p_bestGroup: ties go to the lower group.
    const auto error_below = [&](const tile_unit& p_unit, std::size_t p_group, std::int64_t p_best, int p_bestGroup) {
        const std::vector<color>& options = palettes[p_group];
        if (options.empty())
            return p_unit.i_colors.empty() ? std::int64_t{0} : NO_COLORS;
        std::int64_t total = 0;
        // Per-color errors are never negative, so the running total only grows. A lower-indexed
        // group wins ties and is given up only once it strictly exceeds p_best; a higher one is
        // given up already on equality.
        const bool lower = p_bestGroup < 0 || static_cast<int>(p_group) < p_bestGroup;
        for (std::size_t c = 0; c < p_unit.i_colors.size(); ++c) {
            int best = std::numeric_limits<int>::max();
            for (const color& option : options)
                best = std::min(best, p_unit.i_colors[c].dist_sq(option));
            total += best * p_unit.i_counts[c];
            if (p_bestGroup >= 0 && (lower ? total > p_best : total >= p_best))
                return NO_COLORS;
        }
        return total;
    };
    std::vector<int> groupOf(p_units.size(), 0);
    for (std::size_t u = 0; u < p_units.size(); ++u) {
        std::int64_t best = NO_COLORS;
        int bestGroup = -1;
        // The unit's present group first: it is most often the best and bounds the others.
        if (p_current != nullptr) {
            // When the present group offers no colors, the search below starts without a bound.
            const std::size_t present = static_cast<std::size_t>((*p_current)[u]);
            if (offers_colors(p_groups[present])) {
                best = error_below(p_units[u], present, NO_COLORS, -1);
                bestGroup = static_cast<int>(present);
            }
        }
        for (std::size_t g = 0; g < p_groups.size(); ++g) {
            if (!offers_colors(p_groups[g]) || static_cast<int>(g) == bestGroup)
                continue;
            const std::int64_t error = error_below(p_units[u], g, best, bestGroup);
            // The first offering group is taken unconditionally. After that a group wins by a
            // smaller real error, or by an equal one with a lower index; an equal tie reaches here
            // from error_below only for a lower index.
            if (bestGroup == -1 || error < best ||
                (error == best && error != NO_COLORS && static_cast<int>(g) < bestGroup)) {
                best = error;
                bestGroup = static_cast<int>(g);
            }
        }
        // When no group offers colors, every unit falls back to group 0.
        groupOf[u] = std::max(bestGroup, 0);
    }
    return groupOf;
}

tile_grouping group_tiles(const std::vector<tile_unit>& p_units, const std::vector<tile_group_marks>& p_groups,
                          int p_rounds, progressmonitor* p_monitor)
{
    const std::size_t groupCount = p_groups.size();
    tile_grouping result;
    result.i_colors.assign(groupCount, {});
    result.i_groupOf.assign(p_units.size(), 0);
    std::vector<std::vector<int>> members(groupCount);
    std::vector<std::int64_t> errors(groupCount, 0);
    std::vector<color> colors;
    std::vector<std::int64_t> counts;

    // Chooses the colors of p_group from its current members and sums their errors. With p_warm
    // the group's previous colors are the k-means start.
    const auto refresh = [&](std::size_t p_group, bool p_warm) {
        histogram(p_units, members[p_group], colors, counts);
        result.i_colors[p_group] =
            choose_colors(colors, counts, p_groups[p_group], p_warm ? &result.i_colors[p_group] : nullptr);
        errors[p_group] = 0;
        for (const int unit : members[p_group])
            errors[p_group] += unit_error(p_units[unit], p_groups[p_group].i_fixed, result.i_colors[p_group]);
    };
    // Lists each group's units in ascending unit order.
    const auto rebuild_members = [&] {
        for (auto& list : members)
            list.clear();
        for (std::size_t u = 0; u < p_units.size(); ++u)
            members[static_cast<std::size_t>(result.i_groupOf[u])].push_back(static_cast<int>(u));
    };

    // Splits the group with the largest error into itself and the empty group p_into, by the
    // tiles' mean colors along the axis where they spread most, at the pixels' median.
    const auto split_into = [&](std::size_t p_into) {
        std::size_t worst = groupCount;
        for (std::size_t g = 0; g < groupCount; ++g)
            if (members[g].size() >= 2 && errors[g] > 0 && (worst == groupCount || errors[g] > errors[worst]))
                worst = g;
        if (worst == groupCount)
            return false;
        std::vector<std::array<double, 3>> means;
        std::vector<double> weights;
        std::array<double, 3> centre{0, 0, 0};
        double total = 0;
        for (const int unit : members[worst]) {
            means.push_back(mean_color(p_units[unit]));
            weights.push_back(static_cast<double>(
                std::accumulate(p_units[unit].i_counts.begin(), p_units[unit].i_counts.end(), std::int64_t{0})));
            for (int channel = 0; channel < 3; ++channel)
                centre[channel] += weights.back() * means.back()[channel];
            total += weights.back();
        }
        int axis = 0;
        double spread[3] = {0, 0, 0};
        for (std::size_t k = 0; k < means.size(); ++k)
            for (int channel = 0; channel < 3; ++channel) {
                // centre holds pixel-weighted sums; dividing by total gives the group's mean
                // color, from which the weighted variance per channel is taken.
                const double d = means[k][channel] - centre[channel] / total;
                spread[channel] += weights[k] * d * d;
            }
        for (int channel = 1; channel < 3; ++channel)
            if (spread[channel] > spread[axis])
                axis = channel;
        std::vector<std::size_t> order(means.size());
        std::iota(order.begin(), order.end(), 0);
        // The stable sort keeps member order among equal means, so the split stays deterministic.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t p_a, std::size_t p_b) { return means[p_a][axis] < means[p_b][axis]; });
        std::vector<int> low;
        std::vector<int> high;
        double seen = 0;
        for (const std::size_t k : order) {
            (seen < total / 2 || low.empty() ? low : high).push_back(members[worst][k]);
            seen += weights[k];
        }
        // Weights 1, 1, 5 put every unit low, since seen stays below 3.5. The last unit is then
        // moved high, so both halves are non-empty.
        if (high.empty()) {
            high.push_back(low.back());
            low.pop_back();
        }
        // Only the units moved to p_into need their group changed; those left low already belong
        // to worst.
        members[worst] = low;
        members[p_into] = high;
        for (const int unit : high)
            result.i_groupOf[static_cast<std::size_t>(unit)] = static_cast<int>(p_into);
        refresh(worst, false);
        refresh(p_into, false);
        return true;
    };

    std::size_t first = 0;
    while (first < groupCount && !offers_colors(p_groups[first]))
        ++first;
    // No group offers colors: every unit stays in group 0 and every color list stays empty.
    if (first == groupCount)
        return result;
    std::fill(result.i_groupOf.begin(), result.i_groupOf.end(), static_cast<int>(first));
    rebuild_members();
    refresh(first, false);
    const auto fill_empty_groups = [&] {
        // A failed split leaves every group as it was, so later empty groups would fail too; the
        // loop stops at the first failure.
        for (std::size_t g = 0; g < groupCount; ++g)
            if (offers_colors(p_groups[g]) && members[g].empty() && !split_into(g))
                break;
    };
    fill_empty_groups();

    for (int round = 0; round < p_rounds; ++round) {
        if (p_monitor != nullptr && p_monitor->cancel())
            break;
        const std::vector<int> moved = best_groups(p_units, p_groups, result.i_colors, &result.i_groupOf);
        // No unit moved, so the grouping is stable and further rounds would change nothing.
        if (moved == result.i_groupOf)
            break;
        // Only the sub-palettes that gained or lost tiles choose their colors again.
        std::vector<bool> changed(groupCount, false);
        for (std::size_t u = 0; u < p_units.size(); ++u)
            if (moved[u] != result.i_groupOf[u]) {
                changed[static_cast<std::size_t>(moved[u])] = true;
                changed[static_cast<std::size_t>(result.i_groupOf[u])] = true;
            }
        result.i_groupOf = moved;
        rebuild_members();
        for (std::size_t g = 0; g < groupCount; ++g)
            if (changed[g] && !members[g].empty())
                refresh(g, true);
        fill_empty_groups();
    }
    return result;
}

}  // namespace vendrix
