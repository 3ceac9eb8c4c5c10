// Refines a reduction's new colors by error-driven splitting and Lloyd steps.
#include "colorrefinement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "itos.h"
#include "nearestentry.h"
#include "oklabnearest.h"
#include "sidethread.h"

namespace vendrix {

// All sums are integers and every comparison is made on values computed the same way in the same
// order, so a run gives the same colors on every machine.

namespace {

// A color's coordinates in the space of the refinement: its channels in RGB, its integer Oklab
// value (oklab.h) in Oklab. Distances are squared differences of the coordinates.
struct point {
    int i_red = 0;
    int i_green = 0;
    int i_blue = 0;
};

point point_of(const color& p_color, color_space p_space)
{
    if (p_space == color_space::oklab) {
        const oklab lab = to_oklab(p_color);
        return point{lab.i_l, lab.i_a, lab.i_b};
    }
    return point{p_color.i_red, p_color.i_green, p_color.i_blue};
}

// Pixel-weighted sums of a set of points.
struct colorsums {
    std::int64_t i_weight = 0;
    std::int64_t i_red = 0;
    std::int64_t i_green = 0;
    std::int64_t i_blue = 0;
    std::int64_t i_squares = 0;  // sum of weight * (red^2 + green^2 + blue^2)

    void add(const point& p_point, std::int64_t p_weight)
    {
        i_weight += p_weight;
        i_red += p_weight * p_point.i_red;
        i_green += p_weight * p_point.i_green;
        i_blue += p_weight * p_point.i_blue;
        i_squares +=
            p_weight * (std::int64_t(p_point.i_red) * p_point.i_red + std::int64_t(p_point.i_green) * p_point.i_green +
                        std::int64_t(p_point.i_blue) * p_point.i_blue);
    }
    colorsums& operator+=(const colorsums& p_rhs)
    {
        i_weight += p_rhs.i_weight;
        i_red += p_rhs.i_red;
        i_green += p_rhs.i_green;
        i_blue += p_rhs.i_blue;
        i_squares += p_rhs.i_squares;
        return *this;
    }
    colorsums operator-(const colorsums& p_rhs) const
    {
        colorsums result = *this;
        result.i_weight -= p_rhs.i_weight;
        result.i_red -= p_rhs.i_red;
        result.i_green -= p_rhs.i_green;
        result.i_blue -= p_rhs.i_blue;
        result.i_squares -= p_rhs.i_squares;
        return result;
    }

    // Squared error around the mean, computed exactly before the one division.
    double spread() const
    {
        if (i_weight == 0)
            return 0.0;
        using wide = __int128;
        const wide scaled =
            wide(i_squares) * i_weight - (wide(i_red) * i_red + wide(i_green) * i_green + wide(i_blue) * i_blue);
        return double(scaled) / double(i_weight);
    }
    // Squared error around p_anchor.
    std::int64_t error_around(const point& p_anchor) const
    {
        const std::int64_t r = p_anchor.i_red;
        const std::int64_t g = p_anchor.i_green;
        const std::int64_t b = p_anchor.i_blue;
        return i_squares - 2 * (r * i_red + g * i_green + b * i_blue) + (r * r + g * g + b * b) * i_weight;
    }
    // The color of the mean: in RGB each channel rounded to the nearest 8-bit value, in Oklab
    // the nearest 8-bit color (from_oklab).
    color mean(color_space p_space) const
    {
        if (p_space == color_space::oklab)
            return from_oklab(double(i_red) / double(i_weight), double(i_green) / double(i_weight),
                              double(i_blue) / double(i_weight));
        const auto channel = [&](std::int64_t p_sum) {
            return static_cast<std::uint8_t>((2 * p_sum + i_weight) / (2 * i_weight));
        };
        return color(channel(i_red), channel(i_green), channel(i_blue));
    }
};

// One cluster of the seeding: a run of the member order, either anchored at a fixed entry or
// open (its color is its mean).
struct cluster {
    int i_begin = 0;
    int i_end = 0;
    int i_fixedEntry = -1;  // -1: open
    colorsums i_sums;
    double i_error = 0.0;
    bool i_splittable = true;
};

// The Oklab searches of the assignments, one per thread, kept from pass to pass: each pass takes
// the new palette into them (oklabnearest::reset) instead of making new grids.
struct oklabsearches {
    std::optional<oklabnearest> i_searches[2];

