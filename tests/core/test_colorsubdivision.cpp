// Tests of the color subdivision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "colorsubdivision.h"
#include "recording_monitor.h"

using vendrix::color;
using vendrix::colorsubdivision;
using vendrix::colorsubdivisioncolor;
using vendrix_test::recording_monitor;
using node = colorsubdivision::colornode;

// Runs all 2^24 colors (16,777,216 cases) through from_rgb and back through to_rgb. Every mismatch
// is counted, but only the first four are reported one by one, so a broken conversion cannot flood
// the log.
TEST(colorsubdivisioncolor, round_trips_every_8_bit_color)
{
    int failures = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const color c(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
                colorsubdivisioncolor point;
                point.from_rgb(c);
                if (!(point.to_rgb() == c) && ++failures < 5)
                    ADD_FAILURE() << r << "," << g << "," << b;
            }
    EXPECT_EQ(failures, 0);
}

// Bit patterns of a few conversions: they pin float-only arithmetic, the order of the sums and
// the matrix orientation, which must not differ between machines.
TEST(colorsubdivisioncolor, from_rgb_gives_exact_single_precision_values)
{
    // Copies the float's storage into an integer, so that EXPECT_EQ compares exact bit patterns
    // and not values within a tolerance.
    auto bits = [](float p_value) {
        std::uint32_t out;
        std::memcpy(&out, &p_value, sizeof out);
        return out;
    };
    // Starts from a point marked fixed, so the test can see that from_rgb leaves the mark as it
    // was.
    colorsubdivisioncolor point(0, 0, 0, true);
    point.from_rgb(color(255, 0, 0));
    EXPECT_TRUE(point.i_isFixed);  // only the coordinates change
    // The expected values scale each channel to 0..1 and add 0.0001f: full red gives 1.0001f, and
    // a zero channel gives 0.0001f.
    const float r = 255 / 255.0f + 0.0001f;
    const float small = 0 / 255.0f + 0.0001f;
    // The parentheses fix the summation order (red plus green first, then blue), which from_rgb
    // has to match bit for bit.
    EXPECT_EQ(bits(point.i_x), bits((0.412424f * r + 0.212656f * small) + 0.0193324f * small));
    EXPECT_EQ(bits(point.i_y), bits((0.357579f * r + 0.715158f * small) + 0.119193f * small));
    EXPECT_EQ(bits(point.i_z), bits((0.180464f * r + 0.0721856f * small) + 0.950444f * small));
    // x weights red the most and blue the least (rows, not columns, of the familiar matrix).
    colorsubdivisioncolor blue;
    // For pure blue the expected x is about 0.0193324 × 1.0001 plus tiny terms, roughly 0.0194,
    // and z is about 0.9505. With the matrix transposed, x would take the 0.180464 weight and fail
    // the bound below.
    blue.from_rgb(color(0, 0, 255));
    EXPECT_LT(blue.i_x, 0.03f);
    EXPECT_GT(blue.i_z, 0.9f);
}

TEST(colorsubdivisioncolor, arithmetic_and_equality)
{
    const colorsubdivisioncolor a(1.0f, 2.0f, 3.0f, true);
    const colorsubdivisioncolor b(0.5f, 0.5f, 0.5f, false);
    // Subtraction works coordinate by coordinate and gives (0.5, 1.5, 2.5). The result is marked
    // fixed while the expected value is not, yet the equality passes, so equality compares
    // coordinates only.
    const colorsubdivisioncolor d = a - b;
    EXPECT_EQ(d, colorsubdivisioncolor(0.5f, 1.5f, 2.5f, false));
    EXPECT_TRUE(d.i_isFixed);  // the left operand's mark
    EXPECT_EQ(a.dist_sq(a), 0.0f);
    // Squared distance, with no square root taken: differences of 0.5, 1.5 and 2.5 give 0.25 +
    // 2.25 + 6.25 = 8.75, exact in float.
    EXPECT_EQ(a.dist_sq(b), 0.25f + 2.25f + 6.25f);
    // Index 0 reads x and index 2 reads z.
    EXPECT_EQ(d[0], 0.5f);
    EXPECT_EQ(d[2], 2.5f);
}

