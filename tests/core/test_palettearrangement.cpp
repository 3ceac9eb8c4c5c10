// Tests of the palette arrangement.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap.h"
#include "palette.h"
#include "palettearrangement.h"
#include "recording_monitor.h"

using vendrix::color;
using vendrix::hsvi;
using vendrix::hue_bucket;
using vendrix::indexingdata;
using vendrix::palette;
using vendrix_test::recording_monitor;

// Each expected hue fits integer arithmetic whose division truncates toward zero. For (100, 50,
// 25), red is largest and the spread is 75. The hue is 60 × (50 − 25) / 75 = 20, the saturation
// 255 × 75 / 100 truncates to 191, and the value is the largest component, 100.
TEST(hsvi, integer_hue_saturation_value_with_truncating_division)
{
    struct hsv_case {
        color rgb;
        int hue, saturation, value, bucket;
    };
    const hsv_case cases[] = {
        {color(255, 0, 0), 0, 255, 255, 0},       {color(0, 255, 0), 120, 255, 255, 10},
        {color(0, 0, 255), 240, 255, 255, 21},    {color(255, 255, 0), 60, 255, 255, 5},
        {color(128, 128, 128), 0, 0, 128, 0},     {color(0, 0, 0), 0, 0, 0, 0},
        {color(255, 0, 1), 0, 255, 255, 0},      // -60 / 255 truncates to 0
        {color(255, 0, 10), 358, 255, 255, 31},  // -600 / 255 = -2, plus 360
        {color(255, 255, 255), 0, 0, 255, 0},     {color(100, 50, 25), 20, 191, 100, 1},
        {color(10, 200, 200), 180, 242, 200, 15},  // green and blue both largest: the green formula
        {color(200, 0, 200), 300, 255, 200, 26},   // red and blue both largest: the red formula, -60+360
    };
    for (const hsv_case& test : cases) {
        // The second argument is only carried through: every record must report it back as
        // i_index, 7 here, whatever the color.
        const hsvi record(test.rgb, 7);
        EXPECT_EQ(record.i_hue, test.hue)
            << int(test.rgb.i_red) << "," << int(test.rgb.i_green) << "," << int(test.rgb.i_blue);
        EXPECT_EQ(record.i_saturation, test.saturation);
        EXPECT_EQ(record.i_value, test.value);
        EXPECT_EQ(record.i_index, 7);
        // The expected bands run from 0 at hue 0 to 31 at hues 358 and 359, with hue 120 in band
        // 10 and hue 240 in band 21.
        EXPECT_EQ(hue_bucket(record.i_hue), test.bucket);
    }
    EXPECT_EQ(hue_bucket(359), 31);
    // The first pair compares less with values 10 and 11. The second pair has equal values of 11
    // and differs only in hue, 0 against 120, yet is not less, so a lower hue alone does not make
    // a record compare less.
    EXPECT_TRUE(hsvi(color(10, 0, 0), 0) < hsvi(color(0, 0, 11), 1));
    EXPECT_FALSE(hsvi(color(11, 0, 0), 0) < hsvi(color(0, 11, 0), 1));
}

namespace {

// The bands named here are what hue_bucket gives for each color's hue: A has hue 0, B 240 and C
// 120.
const color A(200, 30, 30);  // hue band 0
const color B(30, 30, 200);  // hue band 21
const color C(30, 200, 30);  // hue band 10
const color BLACK(0, 0, 0);
// Every entry that is not open gets OTHER, so a test can see that filling leaves those entries
// untouched.
const color OTHER(9, 9, 9);

// A run whose palette has the given open entries (all others unusable and OTHER) and the given
// fixed and new colors in its color table.
struct arrangement_run {
    vendrix::bitmap source;
    vendrix::bitmap result;
    palette marks;
    recording_monitor monitor;
    // Every stage reads and writes through data, which points at this run's source and result
    // bitmaps, palette and monitor.
    indexingdata data{&monitor, &source, &result, &marks};

    // Fixed colors take the first slots of data.i_colors and new colors follow, so index
    // i_numFixedColors holds the first new color. Open entries are marked only after every entry
    // has been painted OTHER.
    arrangement_run(const std::vector<int>& p_openEntries, const std::vector<color>& p_newColors,
                    const std::vector<color>& p_fixedColors = {})
    {
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            marks.i_colors[i] = OTHER;
        for (int entry : p_openEntries)
            marks.set_open(entry);
        data.i_numFixedColors = static_cast<int>(p_fixedColors.size());
        data.i_numOpenColors = static_cast<int>(p_newColors.size());
        for (std::size_t k = 0; k < p_fixedColors.size(); ++k)
            data.i_colors[k] = p_fixedColors[k];
        for (std::size_t k = 0; k < p_newColors.size(); ++k)
            data.i_colors[p_fixedColors.size() + k] = p_newColors[k];
    }

    // Counting runs first so that i_numUnusedColors is set when arranging and filling run.
    void arrange_and_fill()
    {
        vendrix::index_count_unused_colors(data);
        vendrix::index_arrange_colors(data);
        vendrix::index_fill_palette(data);
    }

