// Packed subdivision entries: conversion, box statistics and the in-place split.
#include "subdivisionentries.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sidethread.h"

namespace vendrix {

namespace {

constexpr std::uint32_t FIXED_MARK = 0x80000000u;
constexpr int TWO_THREADS_FROM = 1 << 16;

// Four lanes at once; the fourth lane of an entry is its weight word.
typedef float floats4 __attribute__((vector_size(16)));
typedef std::uint32_t words4 __attribute__((vector_size(16)));

// The corners, weight and mark of p_count > 0 entries into p_box, as colornode gathers them.
void gather_box(const subdivisionentry* p_entries, int p_count, subdivisionbox& p_box)
{
    floats4 low;
    std::memcpy(&low, &p_entries[0], sizeof low);
    floats4 high = low;
    words4 weights = {0, 0, 0, 0};
    words4 marks = {0, 0, 0, 0};
    const words4 weightBits = {~FIXED_MARK, ~FIXED_MARK, ~FIXED_MARK, ~FIXED_MARK};
    for (int k = 0; k < p_count; ++k) {
        floats4 point;
        std::memcpy(&point, &p_entries[k], sizeof point);
        low = point < low ? point : low;
        high = point > high ? point : high;
        words4 word;
        std::memcpy(&word, &p_entries[k], sizeof word);
        weights += word & weightBits;
        marks |= word;
    }
    for (int axis = 0; axis < 3; ++axis) {
        p_box.i_min[axis] = low[axis];
        p_box.i_max[axis] = high[axis];
    }
    p_box.i_weight = static_cast<int>(weights[3]);
    p_box.i_hasFixedColor = (marks[3] & FIXED_MARK) != 0;
    if (p_box.i_min[0] == p_box.i_max[0] && p_box.i_min[1] == p_box.i_max[1] && p_box.i_min[2] == p_box.i_max[2]) {
        // All entries at one point: the box stands for that point alone.
        p_box.i_count = 1;
        p_box.i_weight = 1;
    }
}

subdivisionbox box_of(const subdivisionentry* p_entries, int p_first, int p_count)
{
    subdivisionbox box;
    box.i_first = p_first;
    box.i_count = p_count;
    if (p_count > 0)
        gather_box(p_entries + p_first, p_count, box);
    return box;
}

// Rearranges p_count entries as the two-index partition around p_splitValue does: the k-th upper
// entry from the left trades places with the k-th lower entry from the right for as long as the
// first lies before the second. The positions of each kind are gathered a block at a time
// without a branch on the entries. A position read after a trade is harmless: an entry that became
// upper lies beyond every lower one still to come from the right, and the other way round.
template <int AXIS>
void partition(subdivisionentry* p_entries, int p_count, float p_splitValue)
{
    constexpr int BLOCK = 256;
    int uppers[BLOCK];
    int lowers[BLOCK];
    int numUppers = 0;
    int nextUpper = 0;
    int numLowers = 0;
    int nextLower = 0;
    int left = 0;
    int right = p_count - 1;
    for (;;) {
        if (nextUpper == numUppers) {
            if (left >= p_count)
                return;
            const int end = left + BLOCK < p_count ? left + BLOCK : p_count;
            numUppers = 0;
            nextUpper = 0;
            for (int k = left; k < end; ++k) {
                uppers[numUppers] = k;
                numUppers += !(p_entries[k].i_coords[AXIS] < p_splitValue);
            }
            left = end;
            continue;
        }
        if (nextLower == numLowers) {
            if (right < 0)
                return;
            const int end = right - BLOCK > -1 ? right - BLOCK : -1;
            numLowers = 0;
            nextLower = 0;
            for (int k = right; k > end; --k) {
                lowers[numLowers] = k;
                numLowers += p_entries[k].i_coords[AXIS] < p_splitValue;
            }
            right = end;
            continue;
        }
        const int pairs = std::min(numUppers - nextUpper, numLowers - nextLower);
        for (int k = 0; k < pairs; ++k) {
            const int upper = uppers[nextUpper];
            const int lower = lowers[nextLower];
            if (upper > lower)
                return;
            std::swap(p_entries[upper], p_entries[lower]);
            ++nextUpper;
            ++nextLower;
        }
    }
}

}  // namespace

colorsubdivisioncolor subdivisionbox::mid_color() const
{
    return colorsubdivisioncolor((i_min[0] + i_max[0]) / 2.0f, (i_min[1] + i_max[1]) / 2.0f,
                                 (i_min[2] + i_max[2]) / 2.0f, false);
}

subdivisionentries::subdivisionentries(const color* p_sourceColors, const int* p_colorCounts, int p_sourceColorCount,
                                       const color* p_fixedColors, int p_fixedColorCount)
    : i_entries(static_cast<std::size_t>(p_sourceColorCount) + static_cast<std::size_t>(p_fixedColorCount))
{
    // Each coordinate is (a * r + b * g) + c * b, every product rounded on its own, exactly as
    // colorsubdivisioncolor::from_rgb forms it; the nine products of each channel value come
    // from a table.
    static const float COEFFICIENTS[3][3] = {
        {0.412424f, 0.212656f, 0.0193324f}, {0.357579f, 0.715158f, 0.119193f}, {0.180464f, 0.0721856f, 0.950444f}};
    float terms[3][3][256];
    for (int value = 0; value < 256; ++value) {
        const float channel = float(value) / 255.0f + 0.0001f;
        for (int axis = 0; axis < 3; ++axis)
            for (int source = 0; source < 3; ++source)
                terms[axis][source][value] = COEFFICIENTS[axis][source] * channel;
    }
    auto convert = [&terms](const color& p_color, std::uint32_t p_word) {
        subdivisionentry entry;
        for (int axis = 0; axis < 3; ++axis)
            entry.i_coords[axis] =
                (terms[axis][0][p_color.i_red] + terms[axis][1][p_color.i_green]) + terms[axis][2][p_color.i_blue];
        entry.i_weightAndFixed = p_word;
        return entry;
    };
    auto convert_range = [&](int p_first, int p_end) {
        for (int k = p_first; k < p_end; ++k)
            i_entries[static_cast<std::size_t>(k)] =
                convert(p_sourceColors[k], static_cast<std::uint32_t>(p_colorCounts[k]));
    };
    // Many colors are converted in two halves side by side.
    if (p_sourceColorCount >= TWO_THREADS_FROM)
        run_in_two_halves(p_sourceColorCount, convert_range);
    else
        convert_range(0, p_sourceColorCount);
    for (int k = 0; k < p_fixedColorCount; ++k)
        i_entries[static_cast<std::size_t>(p_sourceColorCount + k)] = convert(p_fixedColors[k], 1u | FIXED_MARK);
}

subdivisionbox subdivisionentries::root() const
{
    return box_of(i_entries.get(), 0, size());
}

void subdivisionentries::split(const subdivisionbox& p_box, subdivisionbox& p_lower, subdivisionbox& p_upper)
{
    float extent[3];
    for (int axis = 0; axis < 3; ++axis)
        extent[axis] = p_box.i_max[axis] - p_box.i_min[axis];
    int axis = 1;
    if (extent[0] > extent[1] && extent[0] >= extent[2])
        axis = 0;
    else if (extent[2] > extent[0] && extent[2] > extent[1])
        axis = 2;
    const float splitValue = p_box.i_min[axis] + extent[axis] / 2.0f;
    subdivisionentry* const entries = i_entries.get() + p_box.i_first;
    const int count = p_box.i_count;
    if (axis == 0)
        partition<0>(entries, count, splitValue);
    else if (axis == 1)
        partition<1>(entries, count, splitValue);
    else
        partition<2>(entries, count, splitValue);
    int numLower = 0;
    while (numLower < count && entries[numLower].i_coords[axis] < splitValue)
        ++numLower;
    // The two-index partition ends where its indices meet and counts that entry as upper, so a
    // box with every entry below the split value gives up its last entry.
    if (numLower == count && count > 0)
        numLower = count - 1;
    p_lower = box_of(i_entries.get(), p_box.i_first, numLower);
    p_upper = box_of(i_entries.get(), p_box.i_first + numLower, count - numLower);
}

}  // namespace vendrix
