#pragma once
// Chooses new palette colors by repeatedly splitting the heaviest box of a linear transform of RGB,
// with the fixed palette colors boxed alongside as anchors that never yield a new color.
#include "color.h"
#include "progressmonitor.h"

namespace vendrix {

// A point of the working color space, all arithmetic in single precision.
class colorsubdivisioncolor {
public:
    colorsubdivisioncolor() = default;
    colorsubdivisioncolor(float p_x, float p_y, float p_z, bool p_isFixed)
        : i_x(p_x), i_y(p_y), i_z(p_z), i_isFixed(p_isFixed)
    {
    }

    colorsubdivisioncolor& operator-=(const colorsubdivisioncolor& p_rhs);
    // Coordinates only; i_isFixed is ignored.
    bool operator==(const colorsubdivisioncolor& p_rhs) const
    {
        return i_x == p_rhs.i_x && i_y == p_rhs.i_y && i_z == p_rhs.i_z;
    }
    float& operator[](int p_index) { return p_index == 0 ? i_x : p_index == 1 ? i_y : i_z; }
    const float& operator[](int p_index) const { return p_index == 0 ? i_x : p_index == 1 ? i_y : i_z; }
    float dist_sq(const colorsubdivisioncolor& p_color2) const;
    double dist(const colorsubdivisioncolor& p_color2) const;

    // Sets the coordinates from an 8-bit color; i_isFixed stays as it was.
    void from_rgb(const color& p_rgbColor);
    // Back to 8 bits: clamped to 0..1, scaled by 255 and truncated. Exact inverse of from_rgb.
    color to_rgb() const;

    float i_x = 0.0f;
    float i_y = 0.0f;
    float i_z = 0.0f;
    bool i_isFixed = false;
};

// Coordinates subtracted; the result keeps the left operand's i_isFixed.
colorsubdivisioncolor operator-(const colorsubdivisioncolor& p_lhs, const colorsubdivisioncolor& p_rhs);

class colorsubdivision {
public:
    // One box: a contiguous run of the shared entry and count arrays.
    struct colornode {
        colornode() = default;
        ~colornode();
        colornode(const colornode&) = delete;
        colornode& operator=(const colornode&) = delete;

        // Corners, weight and fixed-color mark from the entries; a single-point box keeps one
        // entry and weighs 1.
        void fill_out_min_and_max_colors();
        // Partitions the run at the middle of the widest axis into i_child1 and i_child2.
        void subdivide();
        colorsubdivisioncolor mid_color() const;
        void delete_children();

        colorsubdivisioncolor i_minColor;
        colorsubdivisioncolor i_maxColor;
        int i_numColors = 0;
        colorsubdivisioncolor* i_colors = nullptr;
        int* i_colorCounts = nullptr;
        int i_weight = 0;
        bool i_hasFixedColor = false;
        colornode* i_child1 = nullptr;
        colornode* i_child2 = nullptr;
    };

    // Orders a priority queue of boxes heaviest first.
    struct colornode_compare_colors_less {
        bool operator()(const colornode* p_a, const colornode* p_b) const { return p_a->i_weight < p_b->i_weight; }
    };

    // Writes p_finalColorCount new colors for p_sourceColors (with their pixel counts), working
    // around p_fixedColors. p_progressMonitor may be null.
    static void subdivide(const color* p_sourceColors, const int* p_colorCounts, int p_sourceColorCount,
                          color* p_finalColors, int p_finalColorCount, const color* p_fixedColors,
                          int p_fixedColorCount, progressmonitor* p_progressMonitor);
};

}  // namespace vendrix
