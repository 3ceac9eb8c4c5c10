// The packed subdivision against colornode, the plain form of the same boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "colorsubdivision.h"
#include "recording_monitor.h"
#include "subdivisionentries.h"

using vendrix::color;
using vendrix::colorsubdivision;
using vendrix::colorsubdivisioncolor;
using vendrix::subdivisionbox;
using vendrix::subdivisionentries;
using vendrix_test::recording_monitor;
using node = colorsubdivision::colornode;

namespace {

// Source colors with counts, and fixed colors, drawn so that boxes meet every case: repeated
// colors, fixed colors on source colors, equal weights.
struct subdivision_input {
    // One count per source color, in the same order; random_input fills both vectors together, so
    // they stay the same length.
    std::vector<color> source;
    std::vector<int> counts;
    std::vector<color> fixed;
};

// Draws p_numSource colors whose channels take p_channelValues evenly spaced values, each with a
// count from 1 to p_maxCount, then draws p_numFixed fixed colors. p_channelValues must be at least
// 2, or the spacing divides by zero.
subdivision_input random_input(unsigned p_seed, int p_numSource, int p_numFixed, int p_channelValues, int p_maxCount)
{
    std::mt19937 random(p_seed);
    auto channel = [&] {
        // The % and * operators bind left to right, so this is (random() % n) * (255 / (n - 1)): n
        // = 4 gives 0, 85, 170 and 255, n = 2 gives only 0 and 255, and n = 256 gives every value.
        return static_cast<std::uint8_t>(random() % p_channelValues * (255 / (p_channelValues - 1)));
    };
    subdivision_input input;
    for (int k = 0; k < p_numSource; ++k) {
        const std::uint8_t red = channel();
        const std::uint8_t green = channel();
        const std::uint8_t blue = channel();
        input.source.emplace_back(red, green, blue);
        input.counts.push_back(1 + static_cast<int>(random() % p_maxCount));
    }
    for (int k = 0; k < p_numFixed; ++k) {
        // Even-numbered fixed colors copy a source color, so a fixed entry lands on the same point
        // as a source entry. With no source colors, every fixed color is drawn.
        if (k % 2 == 0 && !input.source.empty()) {
            input.fixed.push_back(input.source[random() % input.source.size()]);
        } else {
            const std::uint8_t red = channel();
            const std::uint8_t green = channel();
            const std::uint8_t blue = channel();
            input.fixed.emplace_back(red, green, blue);
        }
    }
    return input;
}

// The plain entries colornode works on: source colors first, then the fixed colors weighing 1.
struct plain_entries {
    std::vector<colorsubdivisioncolor> colors;
    std::vector<int> counts;

    // Lays out entries in the order the packed form is checked against: packed entry k must match
    // colors[k]. Source colors therefore keep their input order, and fixed colors follow with
    // count 1 and the fixed mark.
    explicit plain_entries(const subdivision_input& p_input)
    {
        for (std::size_t k = 0; k < p_input.source.size(); ++k) {
            colorsubdivisioncolor entry;
            entry.from_rgb(p_input.source[k]);
            colors.push_back(entry);
            counts.push_back(p_input.counts[k]);
        }
        for (const color& fixed : p_input.fixed) {
            colorsubdivisioncolor entry;
            entry.from_rgb(fixed);
            entry.i_isFixed = true;
            colors.push_back(entry);
            counts.push_back(1);
        }
    }