    oklabnearest& for_palette(int p_thread, const palette& p_palette)
    {
        std::optional<oklabnearest>& search = i_searches[p_thread];
        if (search)
            search->reset(p_palette);
        else
            search.emplace(p_palette);
        return *search;
    }
};

struct refinementinput {
    const color* i_colors;
    const int* i_counts;
    int i_numColors;
    const palette& i_marks;
    color_space i_space;
    // In Oklab: to_oklab of each color and the searches of the assignments; null in RGB.
    const packedoklab* i_labs;
    oklabsearches* i_searches;

    point point_at(int p_color) const
    {
        if (i_labs != nullptr) {
            const packedoklab& lab = i_labs[p_color];
            return point{lab.i_l, lab.i_a, lab.i_b};
        }
        const color& c = i_colors[p_color];
        return point{c.i_red, c.i_green, c.i_blue};
    }
    point anchor(int p_entry) const { return point_of(i_marks.i_colors[p_entry], i_space); }
};

// A distinct color's point and pixel count, as the seeding keeps them: each cluster's members lie
// side by side, so that its passes over them read memory in order.
struct member {
    point i_color;
    int i_count;
};

double cluster_error(const cluster& p_cluster, const refinementinput& p_input)
{
    if (p_cluster.i_fixedEntry < 0)
        return p_cluster.i_sums.spread();
    return double(p_cluster.i_sums.error_around(p_input.anchor(p_cluster.i_fixedEntry)));
}

// The direction in which the members of p_cluster spread most, as small integer weights: the
// principal axis of their covariance by power iteration, else a channel axis.
void principal_axis(const std::vector<member>& p_members, const cluster& p_cluster, int p_axis[3])
{
    std::int64_t rr = 0, gg = 0, bb = 0, rg = 0, rb = 0, gb = 0;
    for (int k = p_cluster.i_begin; k < p_cluster.i_end; ++k) {
        const point& c = p_members[static_cast<std::size_t>(k)].i_color;
        const std::int64_t w = p_members[static_cast<std::size_t>(k)].i_count;
        rr += w * c.i_red * c.i_red;
        gg += w * c.i_green * c.i_green;
        bb += w * c.i_blue * c.i_blue;
        rg += w * c.i_red * c.i_green;
        rb += w * c.i_red * c.i_blue;
        gb += w * c.i_green * c.i_blue;
    }
    const colorsums& s = p_cluster.i_sums;
    using wide = __int128;
    const auto covariance = [&](std::int64_t p_cross, std::int64_t p_sum1, std::int64_t p_sum2) {
        return double(wide(p_cross) * s.i_weight - wide(p_sum1) * p_sum2);
    };
    const double m[3][3] = {
        {covariance(rr, s.i_red, s.i_red), covariance(rg, s.i_red, s.i_green), covariance(rb, s.i_red, s.i_blue)},
        {covariance(rg, s.i_red, s.i_green), covariance(gg, s.i_green, s.i_green), covariance(gb, s.i_green, s.i_blue)},
        {covariance(rb, s.i_red, s.i_blue), covariance(gb, s.i_green, s.i_blue), covariance(bb, s.i_blue, s.i_blue)},
    };
    int start = 0;
    for (int i = 1; i < 3; ++i)
        if (m[i][i] > m[start][start])
            start = i;
    double v[3] = {m[start][0], m[start][1], m[start][2]};
    for (int step = 0; step < 12; ++step) {
        const double largest = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
        if (largest == 0.0)
            break;
        const double u[3] = {v[0] / largest, v[1] / largest, v[2] / largest};
        for (int i = 0; i < 3; ++i)
            v[i] = (m[i][0] * u[0] + m[i][1] * u[1]) + m[i][2] * u[2];
    }
    const double largest = std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
    for (int i = 0; i < 3; ++i)
        p_axis[i] = largest == 0.0 ? (i == start ? 256 : 0) : static_cast<int>(std::lround(v[i] / largest * 256.0));
}

// Splits p_clusters[p_index] in two along its principal axis where the summed error of the two
// parts is least (an open part has its mean as color, a fixed part its entry's color). Returns
// false when no split lowers the error.
bool split_cluster(const refinementinput& p_input, std::vector<member>& p_members, std::vector<cluster>& p_clusters,
                   int p_index, std::vector<int>& p_bins)
{
    constexpr int MAX_BINS = 256;
    const cluster whole = p_clusters[p_index];
    const bool isFixed = whole.i_fixedEntry >= 0;

    int axis[3];
    principal_axis(p_members, whole, axis);
    const auto project = [&](const point& p_color) {
        return axis[0] * p_color.i_red + axis[1] * p_color.i_green + axis[2] * p_color.i_blue;
    };
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    for (int k = whole.i_begin; k < whole.i_end; ++k) {
        const int p = project(p_members[static_cast<std::size_t>(k)].i_color);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    const std::int64_t range = std::int64_t(high) - low + 1;
    const int numBins = static_cast<int>(std::min<std::int64_t>(MAX_BINS, range));

    std::vector<colorsums> bins(static_cast<std::size_t>(numBins));
    p_bins.resize(static_cast<std::size_t>(whole.i_end - whole.i_begin));
    for (int k = whole.i_begin; k < whole.i_end; ++k) {
        const member& m = p_members[static_cast<std::size_t>(k)];
        const int bin = static_cast<int>((std::int64_t(project(m.i_color)) - low) * numBins / range);
        p_bins[static_cast<std::size_t>(k - whole.i_begin)] = bin;
        bins[bin].add(m.i_color, m.i_count);
    }

    // Boundary b: bins below b form the lower part. A fixed cluster may also give all its members
    // to a new open cluster.
    const point anchor = isFixed ? p_input.anchor(whole.i_fixedEntry) : point();
    double bestCost = whole.i_error;
    int bestBoundary = -1;
    bool lowerKeepsAnchor = false;
    colorsums lower;
    for (int boundary = 0; boundary <= numBins; ++boundary) {
        if (boundary > 0)
            lower += bins[boundary - 1];
        const colorsums upper = whole.i_sums - lower;
        if (isFixed) {
            if (upper.i_weight > 0) {
                const double cost = double(lower.error_around(anchor)) + upper.spread();
                if (cost < bestCost) {
                    bestCost = cost;
                    bestBoundary = boundary;
                    lowerKeepsAnchor = true;
                }
            }
            if (lower.i_weight > 0) {
                const double cost = lower.spread() + double(upper.error_around(anchor));
                if (cost < bestCost) {
                    bestCost = cost;
                    bestBoundary = boundary;
                    lowerKeepsAnchor = false;
                }
            }
        } else if (lower.i_weight > 0 && upper.i_weight > 0) {
            const double cost = lower.spread() + upper.spread();
            if (cost < bestCost) {
                bestCost = cost;
                bestBoundary = boundary;
            }
        }
    }
    if (bestBoundary < 0)
        return false;

    // Members of the lower bins to the front, keeping no particular order.
    int i = whole.i_begin;
    int j = whole.i_end - 1;
    const auto binOf = [&](int p_position) { return p_bins[static_cast<std::size_t>(p_position - whole.i_begin)]; };
    while (i <= j) {
        if (binOf(i) < bestBoundary) {
            ++i;
        } else {
            std::swap(p_members[static_cast<std::size_t>(i)], p_members[static_cast<std::size_t>(j)]);
            std::swap(p_bins[static_cast<std::size_t>(i - whole.i_begin)],
                      p_bins[static_cast<std::size_t>(j - whole.i_begin)]);
            --j;
        }
    }
    colorsums lowerSums;
    for (int b = 0; b < bestBoundary; ++b)
        lowerSums += bins[b];

    cluster first = whole;
    first.i_end = i;
    first.i_sums = lowerSums;
    cluster second = whole;
    second.i_begin = i;
    second.i_sums = whole.i_sums - lowerSums;
    if (isFixed)
        (lowerKeepsAnchor ? second : first).i_fixedEntry = -1;
    first.i_error = cluster_error(first, p_input);
    second.i_error = cluster_error(second, p_input);
    p_clusters[static_cast<std::size_t>(p_index)] = first;
    p_clusters.push_back(second);
    return true;
}

bool cancel_requested(const progressmonitor* p_progressMonitor)
{
    return p_progressMonitor != nullptr && p_progressMonitor->cancel();
}

// The members of every entry in one assignment of the colors to their nearest entries.
struct passresult {
    std::int64_t i_error = 0;
    colorsums i_members[palette::NUM_ENTRIES];
    int i_worstColor = -1;  // the color whose weighted error is largest, lowest position on ties
    std::int64_t i_worstError = 0;
    bool i_cancelled = false;
};

// Assigns the colors p_first up to p_end to the entries the indexing would choose and adds them
// to their entries' members; p_entryOf, when given, receives each color's entry. In Oklab
// p_search is the search of p_palette.
void assign_range(const refinementinput& p_input, const palette& p_palette, oklabnearest* p_search, int p_first,
                  int p_end, passresult& p_result, std::vector<std::uint8_t>* p_entryOf)
{
    // p_nearest(k, distance) gives color k's entry and sets its squared distance to it.
    const auto assign_each = [&](auto&& p_nearest) {
        for (int k = p_first; k < p_end; ++k) {
            std::int64_t distance = 0;
            const int entry = p_nearest(k, distance);
            const std::int64_t weighted = std::int64_t(p_input.i_counts[k]) * distance;
            p_result.i_error += weighted;
            if (weighted > p_result.i_worstError) {
                p_result.i_worstError = weighted;
                p_result.i_worstColor = k;
            }
            p_result.i_members[entry].add(p_input.point_at(k), p_input.i_counts[k]);
            if (p_entryOf != nullptr)
                (*p_entryOf)[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(entry);
        }
    };
    if (p_input.i_labs != nullptr) {
        oklabnearest& search = *p_search;
        assign_each([&](int p_color, std::int64_t& p_distance) {
            const oklab lab = p_input.i_labs[p_color].value();
            const int entry = search.find(lab);
            p_distance = oklab_dist_sq(search.entry_lab(entry), lab);
            return entry;
        });
        return;
    }
    nearestentry search(p_palette);
    assign_each([&](int p_color, std::int64_t& p_distance) {
        const color& c = p_input.i_colors[p_color];
        const int entry = search.find(c);
        p_distance = p_palette.i_colors[entry].dist_sq(c);
        return entry;
    });
}

// Assigns every color to the entry the indexing would choose and sums the members of each entry;
// p_entryOf, when given, receives each color's entry. The monitor is polled before every 65536th
// color. Many colors are assigned in two halves side by side, with the same polls after the first
// half's work (a cancel throws the pass away) and the same sums (integers, added in a fixed order).
void assign(const refinementinput& p_input, const palette& p_palette, passresult& p_result,
            const progressmonitor* p_progressMonitor, std::vector<std::uint8_t>* p_entryOf = nullptr)
{
    constexpr int POLL_EVERY = 1 << 16;
    const auto cancelled_between = [&](int p_first, int p_end) {
        for (int k = p_first; k < p_end; ++k) {
            if (k % POLL_EVERY == POLL_EVERY - 1 && cancel_requested(p_progressMonitor))
                return true;
        }
        return false;
    };
    const int count = p_input.i_numColors;
    const int middle = count >= colorrefinement::s_twoThreadsFrom ? count / 2 : count;
    auto second = std::make_unique<passresult>();
    oklabnearest* const firstSearch =
        p_input.i_searches != nullptr ? &p_input.i_searches->for_palette(0, p_palette) : nullptr;
    std::optional<sidethread> secondHalf;
    if (middle < count) {
        oklabnearest* const secondSearch =
            p_input.i_searches != nullptr ? &p_input.i_searches->for_palette(1, p_palette) : nullptr;
        secondHalf.emplace(
            [&, secondSearch] { assign_range(p_input, p_palette, secondSearch, middle, count, *second, p_entryOf); });
    }
    for (int first = 0; first < middle; first += POLL_EVERY) {
        const int end = std::min(first + POLL_EVERY, middle);
        // Polled before its color, as one color at a time would.
        if (end - first == POLL_EVERY && cancelled_between(first, end)) {
            p_result.i_cancelled = true;
            break;
        }
        assign_range(p_input, p_palette, firstSearch, first, end, p_result, p_entryOf);
    }
    if (secondHalf)
        secondHalf->join();
    if (p_result.i_cancelled || middle == count)
        return;
    if (cancelled_between(middle, count)) {
        p_result.i_cancelled = true;
        return;
    }
    p_result.i_error += second->i_error;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        p_result.i_members[i] += second->i_members[i];
    // The first largest error wins a tie, as in one pass.
    if (second->i_worstError > p_result.i_worstError) {
        p_result.i_worstError = second->i_worstError;
        p_result.i_worstColor = second->i_worstColor;
    }
}

// Makes one cluster per entry that has members in p_entryOf, in entry order: anchored at a fixed
// entry, open for any other.
void build_clusters(const refinementinput& p_input, const std::vector<std::uint8_t>& p_entryOf,
                    std::vector<member>& p_members, std::vector<cluster>& p_clusters)
{
    int perEntry[palette::NUM_ENTRIES] = {};
    for (int k = 0; k < p_input.i_numColors; ++k)
        ++perEntry[p_entryOf[static_cast<std::size_t>(k)]];
    int start[palette::NUM_ENTRIES];
    int next = 0;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        start[i] = next;
        next += perEntry[i];
    }
    int fill[palette::NUM_ENTRIES];
    std::copy(start, start + palette::NUM_ENTRIES, fill);
    for (int k = 0; k < p_input.i_numColors; ++k)
        p_members[static_cast<std::size_t>(fill[p_entryOf[static_cast<std::size_t>(k)]]++)] =
            member{p_input.point_at(k), p_input.i_counts[k]};
    p_clusters.clear();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (perEntry[i] == 0)
            continue;
        cluster members;
        members.i_begin = start[i];
        members.i_end = start[i] + perEntry[i];
        members.i_fixedEntry = p_input.i_marks.is_fixed(i) ? i : -1;
        for (int k = members.i_begin; k < members.i_end; ++k)
            members.i_sums.add(p_members[static_cast<std::size_t>(k)].i_color,
                               p_members[static_cast<std::size_t>(k)].i_count);
        members.i_error = cluster_error(members, p_input);
        p_clusters.push_back(members);
    }
}

// In Oklab, every color with at least a p_numNewColors-th of the pixels (a flat area) becomes an
// open cluster of its own, while there are open colors left and its cluster keeps another member,
// so that near flat colors are not merged where a gradient has many colors. Returns the number of
// open clusters.
int split_off_heavy_colors(const refinementinput& p_input, int p_numNewColors, std::vector<member>& p_members,
                           std::vector<cluster>& p_clusters, int p_numOpen)
{
    std::int64_t pixels = 0;
    for (int k = 0; k < p_input.i_numColors; ++k)
        pixels += p_input.i_counts[k];
    const std::int64_t heavy = std::max<std::int64_t>(1, pixels / p_numNewColors);
    const std::size_t numClusters = p_clusters.size();
    for (std::size_t c = 0; c < numClusters; ++c) {
        for (int k = p_clusters[c].i_begin; k < p_clusters[c].i_end; ++k) {
            if (p_numOpen >= p_numNewColors)
                return p_numOpen;
            if (p_members[static_cast<std::size_t>(k)].i_count < heavy ||
                p_clusters[c].i_end - p_clusters[c].i_begin < 2)
                continue;
            // The heavy member to the front of its cluster, the member there (looked at already)
            // to its place.
            const int front = p_clusters[c].i_begin;
            std::swap(p_members[static_cast<std::size_t>(k)], p_members[static_cast<std::size_t>(front)]);
            cluster alone;
            alone.i_begin = front;
            alone.i_end = front + 1;
            alone.i_sums.add(p_members[static_cast<std::size_t>(front)].i_color,
                             p_members[static_cast<std::size_t>(front)].i_count);
            alone.i_splittable = false;
            p_clusters[c].i_begin = front + 1;
            p_clusters[c].i_sums = p_clusters[c].i_sums - alone.i_sums;
            p_clusters[c].i_error = cluster_error(p_clusters[c], p_input);
            p_clusters.push_back(alone);
            ++p_numOpen;
        }
    }
    return p_numOpen;
}

// Seeds the new colors: every color starts with its nearest fixed entry (or all in one open
// cluster when there is none), then the cluster with the largest error is split until there are
// p_numNewColors open clusters or none can be split. Returns the open clusters' means; empty on
// cancel (p_cancelled is set).
std::vector<color> seed_colors(const refinementinput& p_input, int p_numNewColors, progressmonitor* p_progressMonitor,
                               bool& p_cancelled)
{
    const palette& marks = p_input.i_marks;
    std::vector<member> members(static_cast<std::size_t>(p_input.i_numColors));
    std::vector<std::uint8_t> entryOf(members.size());
    std::vector<cluster> clusters;
    // The marks with no open entry: the fixed entries alone.
    palette anchors(marks);
    std::vector<int> openEntries;
    bool anyFixed = false;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        anyFixed = anyFixed || marks.is_fixed(i);
        if (marks.is_open(i)) {
            anchors.set_unusable(i);
            openEntries.push_back(i);
        }
    }
    auto pass = std::make_unique<passresult>();
    if (anyFixed) {
        assign(p_input, anchors, *pass, p_progressMonitor, &entryOf);
        if (pass->i_cancelled) {
            p_cancelled = true;
            return {};
        }
        build_clusters(p_input, entryOf, members, clusters);
    } else {
        cluster all;
        all.i_end = p_input.i_numColors;
        for (int k = 0; k < p_input.i_numColors; ++k) {
            members[static_cast<std::size_t>(k)] = member{p_input.point_at(k), p_input.i_counts[k]};
            all.i_sums.add(p_input.point_at(k), p_input.i_counts[k]);
        }
        all.i_error = cluster_error(all, p_input);
        clusters.push_back(all);
    }
    int numOpen = anyFixed ? 0 : 1;
    if (p_input.i_space == color_space::oklab)
        numOpen = split_off_heavy_colors(p_input, p_numNewColors, members, clusters, numOpen);
    std::vector<int> bins;
    while (numOpen < p_numNewColors) {
        int worst = -1;
        for (std::size_t k = 0; k < clusters.size(); ++k) {
            if (clusters[k].i_splittable && clusters[k].i_error > 0.0 &&
                (worst < 0 || clusters[k].i_error > clusters[static_cast<std::size_t>(worst)].i_error))
                worst = static_cast<int>(k);
        }
        if (worst < 0)
            break;
        if (!split_cluster(p_input, members, clusters, worst, bins)) {
            clusters[static_cast<std::size_t>(worst)].i_splittable = false;
            continue;
        }
        ++numOpen;  // a split always makes one more open cluster
        if (p_progressMonitor != nullptr) {
            p_progressMonitor->set_progress(numOpen, p_numNewColors);
            if (p_progressMonitor->cancel()) {
                p_cancelled = true;
                return {};
            }
        }
    }

