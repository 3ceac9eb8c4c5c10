#pragma once
// Counts the distinct colors of an image and how many pixels carry each.
//
// A k-d tree over the three 8-bit channels whose leaves are unsorted buckets of up to 256 colors.
// A full bucket is split at the middle of its widest channel. The read-out order depends only on
// the order in which colors were first added.
#include "color.h"

namespace vendrix {

class colortree {
public:
    static constexpr int LEAF_CAPACITY = 256;

    colortree() = default;
    ~colortree();
    colortree(const colortree&) = delete;
    colortree& operator=(const colortree&) = delete;

    // Records one more pixel of p_color.
    void add(const color& p_color);
    // Records the first pixel of a color the tree does not hold yet. Same effect as add() for
    // such a color, without searching the bucket; the caller guarantees the color is new.
    void add_new(const color& p_color);
    // Same effect as add_new() for each of p_count distinct new colors in turn, built in one
    // pass when the tree is empty: a bucket's fate depends only on the colors that reach it, in
    // their order, so the tree can be built top-down from stable partitions of the sequence.
    void add_new_colors(const color* p_colors, int p_count);

    // Puts p_count distinct colors, given in the order of their first pixel, into the order in
    // which a tree that had them added in that order reads them out; for many colors, on two
    // threads. The tree itself is never built.
    static void arrange_in_read_out_order(color* p_colors, int p_count);

    int num_unique_colors() const { return i_numUniqueColors; }
    // Writes every distinct color, and its pixel count when p_colorCounts is not null; each buffer
    // holds num_unique_colors() entries.
    void get_unique_colors(color* p_colorBuffer, int* p_colorCounts) const;
    void clear();

    struct node {
        bool i_isLeaf = true;
        // Leaf
        color* i_colors = nullptr;
        int* i_colorCounts = nullptr;
        int i_numColors = 0;
        // Inner
        int i_channel = 0;
        int i_splitValue = 0;
        node* i_lower = nullptr;
        node* i_upper = nullptr;
    };

    // The root, for tests that check the shape of the tree; null while empty.
    const node* root() const { return i_root; }

private:
    static node* new_leaf();
    // Searches one leaf; increments and returns true when p_color is there.
    static bool increment_color_in_node(node* p_node, const color& p_color);
    // Turns a full leaf into an inner node over two leaves.
    static void split_node(node* p_node);
    void delete_node(node* p_node);
    // Builds the subtree of p_node (an empty leaf) from p_count distinct colors in order.
    // p_scratch has room for p_count colors.
    void build_node(node* p_node, color* p_colors, int p_count, color* p_scratch);
    // Splits p_count colors (more than a leaf holds) as a leaf filled in their order would split:
    // those below the split first, each side in its order. Returns how many are below, and the
    // split's channel and value.
    static int split_in_order(color* p_colors, int p_count, color* p_scratch, int& p_channel, int& p_splitValue);
    // Arranges one subtree's colors in place, as arrange_in_read_out_order does.
    static void arrange_subtree(color* p_colors, int p_count, color* p_scratch);
    // Chooses the channel and split value of a full leaf's 256 colors.
    static void choose_split(const color* p_colors, int p_count, int& p_channel, int& p_splitValue);
    static int get_node_colors(const node* p_node, color* p_destBuffer, int* p_colorCounts);
    void append_to_leaf(node* p_leaf, const color& p_color);
    // Records one pixel of p_color; p_mayBeHeld false skips the search for a color known to be new.
    void insert(const color& p_color, bool p_mayBeHeld);

    node* i_root = nullptr;
    int i_numUniqueColors = 0;
};

}  // namespace vendrix