namespace {

// Builds boxes over hand-made entries.
struct box_fixture {
    // The fixture owns the entries and their counts; the box only points into these vectors, so
    // they must not be resized while the box is in use.
    std::vector<colorsubdivisioncolor> entries;
    std::vector<int> counts;
    node box;

    // The vectors are moved into the fixture before their data pointers are taken, so the box
    // points at storage that the fixture keeps alive.
    void fill(std::vector<colorsubdivisioncolor> p_entries, std::vector<int> p_counts)
    {
        entries = std::move(p_entries);
        counts = std::move(p_counts);
        box.i_colors = entries.data();
        box.i_colorCounts = counts.data();
        box.i_numColors = static_cast<int>(entries.size());
        // Computes the bounds, the weight and the fixed flag, and may also reduce i_numColors, as
        // the single-point test shows.
        box.fill_out_min_and_max_colors();
    }
};

}  // namespace

TEST(colornode, fill_out_weighs_pixels_and_marks_fixed_entries)
{
    box_fixture f;
    // Per coordinate, the minimum is (0.1, 0.1, 0.2) and the maximum is (0.3, 0.5, 0.9). The
    // weight is the sum of the counts, 5 + 1 + 7 = 13, and the one fixed entry sets the flag.
    f.fill({{0.1f, 0.5f, 0.2f, false}, {0.3f, 0.1f, 0.9f, true}, {0.2f, 0.2f, 0.2f, false}}, {5, 1, 7});
    EXPECT_EQ(f.box.i_minColor, colorsubdivisioncolor(0.1f, 0.1f, 0.2f, false));
    EXPECT_EQ(f.box.i_maxColor, colorsubdivisioncolor(0.3f, 0.5f, 0.9f, false));
    EXPECT_EQ(f.box.i_weight, 13);
    EXPECT_TRUE(f.box.i_hasFixedColor);
    EXPECT_EQ(f.box.i_numColors, 3);

    box_fixture empty;
    // An empty box weighs 0, holds nothing fixed and keeps a default maximum.
    empty.fill({}, {});
    EXPECT_EQ(empty.box.i_weight, 0);
    EXPECT_FALSE(empty.box.i_hasFixedColor);
    EXPECT_EQ(empty.box.i_maxColor, colorsubdivisioncolor());
}

TEST(colornode, a_single_point_box_weighs_one_and_splits_off_its_first_entry)
{
    box_fixture f;
    // Two entries at the same coordinates collapse to one, with weight 1 whatever the counts (50
    // and 1). The box is still flagged fixed because of the second entry.
    f.fill({{0.4f, 0.4f, 0.4f, false}, {0.4f, 0.4f, 0.4f, true}}, {50, 1});
    EXPECT_EQ(f.box.i_numColors, 1);
    EXPECT_EQ(f.box.i_weight, 1);
    EXPECT_TRUE(f.box.i_hasFixedColor);
    f.box.subdivide();
    // Splitting a single point leaves child 1 empty and puts the first entry of the array into
    // child 2.
    EXPECT_EQ(f.box.i_child1->i_numColors, 0);
    EXPECT_EQ(f.box.i_child1->i_weight, 0);
    EXPECT_EQ(f.box.i_child2->i_numColors, 1);
    EXPECT_EQ(f.box.i_child2->i_colors, f.entries.data());
    EXPECT_FALSE(f.box.i_child2->i_hasFixedColor);  // the source entry came first
    EXPECT_EQ(f.box.i_child2->i_weight, 1);
}

