// Tests of color counting.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <vector>

#include "colortree.h"

using vendrix::color;
using vendrix::colortree;

namespace {

// The unique colors and their counts, side by side in read-out order.
struct readout {
    std::vector<color> colors;
    std::vector<int> counts;
};

// Sizes both buffers from num_unique_colors before reading, since get_unique_colors writes that
// many entries into each.
readout read_tree(const colortree& p_tree)
{
    readout out;
    out.colors.resize(p_tree.num_unique_colors());
    out.counts.resize(p_tree.num_unique_colors());
    p_tree.get_unique_colors(out.colors.data(), out.counts.data());
    return out;
}

// An empty tree has a null root and counts as zero leaves.
int count_leaves(const colortree::node* p_node)
{
    if (p_node == nullptr)
        return 0;
    if (p_node->i_isLeaf)
        return 1;
    return count_leaves(p_node->i_lower) + count_leaves(p_node->i_upper);
}

// Leaves match by kind and color count; inner nodes match by channel, split value and both
// subtrees. Both nodes must be non-null.
bool same_shape(const colortree::node* p_a, const colortree::node* p_b)
{
    if (p_a->i_isLeaf || p_b->i_isLeaf)
        return p_a->i_isLeaf == p_b->i_isLeaf && p_a->i_numColors == p_b->i_numColors;
    return p_a->i_channel == p_b->i_channel && p_a->i_splitValue == p_b->i_splitValue &&
           same_shape(p_a->i_lower, p_b->i_lower) && same_shape(p_a->i_upper, p_b->i_upper);
}

}  // namespace

TEST(colortree, counts_repeats_and_keeps_first_occurrence_order)
{
    colortree tree;
    // Five adds of one color give one unique color with a count of 5.
    for (int k = 0; k < 5; ++k)
        tree.add(color(7, 8, 9));
    EXPECT_EQ(tree.num_unique_colors(), 1);
    readout single = read_tree(tree);
    EXPECT_EQ(single.colors[0], color(7, 8, 9));
    EXPECT_EQ(single.counts[0], 5);

    tree.clear();
    // The read-out follows first occurrence, not value: (5,0,0) comes before (1,0,0), with counts
    // 2 and 1.
    tree.add(color(5, 0, 0));
    tree.add(color(1, 0, 0));
    tree.add(color(5, 0, 0));
    readout two = read_tree(tree);
    ASSERT_EQ(two.colors.size(), 2u);
    EXPECT_EQ(two.colors[0], color(5, 0, 0));
    EXPECT_EQ(two.colors[1], color(1, 0, 0));
    EXPECT_EQ(two.counts, (std::vector<int>{2, 1}));
}

TEST(colortree, a_full_leaf_splits_only_at_the_257th_distinct_color)
{
    colortree tree;
    // Each of the 256 reds is added twice, so the leaf reaches 256 distinct colors and still has
    // not split.
    for (int r = 0; r < 256; ++r) {
        tree.add(color(static_cast<std::uint8_t>(r), 0, 0));
        tree.add(color(static_cast<std::uint8_t>(r), 0, 0));  // a repeat never splits
    }
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_TRUE(tree.root()->i_isLeaf);
    EXPECT_EQ(tree.num_unique_colors(), 256);

    // The red ramp splits on red at 0 + 255 / 2 = 127.
    tree.add(color(0, 1, 0));
    EXPECT_EQ(count_leaves(tree.root()), 2);
    const colortree::node* root = tree.root();
    ASSERT_FALSE(root->i_isLeaf);
    EXPECT_EQ(root->i_channel, 0);
    EXPECT_EQ(root->i_splitValue, 127);
    EXPECT_EQ(root->i_lower->i_numColors, 128);  // 0..126 plus the new (0,1,0)
    EXPECT_EQ(root->i_upper->i_numColors, 129);  // 127..255
    EXPECT_EQ(tree.num_unique_colors(), 257);

    // The lower leaf is read before the upper one, each in insertion order, so (0,1,0) lands after
    // red 126 and before red 127.
    readout out = read_tree(tree);
    std::vector<color> expected;
    for (int r = 0; r < 127; ++r)
        expected.emplace_back(static_cast<std::uint8_t>(r), 0, 0);
    expected.emplace_back(0, 1, 0);
    for (int r = 127; r < 256; ++r)
        expected.emplace_back(static_cast<std::uint8_t>(r), 0, 0);
    EXPECT_EQ(out.colors, expected);
    for (std::size_t k = 0; k < out.counts.size(); ++k)
        EXPECT_EQ(out.counts[k], out.colors[k] == color(0, 1, 0) ? 1 : 2) << k;
}