    std::vector<color> seeds;
    for (const cluster& c : clusters)
        if (c.i_fixedEntry < 0)
            seeds.push_back(c.i_sums.mean(p_input.i_space));
    return seeds;
}

// Decimal text of p_numerator / p_denominator with two decimals, rounded.
std::string two_decimals(std::int64_t p_numerator, std::int64_t p_denominator)
{
    if (p_denominator <= 0)
        return "0.00";
    const std::int64_t hundredths = (200 * p_numerator + p_denominator) / (2 * p_denominator);
    const std::int64_t fraction = hundredths % 100;
    return std::to_string(hundredths / 100) + (fraction < 10 ? ".0" : ".") + std::to_string(fraction);
}

}  // namespace

std::int64_t colorrefinement::error_of(const color* p_colors, const int* p_counts, int p_numColors,
                                       const palette& p_palette, color_space p_space)
{
    if (p_space == color_space::oklab) {
        oklabnearest search(p_palette);
        std::int64_t error = 0;
        for (int k = 0; k < p_numColors; ++k) {
            const oklab lab = to_oklab(p_colors[k]);
            error += std::int64_t(p_counts[k]) * oklab_dist_sq(search.entry_lab(search.find(lab)), lab);
        }
        return error;
    }
    nearestentry search(p_palette);
    std::int64_t error = 0;
    for (int k = 0; k < p_numColors; ++k)
        error += std::int64_t(p_counts[k]) * p_palette.i_colors[search.find(p_colors[k])].dist_sq(p_colors[k]);
    return error;
}