TEST(colornode, split_axis_follows_the_widest_extent_with_its_tie_rules)
{
    struct axis_case {
        float ex, ey, ez;
        int axis;
    };
    // The widest extent wins. On ties, green wins whenever it is among the widest; otherwise red
    // beats blue.
    const axis_case cases[] = {
        {0.2f, 0.2f, 0.1f, 1}, {0.2f, 0.1f, 0.2f, 0}, {0.1f, 0.2f, 0.2f, 1},
        {0.2f, 0.2f, 0.2f, 1}, {0.3f, 0.1f, 0.1f, 0}, {0.1f, 0.1f, 0.3f, 2},
    };
    for (const axis_case& test : cases) {
        // One point at the origin and one out along each axis: the split on axis a sends exactly
        // the point on a to child 2.
        box_fixture f;
        f.fill({{0, 0, 0, false}, {test.ex, 0, 0, false}, {0, test.ey, 0, false}, {0, 0, test.ez, false}},
               {1, 1, 1, 1});
        f.box.subdivide();
        // This is an assert, so the case stops before the entry read below when child 2 does not
        // hold exactly one point.
        ASSERT_EQ(f.box.i_child2->i_numColors, 1) << test.ex << " " << test.ey << " " << test.ez;
        const colorsubdivisioncolor& moved = f.box.i_child2->i_colors[0];
        EXPECT_GT(moved[test.axis], 0.0f) << test.ex << " " << test.ey << " " << test.ez;
    }
}

TEST(colornode, partition_keeps_counts_with_their_entries)
{
    // A seeded generator, so the input is the same on every run. x spans 0..1 while y and z span
    // only 0..0.5, which puts the split on x, as the split value below assumes.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    std::vector<colorsubdivisioncolor> entries;
    std::vector<int> counts;
    for (int k = 0; k < 500; ++k) {
        entries.emplace_back(coordinate(random), coordinate(random) * 0.5f, coordinate(random) * 0.5f, false);
        // Each count is distinct (k + 1), so a count identifies its entry, and sorted (x, count)
        // pairs show whether any count was separated from its point.
        counts.push_back(k + 1);
    }
    // Remember which count belongs to which point.
    std::vector<std::pair<float, int>> before;
    for (int k = 0; k < 500; ++k)
        before.emplace_back(entries[k].i_x, counts[k]);
    box_fixture f;
    f.fill(entries, counts);
    f.box.subdivide();
    // The split is the midpoint of the x extent. Child 1 must hold only points strictly below it,
    // and child 2 only points at or above it.
    const float split = f.box.i_minColor.i_x + (f.box.i_maxColor.i_x - f.box.i_minColor.i_x) / 2.0f;
    const node& low = *f.box.i_child1;
    const node& high = *f.box.i_child2;
    ASSERT_GT(low.i_numColors, 0);
    ASSERT_GT(high.i_numColors, 0);
    EXPECT_EQ(low.i_numColors + high.i_numColors, 500);
    // The children are adjacent slices of the same array, so the partition reorders entries and
    // counts in place.
    EXPECT_EQ(high.i_colors, low.i_colors + low.i_numColors);
    for (int k = 0; k < low.i_numColors; ++k)
        EXPECT_LT(low.i_colors[k].i_x, split);
    for (int k = 0; k < high.i_numColors; ++k)
        EXPECT_GE(high.i_colors[k].i_x, split);
    std::vector<std::pair<float, int>> after;
    for (int k = 0; k < 500; ++k)
        after.emplace_back(f.entries[k].i_x, f.counts[k]);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
    // The weight is kept across the split: the children's weights add up to the parent's.
    EXPECT_EQ(low.i_weight + high.i_weight, f.box.i_weight);
}

namespace {

struct subdivision_result {
    std::vector<color> colors;
    recording_monitor monitor;
};

// Pre-fills the output with color(1, 2, 3) so that slots the subdivision never writes can be told
// apart. A null monitor is passed when p_withMonitor is false.
void run(const std::vector<color>& p_source, const std::vector<int>& p_counts, const std::vector<color>& p_fixed,
         int p_finalCount, subdivision_result& p_result, bool p_withMonitor = true)
{
    p_result.colors.assign(p_finalCount, color(1, 2, 3));
    colorsubdivision::subdivide(p_source.data(), p_counts.data(), static_cast<int>(p_source.size()),
                                p_result.colors.data(), p_finalCount, p_fixed.data(), static_cast<int>(p_fixed.size()),
                                p_withMonitor ? &p_result.monitor : nullptr);
}

const std::string COMPLETE = "Color subdivision complete.\n";

}  // namespace

