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
    static int get_node_colors(const node* p_node, color* p_destBuffer, int* p_colorCounts);
    void append_to_leaf(node* p_leaf, const color& p_color);

    node* i_root = nullptr;
    int i_numUniqueColors = 0;
};

}  // namespace vendrix
