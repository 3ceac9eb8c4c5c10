// Counts the distinct colors of an image.
#include "colortree.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "bigpages.h"
#include "sidethread.h"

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

// Finds each channel's range over the colors and splits the widest at its midpoint, rounded down.
// For example, red 10..25 gives 10 + 15 / 2 = 17, so reds below 17 go lower. When the 256 colors
// are distinct, some channel spans at least 6, because six values per channel give only 216
// colors. The split value therefore lies above the minimum and no higher than the maximum, so
// neither side of a split comes out empty.
void colortree::choose_split(const color* p_colors, int p_count, int& p_channel, int& p_splitValue)
{
    int minimum[3] = {255, 255, 255};
    int maximum[3] = {0, 0, 0};
    for (int k = 0; k < p_count; ++k) {
        for (int channel = 0; channel < 3; ++channel) {
            const int value = p_colors[k][channel];
            if (value < minimum[channel])
                minimum[channel] = value;
            if (value > maximum[channel])
                maximum[channel] = value;
        }
    }
    const int extentRed = maximum[0] - minimum[0];
    const int extentGreen = maximum[1] - minimum[1];
    const int extentBlue = maximum[2] - minimum[2];
    // Ties: red over blue, green over red, green over blue, green when all are equal.
    p_channel = 1;
    if (extentRed > extentGreen && extentRed >= extentBlue)
        p_channel = 0;
    else if (extentBlue > extentRed && extentBlue > extentGreen)
        p_channel = 2;
    p_splitValue = minimum[p_channel] + (maximum[p_channel] - minimum[p_channel]) / 2;
}