TEST(colorsubdivision, two_colors_two_entries_take_one_split)
{
    subdivision_result result;
    run({color(0, 0, 0), color(255, 255, 255)}, {10, 1}, {}, 2, result);
    // Both boxes weigh 1; the standard priority queue keeps child 1 (black), pushed first, on top.
    EXPECT_EQ(result.colors, (std::vector<color>{color(0, 0, 0), color(255, 255, 255)}));
    // Each progress entry pairs the number of free boxes with p_finalCount; a single split gives
    // (2, 2).
    EXPECT_EQ(result.monitor.i_progress, (std::vector<recording_monitor::progress>{{2, 2}}));
    EXPECT_EQ(result.monitor.i_messages, std::vector<std::string>{COMPLETE});
}

TEST(colorsubdivision, fewer_colors_than_entries_end_in_black_padding)
{
    subdivision_result result;
    const std::vector<color> source = {color(200, 10, 10), color(10, 200, 10), color(10, 10, 200)};
    // Three entries but five colors wanted: the splits go on to four, three outputs hold the
    // sources in some order, and the rest are filled with black.
    run(source, {3, 2, 1}, {}, 5, result);
    ASSERT_EQ(result.monitor.i_progress.size(), 4u);  // four splits
    std::vector<color> firstThree(result.colors.begin(), result.colors.begin() + 3);
    std::vector<color> sortedSource = source;
    std::sort(firstThree.begin(), firstThree.end());
    std::sort(sortedSource.begin(), sortedSource.end());
    EXPECT_EQ(firstThree, sortedSource);
    EXPECT_EQ(result.colors[3], color(0, 0, 0));
    EXPECT_EQ(result.colors[4], color(0, 0, 0));
}

TEST(colorsubdivision, a_box_holding_a_fixed_color_yields_nothing)
{
    subdivision_result result;
    // The box around the entry equal to the fixed color contributes no output, so the one final
    // color is the other entry.
    run({color(10, 20, 30), color(200, 0, 0)}, {5, 5}, {color(10, 20, 30)}, 1, result);
    EXPECT_EQ(result.colors, std::vector<color>{color(200, 0, 0)});

    // Source color on the fixed color, one entry: the single point splits off its source entry.
    subdivision_result alone;
    run({color(10, 20, 30)}, {1}, {color(10, 20, 30)}, 1, alone);
    EXPECT_EQ(alone.colors, std::vector<color>{color(10, 20, 30)});
}

TEST(colorsubdivision, zero_entries_still_split_once_and_report)
{
    subdivision_result result;
    // Even with no final colors asked for, one split happens and is reported as (2, 0), followed
    // by the completion message.
    run({color(1, 1, 1), color(9, 9, 9)}, {1, 1}, {}, 0, result);
    EXPECT_EQ(result.monitor.i_progress, (std::vector<recording_monitor::progress>{{2, 0}}));
    EXPECT_EQ(result.monitor.i_messages, std::vector<std::string>{COMPLETE});
}