// Fills a leaf with 256 distinct colors spanning the given extents from (10, 20, 30), then adds
// one more to force the split.
TEST(colortree, split_channel_follows_the_widest_extent_with_its_tie_rules)
{
    // The same tie rules as the subdivision's split axis. For example, extents (10, 10, 5) split
    // on green at 20 + 10 / 2 = 25.
    struct split_case {
        int extentRed, extentGreen, extentBlue;
        int channel;
    };
    const split_case cases[] = {
        {10, 10, 5, 1},  // red = green: green
        {10, 5, 10, 0},  // red = blue: red
        {5, 10, 10, 1},  // green = blue: green
        {9, 9, 9, 1},    // all equal: green
        {20, 9, 9, 0},  {9, 20, 9, 1}, {9, 9, 20, 2},
    };
    for (const split_case& test : cases) {
        colortree tree;
        std::set<std::array<int, 3>> used;
        // The set skips repeats, so the leaf holds exactly as many distinct colors as the set.
        auto put = [&](int p_r, int p_g, int p_b) {
            if (used.insert({p_r, p_g, p_b}).second)
                tree.add(color(static_cast<std::uint8_t>(10 + p_r), static_cast<std::uint8_t>(20 + p_g),
                               static_cast<std::uint8_t>(30 + p_b)));
        };
        // The two corners go in first, so the extents are exactly the ones in the case, whatever
        // the loops below stop at.
        put(0, 0, 0);
        put(test.extentRed, test.extentGreen, test.extentBlue);
        // The loops stop at 256 colors; even the smallest case, 6 × 11 × 11 = 726 points, has
        // enough.
        for (int r = 0; r <= test.extentRed && used.size() < 256; ++r)
            for (int g = 0; g <= test.extentGreen && used.size() < 256; ++g)
                for (int b = 0; b <= test.extentBlue && used.size() < 256; ++b)
                    put(r, g, b);
        ASSERT_EQ(tree.num_unique_colors(), 256);
        // The expected split value uses only the 256 colors already in the leaf: this far-off
        // color does not widen the extents.
        tree.add(color(200, 200, 200));
        ASSERT_FALSE(tree.root()->i_isLeaf);
        EXPECT_EQ(tree.root()->i_channel, test.channel)
            << test.extentRed << " " << test.extentGreen << " " << test.extentBlue;
        const int extents[3] = {test.extentRed, test.extentGreen, test.extentBlue};
        const int minimum[3] = {10, 20, 30};
        EXPECT_EQ(tree.root()->i_splitValue, minimum[test.channel] + extents[test.channel] / 2);
    }
}

TEST(colortree, clear_empties_and_the_tree_can_be_refilled)
{
    colortree tree;
    // Clearing a tree that was never filled is allowed and leaves it empty.
    tree.clear();
    EXPECT_EQ(tree.num_unique_colors(), 0);
    EXPECT_EQ(tree.root(), nullptr);
    // Red takes k mod 256 and green takes k / 256, so all 1000 colors are distinct.
    for (int k = 0; k < 1000; ++k)
        tree.add(color(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k / 256), 3));
    tree.clear();
    EXPECT_EQ(tree.num_unique_colors(), 0);
    EXPECT_EQ(tree.root(), nullptr);
    tree.add(color(1, 2, 3));
    readout out = read_tree(tree);
    EXPECT_EQ(out.colors, std::vector<color>{color(1, 2, 3)});
    EXPECT_EQ(out.counts, std::vector<int>{1});
}

