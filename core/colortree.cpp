#include "colortree.h"

#include <vector>

namespace vendrix {

colortree::~colortree()
{
    clear();
}

colortree::node* colortree::new_leaf()
{
    node* leaf = new node;
    leaf->i_colors = new color[LEAF_CAPACITY];
    leaf->i_colorCounts = new int[LEAF_CAPACITY];
    return leaf;
}

bool colortree::increment_color_in_node(node* p_node, const color& p_color)
{
    const int count = p_node->i_numColors;
    const color* colors = p_node->i_colors;
    for (int k = 0; k < count; ++k) {
        if (colors[k] == p_color) {
            ++p_node->i_colorCounts[k];
            return true;
        }
    }
    return false;
}

void colortree::split_node(node* p_node)
{
    int minimum[3] = {255, 255, 255};
    int maximum[3] = {0, 0, 0};
    for (int k = 0; k < p_node->i_numColors; ++k) {
        for (int channel = 0; channel < 3; ++channel) {
            const int value = p_node->i_colors[k][channel];
            if (value < minimum[channel])
                minimum[channel] = value;
            if (value > maximum[channel])
                maximum[channel] = value;
        }
    }
    const int extentRed = maximum[0] - minimum[0];
    const int extentGreen = maximum[1] - minimum[1];
    const int extentBlue = maximum[2] - minimum[2];
    int channel = 1;
    if (extentRed > extentGreen && extentRed >= extentBlue)
        channel = 0;
    else if (extentBlue > extentRed && extentBlue > extentGreen)
        channel = 2;
    const int splitValue = minimum[channel] + (maximum[channel] - minimum[channel]) / 2;

    node* lower = new_leaf();
    node* upper = new_leaf();
    for (int k = 0; k < p_node->i_numColors; ++k) {
        node* side = p_node->i_colors[k][channel] < splitValue ? lower : upper;
        side->i_colors[side->i_numColors] = p_node->i_colors[k];
        side->i_colorCounts[side->i_numColors] = p_node->i_colorCounts[k];
        ++side->i_numColors;
    }

    delete[] p_node->i_colors;
    delete[] p_node->i_colorCounts;
    p_node->i_colors = nullptr;
    p_node->i_colorCounts = nullptr;
    p_node->i_numColors = 0;
    p_node->i_isLeaf = false;
    p_node->i_channel = channel;
    p_node->i_splitValue = splitValue;
    p_node->i_lower = lower;
    p_node->i_upper = upper;
}

void colortree::append_to_leaf(node* p_leaf, const color& p_color)
{
    p_leaf->i_colors[p_leaf->i_numColors] = p_color;
    p_leaf->i_colorCounts[p_leaf->i_numColors] = 1;
    ++p_leaf->i_numColors;
    ++i_numUniqueColors;
}

void colortree::add(const color& p_color)
{
    if (i_root == nullptr)
        i_root = new_leaf();
    node* current = i_root;
    for (;;) {
        if (!current->i_isLeaf) {
            current = p_color[current->i_channel] < current->i_splitValue ? current->i_lower : current->i_upper;
            continue;
        }
        if (increment_color_in_node(current, p_color))
            return;
        if (current->i_numColors < LEAF_CAPACITY) {
            append_to_leaf(current, p_color);
            return;
        }
        // Full: split, then continue the descent from the same node, now inner.
        split_node(current);
    }
}

void colortree::add_new(const color& p_color)
{
    if (i_root == nullptr)
        i_root = new_leaf();
    node* current = i_root;
    for (;;) {
        if (!current->i_isLeaf) {
            current = p_color[current->i_channel] < current->i_splitValue ? current->i_lower : current->i_upper;
            continue;
        }
        if (current->i_numColors < LEAF_CAPACITY) {
            append_to_leaf(current, p_color);
            return;
        }
        split_node(current);
    }
}

int colortree::get_node_colors(const node* p_node, color* p_destBuffer, int* p_colorCounts)
{
    // Depth first, lower before upper, with an explicit stack: a tree of near-2^24 colors can
    // be deeper than is comfortable for recursion.
    int written = 0;
    std::vector<const node*> pending;
    pending.push_back(p_node);
    while (!pending.empty()) {
        const node* current = pending.back();
        pending.pop_back();
        if (current->i_isLeaf) {
            for (int k = 0; k < current->i_numColors; ++k) {
                p_destBuffer[written + k] = current->i_colors[k];
                if (p_colorCounts != nullptr)
                    p_colorCounts[written + k] = current->i_colorCounts[k];
            }
            written += current->i_numColors;
        } else {
            pending.push_back(current->i_upper);
            pending.push_back(current->i_lower);
        }
    }
    return written;
}

void colortree::get_unique_colors(color* p_colorBuffer, int* p_colorCounts) const
{
    if (i_root != nullptr)
        get_node_colors(i_root, p_colorBuffer, p_colorCounts);
}

void colortree::delete_node(node* p_node)
{
    std::vector<node*> pending;
    pending.push_back(p_node);
    while (!pending.empty()) {
        node* current = pending.back();
        pending.pop_back();
        if (current->i_isLeaf) {
            i_numUniqueColors -= current->i_numColors;
            delete[] current->i_colors;
            delete[] current->i_colorCounts;
        } else {
            pending.push_back(current->i_upper);
            pending.push_back(current->i_lower);
        }
        delete current;
    }
}

void colortree::clear()
{
    if (i_root != nullptr)
        delete_node(i_root);
    i_root = nullptr;
    i_numUniqueColors = 0;
}

}  // namespace vendrix