    // p_root as the box of all the entries.
    void make_root(node& p_root)
    {
        // The root points into this object's vectors, and every child box addresses a subrange of
        // them, so the vectors must not grow while the nodes are in use.
        p_root.i_colors = colors.data();
        p_root.i_colorCounts = counts.data();
        p_root.i_numColors = static_cast<int>(colors.size());
        p_root.fill_out_min_and_max_colors();
    }
};

// The subdivision driven through colornode.
std::vector<color> plain_subdivision(const subdivision_input& p_input, int p_finalCount, recording_monitor& p_monitor)
{
    // Serves as the reference for colorsubdivision::subdivide. It splits the box on top of the
    // queue until p_finalCount boxes hold no fixed color, reports progress after each split, and
    // stops early when the monitor cancels.
    plain_entries entries(p_input);
    node root;
    entries.make_root(root);
    std::priority_queue<node*, std::vector<node*>, colorsubdivision::colornode_compare_colors_less> queue;
    queue.push(&root);
    // numFree counts the boxes with no fixed color; only those become output colors.
    int numFree = root.i_hasFixedColor ? 0 : 1;
    // The do-while splits at least once, even when a free root already meets a p_finalCount of 1.
    do {
        node* heaviest = queue.top();
        queue.pop();
        heaviest->subdivide();
        queue.push(heaviest->i_child1);
        queue.push(heaviest->i_child2);
        // The split box leaves the count if it was free, and each free child joins it. A free root
        // split into one fixed and one free child keeps numFree at 1 - 1 + 0 + 1 = 1.
        numFree += (heaviest->i_hasFixedColor ? 0 : -1) + (heaviest->i_child1->i_hasFixedColor ? 0 : 1) +
                   (heaviest->i_child2->i_hasFixedColor ? 0 : 1);
        p_monitor.set_progress(numFree, p_finalCount);
        if (p_monitor.cancel())
            break;
    } while (numFree < p_finalCount);
    // Slots that get no free box keep color(1, 2, 3). The test fills its own result with the same
    // color, so those slots compare equal.
    std::vector<color> result(static_cast<std::size_t>(p_finalCount), color(1, 2, 3));
    for (int k = 0; k < p_finalCount; ++k) {
        // Boxes holding a fixed color are skipped; the free ones come out in queue order, each
        // giving its mid color.
        while (!queue.empty() && queue.top()->i_hasFixedColor)
            queue.pop();
        if (queue.empty())
            break;
        result[static_cast<std::size_t>(k)] = queue.top()->mid_color().to_rgb();
        queue.pop();
    }
    // The completion message is left out after a cancel, so the recorded events of a finished run
    // and a cancelled run differ.
    if (!p_monitor.cancel())
        p_monitor.add_message("Color subdivision complete.\n");
    return result;
}

// Expects a packed box and a plain box to hold the same entries in the same order, with the same
// corners, weight and mark.
void expect_same_box(const subdivisionentries& p_packed, const subdivisionbox& p_box, const node& p_plain,
                     const colorsubdivisioncolor* p_plainBase, const std::string& p_where)
{
    // The packed box must start at the same offset that the plain box's pointer has into the plain
    // array. Both forms must therefore keep each box's entries in one contiguous range at the same
    // place.
    ASSERT_EQ(p_box.i_count, p_plain.i_numColors) << p_where;
    ASSERT_EQ(p_box.i_first, p_plain.i_colors - p_plainBase) << p_where;
    EXPECT_EQ(p_box.i_weight, p_plain.i_weight) << p_where;
    EXPECT_EQ(p_box.i_hasFixedColor, p_plain.i_hasFixedColor) << p_where;
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(p_box.i_min[axis], p_plain.i_minColor[axis]) << p_where;
        EXPECT_EQ(p_box.i_max[axis], p_plain.i_maxColor[axis]) << p_where;
    }
    for (int k = 0; k < p_box.i_count; ++k) {
        const auto& entry = p_packed[p_box.i_first + k];
        const colorsubdivisioncolor& plain = p_plain.i_colors[k];
        ASSERT_TRUE(entry.i_coords[0] == plain.i_x && entry.i_coords[1] == plain.i_y && entry.i_coords[2] == plain.i_z)
            << p_where << " entry " << k;
        // The packed entry keeps the fixed mark in bit 31 and the count in the low 31 bits.
        ASSERT_EQ((entry.i_weightAndFixed >> 31) != 0, plain.i_isFixed) << p_where << " entry " << k;
        ASSERT_EQ(static_cast<int>(entry.i_weightAndFixed & 0x7FFFFFFFu), p_plain.i_colorCounts[k])
            << p_where << " entry " << k;
    }
}