// The node stays at the same address and becomes inner, so its parent's pointer and insert's
// current pointer stay valid. Each side receives at most the 256 colors the leaf held, so neither
// new leaf can overflow.
void colortree::split_node(node* p_node)
{
    int channel;
    int splitValue;
    choose_split(p_node->i_colors, p_node->i_numColors, channel, splitValue);

    node* lower = new_leaf();
    node* upper = new_leaf();
    for (int k = 0; k < p_node->i_numColors; ++k) {
        node* side = p_node->i_colors[k][channel] < splitValue ? lower : upper;
        side->i_colors[side->i_numColors] = p_node->i_colors[k];
        side->i_colorCounts[side->i_numColors] = p_node->i_colorCounts[k];
        ++side->i_numColors;
    }

    // The arrays belong to the leaf alone; an inner node holds none, which delete_node relies on.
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

// Precondition: the leaf has room. Every color stored in a leaf counts once towards
// i_numUniqueColors.
void colortree::append_to_leaf(node* p_leaf, const color& p_color)
{
    p_leaf->i_colors[p_leaf->i_numColors] = p_color;
    p_leaf->i_colorCounts[p_leaf->i_numColors] = 1;
    ++p_leaf->i_numColors;
    ++i_numUniqueColors;
}

void colortree::add(const color& p_color)
{
    insert(p_color, true);
}

void colortree::add_new(const color& p_color)
{
    insert(p_color, false);
}

// Creates the root lazily, then walks inner nodes by comparing one channel. At a full leaf it
// splits and loops again from the same node, which is now inner, so a color arriving at a full
// bucket lands in one of the new halves.
void colortree::insert(const color& p_color, bool p_mayBeHeld)
{
    if (i_root == nullptr)
        i_root = new_leaf();
    node* current = i_root;
    for (;;) {
        if (!current->i_isLeaf) {
            current = p_color[current->i_channel] < current->i_splitValue ? current->i_lower : current->i_upper;
            continue;
        }
        if (p_mayBeHeld && increment_color_in_node(current, p_color))
            return;
        if (current->i_numColors < LEAF_CAPACITY) {
            append_to_leaf(current, p_color);
            return;
        }
        // Full: split, then continue the descent from the same node, now inner.
        split_node(current);
    }
}

// With an existing tree, the colors must go through the ordinary descent one by one. An empty tree
// is built top-down from a copy, which leaves the caller's array unchanged, plus a scratch buffer
// of the same size.
void colortree::add_new_colors(const color* p_colors, int p_count)
{
    if (p_count <= 0)
        return;
    if (i_root != nullptr) {
        for (int k = 0; k < p_count; ++k)
            add_new(p_colors[k]);
        return;
    }
    std::vector<color> sequence(p_colors, p_colors + p_count);
    std::vector<color> scratch(static_cast<std::size_t>(p_count));
    i_root = new_leaf();
    build_node(i_root, sequence.data(), p_count, scratch.data());
}

void colortree::build_node(node* p_node, color* p_colors, int p_count, color* p_scratch)
{
    // A leaf appended in order is exactly what repeated add_new would leave when no more than 256
    // colors ever reach it.
    if (p_count <= LEAF_CAPACITY) {
        // Fits: the leaf holds the colors in their order.
        for (int k = 0; k < p_count; ++k)
            append_to_leaf(p_node, p_colors[k]);
        return;
    }
    int channel;
    int splitValue;
    // The split is chosen from the first 256 colors only, matching the moment insert would split
    // the full leaf.
    const int numLower = split_in_order(p_colors, p_count, p_scratch, channel, splitValue);
    const int numUpper = p_count - numLower;

    delete[] p_node->i_colors;
    delete[] p_node->i_colorCounts;
    p_node->i_colors = nullptr;
    p_node->i_colorCounts = nullptr;
    p_node->i_isLeaf = false;
    p_node->i_channel = channel;
    p_node->i_splitValue = splitValue;
    p_node->i_lower = new_leaf();
    p_node->i_upper = new_leaf();
    build_node(p_node->i_lower, p_colors, numLower, p_scratch);
    build_node(p_node->i_upper, p_colors + numLower, numUpper, p_scratch);
}

// This is a stable branchless partition. Each color is written both at the next lower slot and the
// next scratch slot, and only its side's counter advances. Since numLower never exceeds k, the
// in-place write never overwrites an unread color. For sides L, U, L: colors[0] and scratch[0] are
// written, then colors[1] is overwritten by the third color, leaving L L in front and U in
// scratch.
int colortree::split_in_order(color* p_colors, int p_count, color* p_scratch, int& p_channel, int& p_splitValue)
{
    // The leaf fills with the first 256 colors and splits when the next one arrives; from then on
    // each side receives, in order, exactly the colors of the sequence that fall on that side.
    choose_split(p_colors, LEAF_CAPACITY, p_channel, p_splitValue);
    const int channel = p_channel;
    const int splitValue = p_splitValue;
    int numLower = 0;
    int numUpper = 0;
    // The channel's byte read straight from the packed 3-byte colors.
    const std::uint8_t* const channelBytes = reinterpret_cast<const std::uint8_t*>(p_colors) + channel;
    // Without branches: the side of a color is as good as random.
    for (int k = 0; k < p_count; ++k) {
        const color value = p_colors[k];
        // Reads the channel at byte 3k, relying on the channel offsets asserted further down.
        const int lower = channelBytes[3 * k] < splitValue ? 1 : 0;
        p_colors[numLower] = value;
        p_scratch[numUpper] = value;
        numLower += lower;
        numUpper += 1 - lower;
    }
    // Appends the upper colors, in their order, right after the lower ones.
    std::memcpy(static_cast<void*>(p_colors + numLower), p_scratch, sizeof(color) * static_cast<std::size_t>(numUpper));
    return numLower;
}

void colortree::arrange_in_read_out_order(color* p_colors, int p_count)
{
    if (p_count <= 0)
        return;
    // A range of colors is one subtree, arranged on its own with the matching part of the scratch
    // buffer. Two threads take ranges from a shared list: a large one is split once and its two
    // halves go back on the list, a small one is arranged whole.
    struct range {
        int i_first;
        int i_count;
    };
    constexpr int SHARED_FROM = 1 << 16;
    // For 2^24 colors this gives 2^24 / 16 = 1048576, so about 16 large ranges are split before
    // threads fall back to whole subtrees.
    const int splitAbove = std::max(SHARED_FROM, p_count / 16);
    bigarray<color> scratch(static_cast<std::size_t>(p_count));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<range> ranges;
    // Never more ranges at once than splits made plus one: no allocation while the threads work.
    ranges.reserve(static_cast<std::size_t>(2 * (p_count / splitAbove) + 4));
    ranges.push_back({0, p_count});
    int busy = 0;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // A thread stops only when the list is empty and no thread is busy, since a busy
            // thread may still push halves.
            changed.wait(lock, [&] { return !ranges.empty() || busy == 0; });
            if (ranges.empty())
                return;
            const range part = ranges.back();
            ranges.pop_back();
            // Marked busy before unlocking, so the other thread keeps waiting instead of quitting
            // while halves may still come.
            ++busy;
            lock.unlock();
            // Ranges on the list never overlap, so the colors and their scratch part are used
            // without the lock.
            color* const colors = p_colors + part.i_first;
            color* const partScratch = scratch.get() + part.i_first;
            range halves[2] = {{0, 0}, {0, 0}};
            if (part.i_count > splitAbove) {
                int channel;
                int splitValue;
                const int numLower = split_in_order(colors, part.i_count, partScratch, channel, splitValue);
                halves[0] = {part.i_first, numLower};
                halves[1] = {part.i_first + numLower, part.i_count - numLower};
            } else {
                arrange_subtree(colors, part.i_count, partScratch);
            }
            lock.lock();
            for (const range& half : halves) {
                if (half.i_count > 0)
                    ranges.push_back(half);
            }
            --busy;
            changed.notify_all();
        }
    };
    // Up to 65536 colors there is no second thread, and the single range is arranged whole by this
    // thread.
    if (p_count > SHARED_FROM) {
        sidethread second(work);
        work();
        second.join();
    } else {
        work();
    }
}

void colortree::arrange_subtree(color* p_colors, int p_count, color* p_scratch)
{
    // Recursion handles the lower part and the loop handles the upper part in place. A part of 256
    // or fewer keeps its order, just as a leaf does.
    while (p_count > LEAF_CAPACITY) {
        int channel;
        int splitValue;
        const int numLower = split_in_order(p_colors, p_count, p_scratch, channel, splitValue);
        arrange_subtree(p_colors, numLower, p_scratch);
        p_colors += numLower;
        p_count -= numLower;
    }
}

static_assert(offsetof(color, i_red) == 0 && offsetof(color, i_green) == 1 && offsetof(color, i_blue) == 2);

// The upper child is pushed before the lower one, so the lower child pops first. Returns the
// number of colors written; the buffers must have room for all of them.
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

// Walks with an explicit stack and subtracts each leaf's colors from the count before freeing its
// arrays. Every node, inner or leaf, is deleted once.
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
    // With an empty root there is nothing to free. The count is reset to zero afterwards anyway.
    if (i_root != nullptr)
        delete_node(i_root);
    i_root = nullptr;
    i_numUniqueColors = 0;
}

}  // namespace vendrix