    // Reads the palette colors at the given indices, in the order given, for comparison with an
    // expected list.
    std::vector<color> entries(const std::vector<int>& p_indices) const
    {
        std::vector<color> out;
        for (int i : p_indices)
            out.push_back(marks.i_colors[i]);
        return out;
    }
};

}  // namespace

TEST(palettearrangement, counts_repeats_of_the_last_new_color)
{
    struct unused_case {
        std::vector<color> newColors;
        int unused;
    };
    // The count is of new colors after the first that equal the last one, and a count of one, the
    // last color alone, is reported as zero. In {A, B, BLACK, BLACK, BLACK} positions 2 to 4
    // match, giving 3; in {BLACK, BLACK} only position 1 matches, giving 0.
    const unused_case cases[] = {
        {{A, B, BLACK, BLACK, BLACK}, 3},
        {{A, BLACK, B, BLACK}, 2},  // not contiguous, still counted
        {{BLACK, A, B, BLACK}, 0},  // position 0 is never looked at: count 1 means none
        {{BLACK, BLACK}, 0},        // likewise
        {{A, B, C}, 0},
        {{A}, 0},
        {{}, 0},
        {{A, A, A}, 2},
    };
    for (const unused_case& test : cases) {
        std::vector<int> open;
        // One open entry per new color, three apart: 0, 3, 6 and so on.
        for (std::size_t k = 0; k < test.newColors.size(); ++k)
            open.push_back(static_cast<int>(k) * 3);
        // A fixed color sits in front of the new ones, so the positions above are counted from the
        // first new color, not from the start of the table.
        arrangement_run run(open, test.newColors, {color(1, 1, 1)});
        vendrix::index_count_unused_colors(run.data);
        EXPECT_EQ(run.data.i_numUnusedColors, test.unused) << test.newColors.size();
        // Counting logs exactly one line, indented four spaces, whatever the count.
        EXPECT_EQ(run.monitor.i_messages,
                  std::vector<std::string>{"    " + std::to_string(test.unused) + " colors unused.\n"});
    }
}

TEST(palettearrangement, open_entries_receive_hue_bands_from_last_to_first)
{
    // Red, green and blue fall in bands 0, 10 and 21, so they are already in arrangement order.
    arrangement_run run({10, 20, 30}, {color(255, 0, 0), color(0, 255, 0), color(0, 0, 255)});
    run.arrange_and_fill();
    // Arranged red, green, blue; filled from the last arranged color on.
    EXPECT_EQ(run.entries({10, 20, 30}), (std::vector<color>{color(0, 0, 255), color(0, 255, 0), color(255, 0, 0)}));
    // Entry 11 is not open and keeps both its OTHER color and its unusable state, while entry 10
    // stays open after receiving a color.
    EXPECT_EQ(run.marks.i_colors[11], OTHER);
    EXPECT_TRUE(run.marks.is_open(10));
    EXPECT_TRUE(run.marks.is_unusable(11));
    // The full log of the three stages; nothing follows the filling message.
    EXPECT_EQ(run.monitor.i_messages,
              (std::vector<std::string>{"    0 colors unused.\n", "Arranging the final palette colors...", "done.\n",
                                        "Filling in the palette..."}));
}

TEST(palettearrangement, within_a_band_the_brightest_comes_first)
{
    // Both reds are in band 0, so only their values order them.
    arrangement_run run({3, 4}, {color(128, 0, 0), color(255, 0, 0)});
    vendrix::index_count_unused_colors(run.data);
    vendrix::index_arrange_colors(run.data);
    EXPECT_EQ(run.data.i_colors[0], color(255, 0, 0));
    EXPECT_EQ(run.data.i_colors[1], color(128, 0, 0));
    vendrix::index_fill_palette(run.data);
    // Filling reverses the arranged order, so the dimmer red lands in the lower entry.
    EXPECT_EQ(run.entries({3, 4}), (std::vector<color>{color(128, 0, 0), color(255, 0, 0)}));
}

TEST(palettearrangement, unused_colors_fill_the_last_open_entries)
{
    // Three trailing blacks: the two arranged colors reversed, then the blacks.
    arrangement_run padded({0, 1, 2, 3, 4}, {A, B, BLACK, BLACK, BLACK}, {color(5, 5, 5), color(6, 6, 6)});
    padded.arrange_and_fill();
    EXPECT_EQ(padded.entries({0, 1, 2, 3, 4}), (std::vector<color>{B, A, BLACK, BLACK, BLACK}));

    // A, black, B, black: two unused, so A and black are arranged and B is left to the end.
    arrangement_run scattered({7, 8, 9, 200}, {A, BLACK, B, BLACK});
    scattered.arrange_and_fill();
    EXPECT_EQ(scattered.entries({7, 8, 9, 200}), (std::vector<color>{BLACK, A, BLACK, B}));
}

TEST(palettearrangement, one_or_no_open_entry)
{
    // A single open entry takes the single new color.
    arrangement_run one({42}, {C});
    one.arrange_and_fill();
    EXPECT_EQ(one.marks.i_colors[42], C);

    // With no open entries and no new colors the palette keeps OTHER everywhere, yet all four
    // messages are still logged.
    arrangement_run none({}, {}, {A});
    none.arrange_and_fill();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        ASSERT_EQ(none.marks.i_colors[i], OTHER) << i;
    EXPECT_EQ(none.monitor.i_messages.size(), 4u);
}