colorrefinement::outcome colorrefinement::refine(const color* p_colors, const int* p_counts, int p_numColors,
                                                 const palette& p_marks, color* p_newColors, int p_numNewColors,
                                                 progressmonitor* p_progressMonitor, color_space p_space,
                                                 bigarray<packedoklab>* p_keptLabs)
{
    outcome result;
    std::vector<int> openEntries;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        if (p_marks.is_open(i))
            openEntries.push_back(i);
    const int numSlots = std::min(p_numNewColors, static_cast<int>(openEntries.size()));

    // The palette as the indexing will see it, new colors in the open entries in ascending order:
    // the arrangement moves them, which changes no color's distance to its nearest entry.
    palette work(p_marks);
    const auto place = [&](const std::vector<color>& p_slots) {
        for (int j = 0; j < numSlots; ++j)
            work.i_colors[openEntries[static_cast<std::size_t>(j)]] = p_slots[static_cast<std::size_t>(j)];
    };
    const std::vector<color> subdivisionColors(p_newColors, p_newColors + numSlots);
    place(subdivisionColors);
    // In Oklab each color's value is found once, and the subdivision's error measured in the same
    // pass over the colors, on two threads for many colors (each with its own search; the sum of
    // the two errors is that of one pass). The table is a bigarray: a few huge-page faults.
    bigarray<packedoklab> ownLabs;
    bigarray<packedoklab>& labs = p_keptLabs != nullptr ? *p_keptLabs : ownLabs;
    labs.reset();
    oklabsearches searches;
    if (p_space == color_space::oklab) {
        labs = bigarray<packedoklab>(static_cast<std::size_t>(p_numColors));
        const bool twoHalves = p_numColors >= s_twoThreadsFrom;
        oklabnearest* const halfSearches[2] = {&searches.for_palette(0, work),
                                               twoHalves ? &searches.for_palette(1, work) : nullptr};
        std::int64_t halfErrors[2] = {0, 0};
        const auto convert = [&](int p_first, int p_end) {
            const int half = p_first == 0 ? 0 : 1;
            oklabnearest& search = *halfSearches[half];
            std::int64_t error = 0;
            for (int k = p_first; k < p_end; ++k) {
                const oklab lab = to_oklab(p_colors[k]);
                labs[static_cast<std::size_t>(k)] = packedoklab(lab);
                error += std::int64_t(p_counts[k]) * oklab_dist_sq(search.entry_lab(search.find(lab)), lab);
            }
            halfErrors[half] = error;
        };
        if (twoHalves)
            run_in_two_halves(p_numColors, convert);
        else
            convert(0, p_numColors);
        result.i_subdivisionError = halfErrors[0] + halfErrors[1];
    } else {
        result.i_subdivisionError = error_of(p_colors, p_counts, p_numColors, work);
    }
    result.i_error = result.i_subdivisionError;
    if (numSlots == 0 || p_numColors == 0 || result.i_subdivisionError == 0) {
        result.i_keptSubdivision = true;
        return result;
    }

    const refinementinput input{
        p_colors, p_counts, p_numColors, p_marks, p_space, labs.get(), labs.get() != nullptr ? &searches : nullptr};
    std::vector<color> current = seed_colors(input, numSlots, p_progressMonitor, result.i_cancelled);
    if (result.i_cancelled)
        return result;
    result.i_seeded = static_cast<int>(current.size());
    if (current.empty()) {
        result.i_keptSubdivision = true;
        return result;
    }
    current.resize(static_cast<std::size_t>(numSlots), current.back());

    std::vector<color> best = current;
    std::vector<bool> bestUsed(static_cast<std::size_t>(numSlots), true);
    std::int64_t bestError = std::numeric_limits<std::int64_t>::max();
    std::int64_t previousError = std::numeric_limits<std::int64_t>::max();
    auto pass = std::make_unique<passresult>();
    for (int step = 1; step <= MAX_PASSES; ++step) {
        if (p_progressMonitor != nullptr) {
            p_progressMonitor->set_progress(step - 1, MAX_PASSES);
            if (p_progressMonitor->cancel()) {
                result.i_cancelled = true;
                return result;
            }
        }
        *pass = passresult();
        place(current);
        assign(input, work, *pass, p_progressMonitor);
        if (pass->i_cancelled) {
            result.i_cancelled = true;
            return result;
        }
        result.i_passes = step;
        if (pass->i_error < bestError) {
            bestError = pass->i_error;
            best = current;
            for (int j = 0; j < numSlots; ++j)
                bestUsed[static_cast<std::size_t>(j)] =
                    pass->i_members[openEntries[static_cast<std::size_t>(j)]].i_weight > 0;
        }
        // Stop once a step gains less than a thousandth.
        if (pass->i_error == 0 || (previousError != std::numeric_limits<std::int64_t>::max() &&
                                   (previousError - pass->i_error) * 1000 <= previousError))
            break;
        previousError = pass->i_error;

        // Each color to the mean of its members; one color without members moves to the color
        // with the largest error.
        bool reseeded = false;
        for (int j = 0; j < numSlots; ++j) {
            const colorsums& members = pass->i_members[openEntries[static_cast<std::size_t>(j)]];
            if (members.i_weight > 0) {
                current[static_cast<std::size_t>(j)] = members.mean(p_space);
            } else if (!reseeded && pass->i_worstColor >= 0) {
                current[static_cast<std::size_t>(j)] = p_colors[pass->i_worstColor];
                reseeded = true;
            }
        }
    }
    if (p_progressMonitor != nullptr)
        p_progressMonitor->set_progress(MAX_PASSES, MAX_PASSES);

    if (bestError >= result.i_subdivisionError) {
        result.i_keptSubdivision = true;
        return result;
    }
    // The colors in use first; the unused ones repeat the first of them, as the arrangement
    // expects of padding (repeats of the last color, not counting the first).
    std::vector<color> used;
    for (int j = 0; j < numSlots; ++j)
        if (bestUsed[static_cast<std::size_t>(j)])
            used.push_back(best[static_cast<std::size_t>(j)]);
    if (used.empty()) {
        result.i_keptSubdivision = true;
        return result;
    }
    used.resize(static_cast<std::size_t>(numSlots), used.front());
    std::copy(used.begin(), used.end(), p_newColors);
    result.i_error = bestError;
    return result;
}