TEST(colortree, colors_without_counts_match_colors_with_counts_in_a_deep_tree)
{
    colortree tree;
    std::mt19937 random(7);
    // Blue is limited to 0..7, which packs the colors densely enough to split the tree into many
    // leaves.
    for (int k = 0; k < 20000; ++k)
        tree.add(color(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                       static_cast<std::uint8_t>(random() & 7)));
    ASSERT_GT(count_leaves(tree.root()), 10);
    readout withCounts = read_tree(tree);
    std::vector<color> only(tree.num_unique_colors());
    // A null counts pointer reads the colors alone, in the same order as with counts.
    tree.get_unique_colors(only.data(), nullptr);
    EXPECT_EQ(only, withCounts.colors);
    long total = 0;
    for (int count : withCounts.counts)
        total += count;
    // The counts add up to the 20000 adds.
    EXPECT_EQ(total, 20000);
}

// The reduction tells the tree only about new colors and counts pixels beside it; that must give
// the very order of adding every pixel.
TEST(colortree, adding_only_first_occurrences_gives_the_same_order)
{
    std::mt19937 random(11);
    // 4 per channel gives 64 colors, within one leaf; 40 and 256 per channel give thousands of
    // colors and many splits.
    for (int colorsPerChannel : {4, 40, 256}) {
        colortree everyPixel;
        colortree firstOnly;
        std::vector<color> firstOccurrences;
        std::set<int> seen;
        for (int k = 0; k < 60000; ++k) {
            const color c(static_cast<std::uint8_t>(random() % colorsPerChannel),
                          static_cast<std::uint8_t>(random() % colorsPerChannel),
                          static_cast<std::uint8_t>(random() % colorsPerChannel));
            everyPixel.add(c);
            // Packs the channels into one int that is unique per color, to detect first
            // occurrences.
            if (seen.insert(c.i_red | c.i_green << 8 | c.i_blue << 16).second) {
                firstOnly.add_new(c);
                firstOccurrences.push_back(c);
            }
        }
        EXPECT_EQ(read_tree(firstOnly).colors, read_tree(everyPixel).colors) << colorsPerChannel;
        EXPECT_EQ(count_leaves(firstOnly.root()), count_leaves(everyPixel.root()));

        // Built in one pass from the sequence of first occurrences.
        colortree bulk;
        // Bulk insertion of the same sequence must give the same colors and also the same split
        // structure.
        bulk.add_new_colors(firstOccurrences.data(), static_cast<int>(firstOccurrences.size()));
        EXPECT_EQ(bulk.num_unique_colors(), everyPixel.num_unique_colors());
        EXPECT_EQ(read_tree(bulk).colors, read_tree(everyPixel).colors) << colorsPerChannel;
        EXPECT_TRUE(same_shape(bulk.root(), everyPixel.root()));
    }
}

// The read-out order can be had without the tree: the sequence of first occurrences, split in
// place as the leaves would split. Large sets are split on two threads.
TEST(colortree, arranging_first_occurrences_in_place_gives_the_read_out_order)
{
    std::mt19937 random(12);
    // The pairs range from 64 possible colors in 1000 pixels up to 400000 pixels over the full
    // range.
    for (const auto& [colorsPerChannel, pixels] : {std::pair{4, 1000}, {40, 60000}, {256, 60000}, {256, 400000}}) {
        colortree tree;
        std::vector<color> firstOccurrences;
        std::set<int> seen;
        for (int k = 0; k < pixels; ++k) {
            const color c(static_cast<std::uint8_t>(random() % colorsPerChannel),
                          static_cast<std::uint8_t>(random() % colorsPerChannel),
                          static_cast<std::uint8_t>(random() % colorsPerChannel));
            if (seen.insert(c.i_red | c.i_green << 8 | c.i_blue << 16).second) {
                tree.add_new(c);
                firstOccurrences.push_back(c);
            }
        }
        // Reorders the vector in place, with no tree built, to the order the tree reads out.
        colortree::arrange_in_read_out_order(firstOccurrences.data(), static_cast<int>(firstOccurrences.size()));
        EXPECT_EQ(firstOccurrences, read_tree(tree).colors) << colorsPerChannel << " per channel, " << pixels;
    }
}
