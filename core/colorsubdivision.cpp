// Chooses new palette colors by splitting boxes of colors.
#include "colorsubdivision.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "splitahead.h"
#include "subdivisionentries.h"

namespace vendrix {

// Every step below is a separate single-precision operation; the library is built without
// floating-point contraction so no fused multiply-add changes a result on any machine.

colorsubdivisioncolor& colorsubdivisioncolor::operator-=(const colorsubdivisioncolor& p_rhs)
{
    i_x -= p_rhs.i_x;
    i_y -= p_rhs.i_y;
    i_z -= p_rhs.i_z;
    return *this;
}

colorsubdivisioncolor operator-(const colorsubdivisioncolor& p_lhs, const colorsubdivisioncolor& p_rhs)
{
    colorsubdivisioncolor result(p_lhs);
    result -= p_rhs;
    return result;
}

float colorsubdivisioncolor::dist_sq(const colorsubdivisioncolor& p_color2) const
{
    if (*this == p_color2)
        return 0.0f;
    const float dx = p_color2.i_x - i_x;
    const float dy = p_color2.i_y - i_y;
    const float dz = p_color2.i_z - i_z;
    return dx * dx + dy * dy + dz * dz;
}

double colorsubdivisioncolor::dist(const colorsubdivisioncolor& p_color2) const
{
    const float distanceSquared = dist_sq(p_color2);
    if (distanceSquared == 0.0f)
        return 0.0;
    return std::sqrt(double(distanceSquared));
}

void colorsubdivisioncolor::from_rgb(const color& p_rgbColor)
{
    const float r = float(p_rgbColor.i_red) / 255.0f + 0.0001f;
    const float g = float(p_rgbColor.i_green) / 255.0f + 0.0001f;
    const float b = float(p_rgbColor.i_blue) / 255.0f + 0.0001f;
    i_x = (0.412424f * r + 0.212656f * g) + 0.0193324f * b;
    i_y = (0.357579f * r + 0.715158f * g) + 0.119193f * b;
    i_z = (0.180464f * r + 0.0721856f * g) + 0.950444f * b;
}

namespace {

std::uint8_t to_channel(float p_value)
{
    if (p_value > 1.0f)
        p_value = 1.0f;
    if (p_value < 0.0f)
        p_value = 0.0f;
    return static_cast<std::uint8_t>(static_cast<unsigned>(p_value * 255.0f) & 0xFFu);
}

}  // namespace

color colorsubdivisioncolor::to_rgb() const
{
    const float r = (3.24071f * i_x + -0.969258f * i_y) + 0.0556352f * i_z;
    const float g = (-1.53726f * i_x + 1.87599f * i_y) + -0.203996f * i_z;
    const float b = (-0.498571f * i_x + 0.0415557f * i_y) + 1.05707f * i_z;
    return color(to_channel(r), to_channel(g), to_channel(b));
}

colorsubdivision::colornode::~colornode()
{
    delete_children();
}

namespace {

// Corners, weight and fixed-color mark of a box, gathered one entry at a time in any order.
struct boxstats {
    float i_minX = 0.0f, i_minY = 0.0f, i_minZ = 0.0f;
    float i_maxX = 0.0f, i_maxY = 0.0f, i_maxZ = 0.0f;
    int i_weight = 0;
    bool i_hasFixed = false;
    bool i_empty = true;