void index_refine_colors(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    progressmonitor* const monitor = data.i_progressMonitor;
    if (monitor != nullptr)
        monitor->add_message("Beginning color refinement...\n");
    // With the dense tables, the indexing step finds the entries of the distinct colors from their
    // Oklab values.
    const colorrefinement::outcome outcome = colorrefinement::refine(
        data.i_uniqueColors, data.i_uniqueColorCounts, data.i_numUniqueColors, *data.i_specialPalette,
        data.i_colors + data.i_numFixedColors, data.i_numOpenColors, monitor, data.i_colorSpace,
        data.i_colorCounts.is_allocated() ? &data.i_uniqueLabs : nullptr);
    if (monitor == nullptr || outcome.i_cancelled || monitor->cancel())
        return;
    std::int64_t pixels = 0;
    for (int k = 0; k < data.i_numUniqueColors; ++k)
        pixels += data.i_uniqueColorCounts[k];
    monitor->add_message(
        messageIndent + itos(outcome.i_seeded) + " colors seeded by splitting.\n" + messageIndent +
        itos(outcome.i_passes) + " refinement passes.\n" + messageIndent +
        (data.i_colorSpace == color_space::oklab ? "Mean squared Oklab error: " : "Mean squared color error: ") +
        two_decimals(outcome.i_error, pixels) + " (subdivision: " + two_decimals(outcome.i_subdivisionError, pixels) +
        ").\n");
    if (outcome.i_keptSubdivision)
        monitor->add_message(std::string(messageIndent) + "The subdivision's colors are kept.\n");
    monitor->add_message("Color refinement complete.\n");
}

}  // namespace vendrix