// Splits both forms of one box p_depth levels down, comparing every box on the way.
void split_both(subdivisionentries& p_packed, const subdivisionbox& p_box, node& p_plain,
                const colorsubdivisioncolor* p_plainBase, int p_depth, const std::string& p_where)
{
    // Depth 9 compares up to 2^10 - 1 = 1023 boxes per case. p_where grows by L or U per level,
    // naming the path to a failing box.
    expect_same_box(p_packed, p_box, p_plain, p_plainBase, p_where);
    // Descending stops after a fatal failure, so one mismatch is not repeated in every box below
    // it.
    if (p_depth == 0 || ::testing::Test::HasFatalFailure())
        return;
    subdivisionbox lower;
    subdivisionbox upper;
    p_packed.split(p_box, lower, upper);
    p_plain.subdivide();
    split_both(p_packed, lower, *p_plain.i_child1, p_plainBase, p_depth - 1, p_where + "L");
    split_both(p_packed, upper, *p_plain.i_child2, p_plainBase, p_depth - 1, p_where + "U");
}

// One row of CASES: the name labels failures, and the other fields go to random_input.
struct input_case {
    const char* name;
    unsigned seed;
    int numSource;
    int numFixed;
    int channelValues;
    int maxCount;
};

// Large enough for many blocks of positions on both sides, small palettes of channel values for
// repeated colors and single-point boxes, fixed colors with and without a source color under them.
const input_case CASES[] = {
    {"many distinct colors", 1, 60000, 0, 256, 1000},
    {"many colors and fixed ones", 2, 60000, 24, 256, 50},
    {"few channel values", 3, 20000, 10, 4, 3},
    {"two channel values, equal weights", 4, 3000, 6, 2, 1},
    {"fewer colors than boxes", 5, 40, 8, 256, 9},
    {"only fixed colors", 6, 0, 12, 256, 1},
    {"one color", 7, 1, 0, 256, 5},
};

}  // namespace

// Each case builds both forms from the same drawn input. The case "fewer colors than boxes" has 48
// entries against up to 512 boxes at the last level.
TEST(subdivisionentries, every_box_matches_the_plain_box_with_its_entries_in_the_same_order)
{
    for (const input_case& test : CASES) {
        const subdivision_input input =
            random_input(test.seed, test.numSource, test.numFixed, test.channelValues, test.maxCount);
        subdivisionentries packed(input.source.data(), input.counts.data(), test.numSource, input.fixed.data(),
                                  test.numFixed);
        plain_entries plain(input);
        node root;
        plain.make_root(root);
        split_both(packed, packed.root(), root, plain.colors.data(), 9, test.name);
        // Any fatal failure ends the whole test instead of moving on to the next case.
        if (HasFatalFailure())
            return;
    }
}

// For each case, three output sizes and three cancel settings run the reference and
// colorsubdivision::subdivide, each with its own monitor of the same setting. Both the colors and
// the recorded events must match.
TEST(subdivisionentries, the_subdivision_gives_the_plain_colors_and_progress_also_when_cancelled)
{
    for (const input_case& test : CASES) {
        const subdivision_input input =
            random_input(test.seed, test.numSource, test.numFixed, test.channelValues, test.maxCount);
        // 256 - numFixed leaves room for the fixed colors in a palette of 256, e.g. 232 for the
        // case with 24 fixed colors.
        for (int finalCount : {1, 37, 256 - test.numFixed}) {
            for (int cancelAt : {0, 1, 20}) {
                recording_monitor plainMonitor(cancelAt);
                const std::vector<color> expected = plain_subdivision(input, finalCount, plainMonitor);
                recording_monitor monitor(cancelAt);
                std::vector<color> result(static_cast<std::size_t>(finalCount), color(1, 2, 3));
                colorsubdivision::subdivide(input.source.data(), input.counts.data(), test.numSource, result.data(),
                                            finalCount, input.fixed.data(), test.numFixed, &monitor);
                EXPECT_EQ(result, expected) << test.name << ", " << finalCount << " colors, cancel at " << cancelAt;
                EXPECT_EQ(monitor.i_events, plainMonitor.i_events)
                    << test.name << ", " << finalCount << " colors, cancel at " << cancelAt;
            }
        }
    }
}