TEST(colorsubdivision, cancel_at_the_first_poll_stops_after_one_split)
{
    std::vector<color> source;
    std::vector<int> counts;
    for (int k = 0; k < 100; ++k) {
        // One hundred distinct colors, with counts cycling 1, 2, 3.
        source.emplace_back(static_cast<std::uint8_t>(k * 2), static_cast<std::uint8_t>(255 - k), 7);
        counts.push_back(1 + k % 3);
    }
    subdivision_result result;
    // The monitor built with 1 asks to cancel at its first poll. The run then stops with one
    // progress report, no completion message and only two outputs written.
    result.monitor = recording_monitor(1);
    run(source, counts, {}, 20, result);
    EXPECT_EQ(result.monitor.i_progress.size(), 1u);
    EXPECT_TRUE(result.monitor.i_messages.empty());
    // Two boxes came out; the rest of the final colors keep what they held.
    EXPECT_NE(result.colors[0], color(1, 2, 3));
    EXPECT_NE(result.colors[1], color(1, 2, 3));
    for (int k = 2; k < 20; ++k)
        EXPECT_EQ(result.colors[k], color(1, 2, 3)) << k;
}

TEST(colorsubdivision, heaviest_box_is_split_first_and_progress_counts_free_boxes)
{
    // A heavy cluster of two dark colors and a light one: the first split separates dark from
    // light, then the heavy dark box splits again.
    subdivision_result result;
    run({color(0, 0, 0), color(0, 0, 40), color(250, 250, 250)}, {100, 100, 1}, {color(250, 250, 250)}, 2, result);
    // Root holds a fixed color: n starts at 0; split 1 gives {dark pair} free + {light} fixed: n=1;
    // split 2 splits the dark pair: n=2.
    EXPECT_EQ(result.monitor.i_progress, (std::vector<recording_monitor::progress>{{1, 2}, {2, 2}}));
    std::vector<color> sorted = result.colors;
    std::sort(sorted.begin(), sorted.end());
    // The fixed light box gives nothing, so both outputs come from the dark pair.
    EXPECT_EQ(sorted, (std::vector<color>{color(0, 0, 0), color(0, 0, 40)}));
}

TEST(colorsubdivision, no_monitor_runs_to_completion)
{
    subdivision_result result;
    // Without a monitor the run still finishes; the recording monitor sees no events because it
    // was never passed in.
    run({color(1, 2, 3), color(100, 0, 0), color(0, 100, 0)}, {1, 1, 1}, {}, 3, result, false);
    EXPECT_TRUE(result.monitor.i_events.empty());
    std::vector<color> sorted = result.colors;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<color>{color(100, 0, 0), color(0, 100, 0), color(1, 2, 3)}));
}

// Pins the whole result for a fixed pseudo-random input. Any change in float evaluation (fused
// multiply-add, a different sum order), in the partition or in the queue's tie order shows here.
TEST(colorsubdivision, result_for_a_fixed_random_input_is_stable)
{
    std::mt19937 random(2024);
    std::vector<color> source;
    std::vector<int> counts;
    for (int k = 0; k < 5000; ++k) {
        // One draw per statement: argument evaluation order differs between compilers.
        const auto red = static_cast<std::uint8_t>(random());
        const auto green = static_cast<std::uint8_t>(random());
        const auto blue = static_cast<std::uint8_t>(random());
        source.emplace_back(red, green, blue);
        // Counts from 1 to 50, drawn in a statement of their own for the same reason as the
        // channels.
        counts.push_back(1 + static_cast<int>(random() % 50));
    }
    // Three fixed colors, so the boxes holding them give no output.
    const std::vector<color> fixed = {color(0, 0, 0), color(255, 255, 255), color(255, 0, 0)};
    std::vector<color> out(250);
    colorsubdivision::subdivide(source.data(), counts.data(), 5000, out.data(), 250, fixed.data(), 3, nullptr);
    // A 32-bit FNV-1a hash over every channel in red, green, blue order; the offset basis and the
    // prime are the standard FNV constants.
    std::uint32_t hash = 2166136261u;
    for (const color& c : out)
        for (std::uint8_t channel : {c.i_red, c.i_green, c.i_blue})
            hash = (hash ^ channel) * 16777619u;
    // Prints the first output color, so a changed hash comes with a concrete value to start from.
    EXPECT_EQ(hash, 455105552u) << "first colors: " << int(out[0].i_red) << "," << int(out[0].i_green) << ","
                                << int(out[0].i_blue);
}