    void add(const colorsubdivisioncolor& p_entry, int p_count)
    {
        if (i_empty) {
            i_minX = i_maxX = p_entry.i_x;
            i_minY = i_maxY = p_entry.i_y;
            i_minZ = i_maxZ = p_entry.i_z;
            i_empty = false;
        }
        i_minX = p_entry.i_x < i_minX ? p_entry.i_x : i_minX;
        i_maxX = p_entry.i_x > i_maxX ? p_entry.i_x : i_maxX;
        i_minY = p_entry.i_y < i_minY ? p_entry.i_y : i_minY;
        i_maxY = p_entry.i_y > i_maxY ? p_entry.i_y : i_maxY;
        i_minZ = p_entry.i_z < i_minZ ? p_entry.i_z : i_minZ;
        i_maxZ = p_entry.i_z > i_maxZ ? p_entry.i_z : i_maxZ;
        i_hasFixed |= p_entry.i_isFixed;
        i_weight += p_count;
    }
};

}  // namespace

// Puts p_stats (of all the box's entries) into the box.
static void apply_stats(colorsubdivision::colornode& p_box, const boxstats& p_stats)
{
    if (p_stats.i_empty)
        return;
    p_box.i_minColor =
        colorsubdivisioncolor(p_stats.i_minX, p_stats.i_minY, p_stats.i_minZ, p_box.i_minColor.i_isFixed);
    p_box.i_maxColor =
        colorsubdivisioncolor(p_stats.i_maxX, p_stats.i_maxY, p_stats.i_maxZ, p_box.i_maxColor.i_isFixed);
    p_box.i_weight = p_stats.i_weight;
    if (p_stats.i_hasFixed)
        p_box.i_hasFixedColor = true;
    if (p_box.i_minColor == p_box.i_maxColor) {
        // All entries at one point: the box stands for that point alone.
        p_box.i_numColors = 1;
        p_box.i_weight = 1;
    }
}

void colorsubdivision::colornode::fill_out_min_and_max_colors()
{
    boxstats stats;
    for (int k = 0; k < i_numColors; ++k)
        stats.add(i_colors[k], i_colorCounts[k]);
    apply_stats(*this, stats);
}

namespace {

// Partitions entries [0, p_count) around p_splitValue on the coordinate p_member with two indices
// from both ends; returns the number of entries in the lower part. Each entry is looked at once on
// the way, which is when it is added to the statistics of its part.
int partition(colorsubdivisioncolor* p_colors, int* p_counts, int p_count, float colorsubdivisioncolor::*p_member,
              float p_splitValue, boxstats& p_lower, boxstats& p_upper)
{
    int i = 0;
    int j = p_count - 1;
    while (i < j) {
        if (p_colors[i].*p_member < p_splitValue) {
            p_lower.add(p_colors[i], p_counts[i]);
            ++i;
        } else if (p_colors[j].*p_member >= p_splitValue) {
            p_upper.add(p_colors[j], p_counts[j]);
            --j;
        } else {
            std::swap(p_colors[i], p_colors[j]);
            std::swap(p_counts[i], p_counts[j]);
        }
    }
    // Where the indices meet is the first entry of the upper part, whichever side it lies on.
    if (p_count > 0)
        p_upper.add(p_colors[i], p_counts[i]);
    return i;
}

}  // namespace

void colorsubdivision::colornode::subdivide()
{
    const colorsubdivisioncolor extent = i_maxColor - i_minColor;
    int axis = 1;
    if (extent.i_x > extent.i_y && extent.i_x >= extent.i_z)
        axis = 0;
    else if (extent.i_z > extent.i_x && extent.i_z > extent.i_y)
        axis = 2;
    // Held in a float so the comparisons see exactly the single-precision value.
    const float splitValue = i_minColor[axis] + extent[axis] / 2.0f;
    float colorsubdivisioncolor::*const member = axis == 0   ? &colorsubdivisioncolor::i_x
                                                 : axis == 1 ? &colorsubdivisioncolor::i_y
                                                             : &colorsubdivisioncolor::i_z;
    boxstats lower;
    boxstats upper;
    const int numLower = partition(i_colors, i_colorCounts, i_numColors, member, splitValue, lower, upper);

    i_child1 = new colornode;
    i_child1->i_colors = i_colors;
    i_child1->i_colorCounts = i_colorCounts;
    i_child1->i_numColors = numLower;
    apply_stats(*i_child1, lower);

    i_child2 = new colornode;
    i_child2->i_colors = i_colors + numLower;
    i_child2->i_colorCounts = i_colorCounts + numLower;
    i_child2->i_numColors = i_numColors - numLower;
    apply_stats(*i_child2, upper);
}

colorsubdivisioncolor colorsubdivision::colornode::mid_color() const
{
    return colorsubdivisioncolor((i_minColor.i_x + i_maxColor.i_x) / 2.0f, (i_minColor.i_y + i_maxColor.i_y) / 2.0f,
                                 (i_minColor.i_z + i_maxColor.i_z) / 2.0f, false);
}

void colorsubdivision::colornode::delete_children()
{
    delete i_child1;
    delete i_child2;
    i_child1 = nullptr;
    i_child2 = nullptr;
}

void colorsubdivision::subdivide(const color* p_sourceColors, const int* p_colorCounts, int p_sourceColorCount,
                                 color* p_finalColors, int p_finalColorCount, const color* p_fixedColors,
                                 int p_fixedColorCount, progressmonitor* p_progressMonitor)
{
    // The boxes are colornode's, kept in packed form and split ahead on a second thread: the
    // same splits in the same order, faster.
    subdivisionentries entries(p_sourceColors, p_colorCounts, p_sourceColorCount, p_fixedColors, p_fixedColorCount);
    splitahead splitter(entries, std::max(p_finalColorCount, 0) + p_fixedColorCount);

    // Heaviest first, ties as the standard priority queue leaves them.
    struct queued {
        subdivisionbox i_box;
        int i_id;
    };
    auto lighter = [](const queued& p_a, const queued& p_b) { return p_a.i_box.i_weight < p_b.i_box.i_weight; };
    std::priority_queue<queued, std::vector<queued>, decltype(lighter)> queue(lighter);
    queue.push({splitter.root(), 0});
    // Boxes in the queue that hold no fixed color.
    int numFreeBoxes = splitter.root().i_hasFixedColor ? 0 : 1;

    do {
        const queued heaviest = queue.top();
        queue.pop();
        const splitahead::children children = splitter.split(heaviest.i_id);
        if (!heaviest.i_box.i_hasFixedColor)
            --numFreeBoxes;
        if (!children.i_lower.i_hasFixedColor)
            ++numFreeBoxes;
        if (!children.i_upper.i_hasFixedColor)
            ++numFreeBoxes;
        queue.push({children.i_lower, children.i_lowerId});
        queue.push({children.i_upper, children.i_upperId});
        if (p_progressMonitor != nullptr) {
            p_progressMonitor->set_progress(numFreeBoxes, p_finalColorCount);
            if (p_progressMonitor->cancel())
                break;
        }
    } while (numFreeBoxes < p_finalColorCount);

    for (int k = 0; k < p_finalColorCount; ++k) {
        while (!queue.empty() && queue.top().i_box.i_hasFixedColor)
            queue.pop();
        if (queue.empty())
            break;
        p_finalColors[k] = queue.top().i_box.mid_color().to_rgb();
        queue.pop();
    }

    if (p_progressMonitor != nullptr && !p_progressMonitor->cancel())
        p_progressMonitor->add_message("Color subdivision complete.\n");
}

}  // namespace vendrix