// Covers every 24-bit color as 256 slices, one per red value, each of 65536 colors, with no fixed
// colors.
TEST(subdivisionentries, coordinates_are_those_of_from_rgb_for_every_color)
{
    // All 2^24 colors, in slices so the entries stay small.
    for (int red = 0; red < 256; ++red) {
        std::vector<color> slice;
        slice.reserve(65536);
        for (int green = 0; green < 256; ++green)
            for (int blue = 0; blue < 256; ++blue)
                slice.emplace_back(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                   static_cast<std::uint8_t>(blue));
        const std::vector<int> counts(slice.size(), 1);
        const subdivisionentries packed(slice.data(), counts.data(), static_cast<int>(slice.size()), nullptr, 0);
        for (int k = 0; k < packed.size(); ++k) {
            colorsubdivisioncolor expected;
            expected.from_rgb(slice[static_cast<std::size_t>(k)]);
            const auto& entry = packed[k];
            ASSERT_TRUE(entry.i_coords[0] == expected.i_x && entry.i_coords[1] == expected.i_y &&
                        entry.i_coords[2] == expected.i_z)
                << int(slice[static_cast<std::size_t>(k)].i_red) << ","
                << int(slice[static_cast<std::size_t>(k)].i_green) << ","
                << int(slice[static_cast<std::size_t>(k)].i_blue);
        }
    }
}

// The counting step may hand over the distinct colors in any order when there are more than 256:
// a box at one point that holds a fixed color and a source color keeps whichever entry comes
// first, but such a box is split only once every box holds one point, after the last split.
TEST(subdivisionentries, more_than_256_colors_give_the_same_colors_in_any_order)
{
    // Builds numSource distinct colors, then checks that five more shuffles of the source order
    // give the same output as the first shuffle.
    for (int numSource : {257, 300, 5000}) {
        std::mt19937 random(static_cast<unsigned>(numSource));
        subdivision_input input;
        // One flag per 24-bit color rejects repeats. Channels are multiples of 8 from 0 to 248, 32
        // values each, so 32768 colors are possible and 5000 distinct ones can always be drawn.
        std::vector<bool> taken(1 << 24);
        while (static_cast<int>(input.source.size()) < numSource) {
            // Few channel values: many colors lie on one plane or line, so boxes shrink to points.
            const auto channel = [&] { return static_cast<std::uint8_t>(random() % 32 * 8); };
            const color c(channel(), channel(), channel());
            const std::uint32_t key = (std::uint32_t(c.i_red) << 16) | (std::uint32_t(c.i_green) << 8) | c.i_blue;
            if (taken[key])
                continue;
            taken[key] = true;
            input.source.push_back(c);
            input.counts.push_back(1 + static_cast<int>(random() % 3));
        }
        // Fixed colors on source colors, and one beside them.
        for (int k = 0; k < 40; ++k)
            input.fixed.push_back(input.source[random() % input.source.size()]);
        // The channels 1, 2 and 3 are not multiples of 8, so this fixed color never coincides with
        // a source color.
        input.fixed.emplace_back(1, 2, 3);
        const int numFixed = static_cast<int>(input.fixed.size());
        // With 41 fixed colors, the largest output size is 256 - 41 = 215.
        for (int finalCount : {1, 100, 256 - numFixed}) {
            std::vector<color> first;
            for (int shuffle = 0; shuffle < 6; ++shuffle) {
                std::vector<std::size_t> order(input.source.size());
                for (std::size_t k = 0; k < order.size(); ++k)
                    order[k] = k;
                // Colors and counts are permuted through the same order, so each color keeps its
                // count.
                std::shuffle(order.begin(), order.end(), random);
                std::vector<color> source;
                std::vector<int> counts;
                for (std::size_t k : order) {
                    source.push_back(input.source[k]);
                    counts.push_back(input.counts[k]);
                }
                std::vector<color> result(static_cast<std::size_t>(finalCount));
                colorsubdivision::subdivide(source.data(), counts.data(), numSource, result.data(), finalCount,
                                            input.fixed.data(), numFixed, nullptr);
                if (shuffle == 0)
                    first = result;
                else
                    EXPECT_EQ(result, first) << numSource << " colors, " << finalCount << " new, shuffle " << shuffle;
            }
        }
    }
}
