// Tests of the whole color reduction.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bitmap.h"
#include "colortree.h"
#include "indexcolors.h"
#include "indexingdata.h"
#include "indexpipeline.h"
#include "recording_monitor.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::palette;
using vendrix::tilesetbitmap;
using vendrix_test::recording_monitor;
using progress = recording_monitor::progress;

namespace {

// Writes the color of image pixel (x, y), counted from the top-left, at 16, 24 or 32 bits.
void put_pixel(bitmap& p_image, int p_x, int p_y, const color& p_color)
{
    const int row = p_image.height() - 1 - p_y;
    std::uint8_t* pixel = p_image.pixel_bytes() + static_cast<std::size_t>(row) * p_image.stride();
    switch (p_image.bits_per_pixel()) {
    case 16: {
        const unsigned word = (unsigned(p_color.i_red >> 3) << 10) | (unsigned(p_color.i_green >> 3) << 5) |
                              unsigned(p_color.i_blue >> 3);
        pixel[2 * p_x] = static_cast<std::uint8_t>(word & 0xFF);
        pixel[2 * p_x + 1] = static_cast<std::uint8_t>(word >> 8);
        break;
    }
    case 24:
    case 32: {
        const int bytes = p_image.bits_per_pixel() / 8;
        pixel[p_x * bytes] = p_color.i_blue;
        pixel[p_x * bytes + 1] = p_color.i_green;
        pixel[p_x * bytes + 2] = p_color.i_red;
        if (bytes == 4)
            pixel[p_x * bytes + 3] = 0x5A;  // the unused byte is ignored
        break;
    }
    default: FAIL() << "put_pixel at " << p_image.bits_per_pixel() << " bits";
    }
}

// A 24-bit image from rows of colors, top row first.
bitmap image24(const std::vector<std::vector<color>>& p_rows)
{
    bitmap image;
    image.create(static_cast<int>(p_rows[0].size()), static_cast<int>(p_rows.size()), 24);
    for (std::size_t y = 0; y < p_rows.size(); ++y)
        for (std::size_t x = 0; x < p_rows[y].size(); ++x)
            put_pixel(image, static_cast<int>(x), static_cast<int>(y), p_rows[y][x]);
    return image;
}

// A palette with every entry unusable and black, then the given marks.
palette marks(const std::vector<int>& p_open, const std::vector<std::pair<int, color>>& p_fixed = {})
{
    palette result;
    for (int entry : p_open)
        result.set_open(entry);
    for (const auto& [entry, fixedColor] : p_fixed) {
        result.set_fixed(entry);
        result.i_colors[entry] = fixedColor;
    }
    return result;
}

std::vector<int> indices(const bitmap& p_image)
{
    std::vector<int> out;
    for (int y = 0; y < p_image.height(); ++y)
        for (int x = 0; x < p_image.width(); ++x)
            out.push_back(p_image.index_at(x, y));
    return out;
}

const std::string COMPLETE = "Color reduction complete.\n";

}  // namespace

TEST(tilesetbitmap, one_pixel_one_open_entry_gives_the_full_log_and_progress)
{
    const bitmap source = image24({{color(10, 20, 30)}});
    tilesetbitmap result;
    result.i_palette = marks({0});  // colors only
    result.i_palette.set_open(0);
    recording_monitor monitor;
    result.create_indexed(source, &monitor);

    EXPECT_EQ(result.i_palette.i_colors[0], color(10, 20, 30));
    EXPECT_TRUE(result.i_palette.is_open(0));
    EXPECT_TRUE(result.i_palette.is_unusable(1));
    ASSERT_TRUE(result.is_created());
    EXPECT_EQ(result.width(), 1);
    EXPECT_EQ(result.bits_per_pixel(), 8);
    EXPECT_EQ(indices(result), std::vector<int>{0});
    EXPECT_EQ(result.rgbquad_palette()[0].rgbRed, 10);
    EXPECT_EQ(result.rgbquad_palette()[0].rgbBlue, 30);

    const std::vector<std::string> expected = {
        "M Looking at the given palette...",
        "M done.\n    0 fixed colors.\n    1 open colors.\n",
        "C",
        "M     1 pixels in bitmap.\nCounting all the colors in the source bitmap...",
        "P 0/1",
        "P 1/1",
        "C",
        "M done.\n    1 unique colors found.\n",
        "C",
        "M Beginning color subdivision...\n",
        // One point: split into an empty box and the point, 2 boxes without a fixed color.
        "P 2/1",
        "C",
        "C",
        "M Color subdivision complete.\n",
        "M     0 colors unused.\n",
        "C",
        "M Arranging the final palette colors...",
        "M done.\n",
        "C",
        "M Filling in the palette...",
        "M done\n",
        "C",
        "M Indexing each pixel...",
        "P 0/1",
        "P 1/1",
        "C",
        "M done.\n",
        "C",
        "M Color reduction complete.\n",
    };
    EXPECT_EQ(monitor.i_events, expected);
}

TEST(tilesetbitmap, fixed_colors_are_used_and_take_the_lower_index)
{
    const bitmap source = image24({{color(10, 20, 30)}});
    tilesetbitmap onFixed;
    onFixed.i_palette = marks({6}, {{5, color(10, 20, 30)}});
    onFixed.i_palette.set_open(6);
    onFixed.i_palette.set_fixed(5);
    onFixed.create_indexed(source, nullptr);
    EXPECT_EQ(onFixed.i_palette.i_colors[6], color(10, 20, 30));
    EXPECT_EQ(onFixed.i_palette.i_colors[5], color(10, 20, 30));
    EXPECT_EQ(indices(onFixed), std::vector<int>{5});

    const bitmap two = image24({{color(10, 20, 30), color(200, 0, 0)}, {color(200, 0, 0), color(10, 20, 30)}});
    tilesetbitmap result;
    palette start = marks({7}, {{5, color(10, 20, 30)}, {6, color(0, 0, 255)}});
    result.i_palette = start;
    result.i_palette.set_open(7);
    result.i_palette.set_fixed(5);
    result.i_palette.set_fixed(6);
    result.create_indexed(two, nullptr);
    EXPECT_EQ(result.i_palette.i_colors[7], color(200, 0, 0));
    EXPECT_EQ(result.i_palette.i_colors[6], color(0, 0, 255));
    EXPECT_EQ(indices(result), (std::vector<int>{5, 7, 7, 5}));
    EXPECT_TRUE(result.i_palette.is_fixed(5));
    EXPECT_TRUE(result.i_palette.is_open(7));
}

TEST(tilesetbitmap, every_entry_unusable_maps_every_pixel_to_zero)
{
    const bitmap source = image24({{color(1, 2, 3), color(200, 100, 0)}});
    tilesetbitmap result;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        result.i_palette.i_colors[i] = color(static_cast<std::uint8_t>(i), 7, 7);
    recording_monitor monitor;
    result.create_indexed(source, &monitor);
    EXPECT_EQ(indices(result), (std::vector<int>{0, 0}));
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        ASSERT_EQ(result.i_palette.i_colors[i], color(static_cast<std::uint8_t>(i), 7, 7));
    EXPECT_EQ(monitor.i_messages.back(), COMPLETE);
}

TEST(tilesetbitmap, more_open_entries_than_colors_end_in_black)
{
    const bitmap source = image24({{color(250, 0, 0), color(0, 250, 0), color(250, 0, 0)}});
    tilesetbitmap result;
    for (int i = 0; i < 4; ++i)
        result.i_palette.set_open(i);
    result.i_palette.i_colors[3] = color(9, 9, 9);
    result.create_indexed(source, nullptr);
    // New colors: red (2 pixels) and green, then two blacks; blacks are the 2 unused colors and
    // the arranged red (band 0) and green (band 10) go in reverse: green, red.
    EXPECT_EQ(result.i_palette.i_colors[0], color(0, 250, 0));
    EXPECT_EQ(result.i_palette.i_colors[1], color(250, 0, 0));
    EXPECT_EQ(result.i_palette.i_colors[2], color(0, 0, 0));
    EXPECT_EQ(result.i_palette.i_colors[3], color(0, 0, 0));
    EXPECT_EQ(indices(result), (std::vector<int>{1, 0, 1}));
}

TEST(tilesetbitmap, unsupported_depths_fail_with_the_depth_error_and_change_nothing)
{
    for (int depth : {0, 1, 4}) {
        bitmap source;
        if (depth != 0)
            source.create(2, 2, depth);
        tilesetbitmap result;
        result.create(3, 3, 8);
        result.pixel_bytes()[0] = 42;
        result.i_palette.set_open(0);
        result.i_palette.i_colors[0] = color(1, 2, 3);
        recording_monitor monitor;
        try {
            result.create_indexed(source, &monitor);
            ADD_FAILURE() << "no error at depth " << depth;
        } catch (const tilesetbitmap::error& caught) {
            EXPECT_EQ(caught.i_errorCode, tilesetbitmap::error::indexing_failed);
            EXPECT_EQ(caught.i_simpleMessage, "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.");
            // clang-format off
            EXPECT_EQ(caught.i_debugMessage, "tilesetbitmap::create_indexed\tSource bitmap bits per pixel is unsupported.\n"
                                             "\tSource bitmap must be at either 32, 24, 16, or 8 bits per pixel.\n"
                                             "\tSource bits per pixel: " +
                                                 std::to_string(depth) + "\n\tUnable to create.\n");
            // clang-format on
        }
        EXPECT_TRUE(monitor.i_events.empty());
        EXPECT_EQ(result.width(), 3);
        EXPECT_EQ(result.pixel_bytes()[0], 42);
        EXPECT_EQ(result.i_palette.i_colors[0], color(1, 2, 3));
    }
}

namespace {

// A result image whose creation fails as if the platform refused the storage.
class refusing_tilesetbitmap : public tilesetbitmap {
public:
    void create(int, int, int) override
    {
        throw bitmap::error(bitmap::error::failed, "Failed to create the DIB section for the bitmap.",
                            "bitmap::create\n\tFailed to create the DIB section.\n\tUnable to create this bitmap.\n");
    }
};

}  // namespace

TEST(tilesetbitmap, a_failure_to_create_the_image_is_passed_on_with_the_palette_filled)
{
    const bitmap source = image24({{color(40, 50, 60)}});
    refusing_tilesetbitmap result;
    result.i_palette.set_open(3);
    recording_monitor monitor;
    try {
        result.create_indexed(source, &monitor);
        ADD_FAILURE() << "no error";
    } catch (const tilesetbitmap::error& caught) {
        EXPECT_EQ(caught.i_errorCode, tilesetbitmap::error::indexing_failed);
        EXPECT_EQ(caught.i_simpleMessage, "Failed to create the DIB section for the bitmap.");
        EXPECT_EQ(caught.i_debugMessage,
                  "tilesetbitmap::create_indexed - index_create_final_bitmap\n"
                  "bitmap::create\n\tFailed to create the DIB section.\n"
                  "\tUnable to create this bitmap.\n");
    }
    EXPECT_EQ(result.i_palette.i_colors[3], color(40, 50, 60));
    EXPECT_FALSE(result.is_created());
    EXPECT_EQ(monitor.i_messages.back(), "Filling in the palette...");
}

TEST(tilesetbitmap, an_8_bit_result_of_the_right_size_is_reused_and_any_other_replaced)
{
    const bitmap source = image24({{color(1, 1, 1), color(2, 2, 2)}, {color(3, 3, 3), color(4, 4, 4)}});
    tilesetbitmap result;
    result.i_palette.set_open(0);
    result.i_palette.set_open(1);
    result.create(2, 2, 8);
    const auto* const handle = result.windows_bitmap();
    result.create_indexed(source, nullptr);
    EXPECT_EQ(result.windows_bitmap(), handle);

    for (const auto& [width, height, depth] : {std::tuple{3, 2, 8}, std::tuple{2, 3, 8}, std::tuple{2, 2, 24}}) {
        tilesetbitmap other;
        other.i_palette.set_open(0);
        other.create(width, height, depth);
        other.create_indexed(source, nullptr);
        EXPECT_EQ(other.width(), 2);
        EXPECT_EQ(other.height(), 2);
        EXPECT_EQ(other.bits_per_pixel(), 8);
    }
}

// Polls cancel() true at every possible poll in turn and checks what the run leaves behind.
TEST(tilesetbitmap, cancel_at_each_poll_leaves_the_documented_state)
{
    const std::vector<std::vector<color>> rows = {{color(200, 0, 0), color(0, 200, 0), color(0, 0, 200)},
                                                  {color(200, 0, 0), color(90, 90, 90), color(0, 200, 0)}};
    const bitmap source = image24(rows);
    auto prepare = [](tilesetbitmap& p_result) {
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            p_result.i_palette.i_colors[i] = color(5, 5, 5);
        for (int i : {2, 3, 4, 5})
            p_result.i_palette.set_open(i);
        p_result.i_palette.set_fixed(9);
    };

    tilesetbitmap complete;
    prepare(complete);
    recording_monitor full;
    complete.create_indexed(source, &full);
    ASSERT_EQ(full.i_messages.size(), 14u);
    const std::vector<int> finalIndices = indices(complete);

    // For each poll: how many messages came before it in the complete run.
    std::vector<int> messagesBefore;
    int sent = 0;
    for (const std::string& event : full.i_events) {
        if (event[0] == 'M')
            ++sent;
        else if (event[0] == 'C')
            messagesBefore.push_back(sent);
    }

    for (std::size_t poll = 1; poll <= messagesBefore.size(); ++poll) {
        SCOPED_TRACE("cancel at poll " + std::to_string(poll));
        tilesetbitmap result;
        prepare(result);
        recording_monitor monitor(static_cast<int>(poll));
        result.create_indexed(source, &monitor);
        const int before = messagesBefore[poll - 1];
        // No progress after the poll that said stop.
        int polls = 0;
        for (const std::string& event : monitor.i_events) {
            polls += event == "C";
            if (polls >= static_cast<int>(poll)) {
                EXPECT_NE(event[0], 'P');
            }
        }

        // A cancel in the subdivision still lets the unused-color line through (its number
        // depends on how far the splitting came).
        const std::vector<std::string> expectedMessages(full.i_messages.begin(), full.i_messages.begin() + before);
        if (before == 5) {
            ASSERT_EQ(monitor.i_messages.size(), 6u);
            EXPECT_EQ(std::vector<std::string>(monitor.i_messages.begin(), monitor.i_messages.begin() + 5),
                      expectedMessages);
            EXPECT_TRUE(monitor.i_messages[5].ends_with(" colors unused.\n"));
        } else {
            EXPECT_EQ(monitor.i_messages, expectedMessages);
        }

        // Nothing was written to the palette before the fill (which precedes message 11).
        const bool filled = before >= 11;
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            ASSERT_EQ(result.i_palette.i_colors[i], filled ? complete.i_palette.i_colors[i] : color(5, 5, 5)) << i;
        ASSERT_EQ(result.is_created(), filled);
        if (!filled)
            continue;
        // Pixels indexed so far, in memory order (bottom row first), up to the polled one.
        int indexed = 0;
        if (before == 12)
            indexed = static_cast<int>(monitor.i_progress.back().i_current);
        else if (before >= 13)
            indexed = 6;
        std::vector<int> expected(6, 0);
        for (int k = 0; k < indexed; ++k) {
            const int x = k % 3;
            const int y = 1 - k / 3;
            expected[y * 3 + x] = finalIndices[y * 3 + x];
        }
        EXPECT_EQ(indices(result), expected);
    }
}

TEST(tilesetbitmap, a_kept_image_cancelled_before_indexing_keeps_its_old_indices)
{
    const bitmap source = image24({{color(10, 0, 0), color(0, 10, 0)}});
    tilesetbitmap result;
    result.i_palette.set_open(0);
    result.create(2, 1, 8);
    result.pixel_bytes()[0] = 77;
    result.pixel_bytes()[1] = 78;
    // Polls: 1 after the marks, 2..3 counting, 4 after counting, then the subdivision's polls
    // (one split and the closing one), then after unused, after arranging, after creating.
    recording_monitor probe;
    tilesetbitmap reference;
    reference.i_palette.set_open(0);
    reference.create_indexed(source, &probe);
    int pollAfterCreate = 0;
    int polls = 0;
    for (const std::string& event : probe.i_events) {
        if (event == "C")
            ++polls;
        if (event == "M done\n")
            pollAfterCreate = polls + 1;
    }
    recording_monitor monitor(pollAfterCreate);
    result.create_indexed(source, &monitor);
    EXPECT_EQ(result.pixel_bytes()[0], 77);
    EXPECT_EQ(result.pixel_bytes()[1], 78);
    EXPECT_EQ(result.i_palette.i_colors[0], reference.i_palette.i_colors[0]);
    EXPECT_EQ(result.rgbquad_palette()[0].rgbRed, reference.i_palette.i_colors[0].i_red);
}

TEST(tilesetbitmap, progress_runs_over_pixels_in_counting_and_indexing)
{
    const bitmap source =
        image24({{color(1, 0, 0), color(2, 0, 0), color(3, 0, 0)}, {color(4, 0, 0), color(5, 0, 0), color(6, 0, 0)}});
    tilesetbitmap result;
    for (int i = 0; i < 3; ++i)
        result.i_palette.set_open(i);
    recording_monitor monitor;
    result.create_indexed(source, &monitor);
    const std::vector<progress> pixels = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
    std::vector<progress> counting(monitor.i_progress.begin(), monitor.i_progress.begin() + 7);
    std::vector<progress> indexing(monitor.i_progress.end() - 7, monitor.i_progress.end());
    EXPECT_EQ(counting, pixels);
    EXPECT_EQ(indexing, pixels);
    // In between, the subdivision: one call per split with the number of boxes without a fixed
    // color against the 3 open entries; 6 points need two splits to reach 3 boxes.
    std::vector<progress> subdivision(monitor.i_progress.begin() + 7, monitor.i_progress.end() - 7);
    EXPECT_EQ(subdivision, (std::vector<progress>{{2, 3}, {3, 3}}));
}

TEST(tilesetbitmap, reads_8_16_24_and_32_bit_sources_in_memory_order)
{
    // Top row: A B; bottom row: C D. Memory order is C D A B.
    const color A(248, 0, 8), B(0, 248, 16), C(8, 8, 248), D(128, 64, 32);
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        bitmap source;
        source.create(2, 2, depth);
        if (depth == 8) {
            const color table[4] = {D, A, C, B};
            for (int i = 0; i < 4; ++i)
                source.rgbquad_palette()[i] = table[i].to_rgbquad();
            for (int i = 4; i < 256; ++i)
                source.rgbquad_palette()[i] = color(1, 1, 1).to_rgbquad();
            const int stride = source.stride();
            source.pixel_bytes()[0] = 2;           // bottom-left C
            source.pixel_bytes()[1] = 0;           // bottom-right D
            source.pixel_bytes()[stride] = 1;      // top-left A
            source.pixel_bytes()[stride + 1] = 3;  // top-right B
        } else {
            put_pixel(source, 0, 0, A);
            put_pixel(source, 1, 0, B);
            put_pixel(source, 0, 1, C);
            put_pixel(source, 1, 1, D);
        }
        tilesetbitmap result;
        vendrix::indexingdata data(nullptr, &source, &result, &result.i_palette);
        vendrix::index_count_all_colors(data);
        ASSERT_EQ(data.i_numUniqueColors, 4);
        EXPECT_EQ(std::vector<color>(data.i_uniqueColors, data.i_uniqueColors + 4), (std::vector<color>{C, D, A, B}));

        for (int i = 0; i < 4; ++i)
            result.i_palette.set_open(i);
        result.create_indexed(source, nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(result.i_palette.i_colors[result.index_at(x, y)], source.color_at(x, y)) << x << "," << y;
    }
}

TEST(tilesetbitmap, a_16_bit_source_widens_channels_by_shifting)
{
    bitmap source;
    source.create(1, 1, 16);
    source.pixel_bytes()[0] = 0xFF;
    source.pixel_bytes()[1] = 0x7F;
    tilesetbitmap result;
    result.i_palette.set_open(0);
    result.create_indexed(source, nullptr);
    EXPECT_EQ(result.i_palette.i_colors[0], color(248, 248, 248));
}

TEST(tilesetbitmap, reducing_an_image_into_itself_reads_the_original)
{
    bitmap source = image24({{color(200, 0, 0), color(0, 0, 200)}, {color(0, 200, 0), color(200, 200, 200)}});
    tilesetbitmap first;
    for (int i = 0; i < 4; ++i)
        first.i_palette.set_open(i);
    first.create_indexed(source, nullptr);
    const std::vector<int> once = indices(first);
    // Now reduce the 8-bit result into itself with only two open entries.
    first.i_palette.set_unusable(2);
    first.i_palette.set_unusable(3);
    tilesetbitmap expected;
    expected.i_palette.set_open(0);
    expected.i_palette.set_open(1);
    expected.create_indexed(static_cast<const bitmap&>(first), nullptr);
    first.create_indexed(first, nullptr);
    EXPECT_EQ(indices(first), indices(expected));
    EXPECT_EQ(first.i_palette.i_colors[0], expected.i_palette.i_colors[0]);
    EXPECT_EQ(first.i_palette.i_colors[1], expected.i_palette.i_colors[1]);
}

// The counting and indexing take shortcuts (a dense per-color count, a cached nearest entry);
// their results must equal adding every pixel to the tree and scanning the palette per pixel.
TEST(tilesetbitmap, shortcuts_give_the_same_result_as_the_plain_algorithms)
{
    std::mt19937 random(5);
    for (int spread : {3, 40, 256}) {
        SCOPED_TRACE("spread " + std::to_string(spread));
        // Large enough for the dense per-color tables.
        bitmap source;
        source.create(300, 240, 24);
        ASSERT_GE(source.width() * source.height(), vendrix::DENSE_TABLE_MIN_PIXELS);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // A gradient with noise: neighbouring pixels share colors, as in a photograph.
                const auto red = static_cast<std::uint8_t>((x + static_cast<int>(random() % spread)) & 255);
                const auto green = static_cast<std::uint8_t>((y * 2 + static_cast<int>(random() % spread)) & 255);
                const auto blue = static_cast<std::uint8_t>(static_cast<int>(random() % spread));
                put_pixel(source, x, y, color(red, green, blue));
            }

        // Plain counting: every pixel into the tree, in memory order.
        vendrix::colortree plain;
        for (int y = source.height() - 1; y >= 0; --y)
            for (int x = 0; x < source.width(); ++x)
                plain.add(source.color_at(x, y));
        std::vector<color> plainColors(plain.num_unique_colors());
        std::vector<int> plainCounts(plain.num_unique_colors());
        plain.get_unique_colors(plainColors.data(), plainCounts.data());

        tilesetbitmap result;
        for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
            if (i % 7 == 3) {
                result.i_palette.set_fixed(i);
                result.i_palette.i_colors[i] =
                    color(static_cast<std::uint8_t>(i), 128, static_cast<std::uint8_t>(255 - i));
            } else if (i % 11 != 5) {
                result.i_palette.set_open(i);
            }
        }
        vendrix::indexingdata data(nullptr, &source, &result, &result.i_palette);
        vendrix::index_count_all_colors(data);
        ASSERT_EQ(data.i_numUniqueColors, plain.num_unique_colors());
        EXPECT_EQ(std::vector<color>(data.i_uniqueColors, data.i_uniqueColors + data.i_numUniqueColors), plainColors);
        EXPECT_EQ(std::vector<int>(data.i_uniqueColorCounts, data.i_uniqueColorCounts + data.i_numUniqueColors),
                  plainCounts);

        result.create_indexed(source, nullptr);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                ASSERT_EQ(result.index_at(x, y), result.i_palette.nearest_color(source.color_at(x, y)))
                    << x << "," << y;
    }
}

namespace {

// A 300 x 240 noisy gradient (large enough for the dense per-color tables) at p_depth bits; the
// 8-bit image indexes a 256-entry table of such colors.
bitmap noisy_source(int p_depth)
{
    std::mt19937 random(11);
    auto channel = [&](int p_base, int p_spread) {
        return static_cast<std::uint8_t>((p_base + static_cast<int>(random() % p_spread)) & 255);
    };
    bitmap source;
    source.create(300, 240, p_depth);
    if (p_depth == 8) {
        vendrix::RGBQUAD* table = source.rgbquad_palette();
        for (int i = 0; i < 256; ++i)
            table[i] = color(channel(i, 30), channel(255 - i, 30), channel(i / 2, 30)).to_rgbquad();
        for (int row = 0; row < source.height(); ++row)
            for (int x = 0; x < source.width(); ++x)
                source.pixel_bytes()[static_cast<std::size_t>(row) * source.stride() + x] = channel(x + row, 20);
        return source;
    }
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            put_pixel(source, x, y, color(channel(x, 40), channel(y * 2, 40), channel(0, 40)));
    return source;
}

struct reduction_run {
    tilesetbitmap i_result;
    std::vector<std::string> i_events;
    std::vector<progress> i_progress;
};

// Reduces p_source under a palette with fixed, open and unusable entries, with or without the
// dense tables, with no monitor or a recording one that cancels on poll p_cancelAtPoll.
void reduce(const bitmap& p_source, bool p_useTables, bool p_withMonitor, int p_cancelAtPoll, reduction_run& p_run,
            int p_interval = 1)
{
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (i % 7 == 3) {
            p_run.i_result.i_palette.set_fixed(i);
            p_run.i_result.i_palette.i_colors[i] =
                color(static_cast<std::uint8_t>(i), 128, static_cast<std::uint8_t>(255 - i));
        } else if (i % 11 != 5) {
            p_run.i_result.i_palette.set_open(i);
        }
    }
    recording_monitor monitor(p_cancelAtPoll);
    monitor.i_interval = p_interval;
    vendrix::indexingdata data(p_withMonitor ? &monitor : nullptr, &p_source, &p_run.i_result,
                               &p_run.i_result.i_palette);
    data.i_useColorTables = p_useTables;
    vendrix::index_reduce(data);
    p_run.i_events = monitor.i_events;
    p_run.i_progress = monitor.i_progress;
}

}  // namespace

// The dense tables are a shortcut only: with and without them the palette, the indices, the log
// and every progress call and poll are the same, at every source depth, with and without a
// monitor, and when a cancel stops the counting part-way.
TEST(tilesetbitmap, color_tables_change_nothing_but_the_speed)
{
    struct Case {
        int i_depth;
        bool i_withMonitor;
        int i_cancelAtPoll;
    };
    std::vector<Case> cases;
    for (int depth : {8, 16, 24, 32})
        for (bool withMonitor : {false, true})
            cases.push_back({depth, withMonitor, 0});
    // The first poll comes after the marks are counted; then one per counted pixel.
    for (int depth : {8, 24})
        cases.push_back({depth, true, 2 + 5000});
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.i_depth) + (c.i_withMonitor ? ", monitor" : ", no monitor") +
                     ", cancel at " + std::to_string(c.i_cancelAtPoll));
        const bitmap source = noisy_source(c.i_depth);
        reduction_run fast;
        reduction_run plain;
        reduce(source, true, c.i_withMonitor, c.i_cancelAtPoll, fast);
        reduce(source, false, c.i_withMonitor, c.i_cancelAtPoll, plain);
        EXPECT_EQ(0, std::memcmp(&fast.i_result.i_palette, &plain.i_result.i_palette, sizeof(palette)));
        ASSERT_EQ(fast.i_result.is_created(), plain.i_result.is_created());
        if (c.i_cancelAtPoll == 0) {
            ASSERT_TRUE(fast.i_result.is_created());
            EXPECT_EQ(indices(fast.i_result), indices(plain.i_result));
        } else {
            EXPECT_FALSE(fast.i_result.is_created());
        }
        EXPECT_EQ(fast.i_events, plain.i_events);
        EXPECT_EQ(fast.i_events.empty(), !c.i_withMonitor);
    }
}

// A cancel while the pixels are indexed on two threads leaves the result as the one-thread loop
// leaves it: indexed up to the polled pixel, as it was from there on (zeros in a new image, the
// old indices in a reused one), wherever the poll falls: in the first half, at the middle or in
// the second half.
TEST(tilesetbitmap, a_cancel_while_indexing_on_two_threads_leaves_what_one_thread_leaves)
{
    const bitmap source = noisy_source(24);
    const int total = source.width() * source.height();
    reduction_run probe;
    reduce(source, true, true, 0, probe);
    int pollsBeforeIndexing = 0;
    for (const std::string& event : probe.i_events) {
        if (event == "M Indexing each pixel...")
            break;
        pollsBeforeIndexing += event == "C";
    }
    for (bool reused : {false, true}) {
        for (int pixel : {1, 4000, total / 2 - 1, total / 2, total / 2 + 1, total - 300, total}) {
            SCOPED_TRACE(std::string(reused ? "reused" : "new") + " image, cancel at pixel " + std::to_string(pixel));
            tilesetbitmap results[2];
            for (int useTables = 0; useTables < 2; ++useTables) {
                tilesetbitmap& result = results[useTables];
                if (reused) {
                    result.create(source.width(), source.height(), 8);
                    for (int row = 0; row < source.height(); ++row)
                        std::memset(result.pixel_bytes() + row * result.stride(), 200 + row % 50, source.width());
                }
                reduction_run run;
                run.i_result = result;
                reduce(source, useTables == 1, true, pollsBeforeIndexing + pixel, run);
                result = run.i_result;
            }
            EXPECT_EQ(indices(results[1]), indices(results[0]));
        }
    }
}

// A monitor that asks for a report every so many pixels gets one at each multiple and at the last
// pixel, and the same result as without a monitor; a cancel stops at the polled multiple.
TEST(tilesetbitmap, a_monitor_asking_for_fewer_reports_gets_them_at_its_interval)
{
    const bitmap source = noisy_source(24);
    const int total = source.width() * source.height();
    reduction_run unwatched;
    reduce(source, true, false, 0, unwatched);
    std::vector<progress> everyInterval = {{0, total}};
    for (int done = 1000; done < total; done += 1000)
        everyInterval.push_back({done, total});
    everyInterval.push_back({total, total});
    const auto size = static_cast<std::ptrdiff_t>(everyInterval.size());
    for (bool useTables : {true, false}) {
        SCOPED_TRACE(useTables ? "tables" : "tree");
        reduction_run run;
        reduce(source, useTables, true, 0, run, 1000);
        EXPECT_EQ(indices(run.i_result), indices(unwatched.i_result));
        ASSERT_GT(run.i_progress.size(), everyInterval.size() * 2);
        EXPECT_EQ(std::vector<progress>(run.i_progress.begin(), run.i_progress.begin() + size), everyInterval);
        EXPECT_EQ(std::vector<progress>(run.i_progress.end() - size, run.i_progress.end()), everyInterval);

        // The 10th poll of the indexing is at pixel 10000.
        int pollsBeforeIndexing = 0;
        for (const std::string& event : run.i_events) {
            if (event == "M Indexing each pixel...")
                break;
            pollsBeforeIndexing += event == "C";
        }
        reduction_run cancelled;
        reduce(source, useTables, true, pollsBeforeIndexing + 10, cancelled, 1000);
        std::vector<int> expected = indices(run.i_result);
        for (int k = 10000; k < total; ++k) {
            // Pixel k in memory order is image pixel (k % width, height - 1 - k / width).
            const int y = source.height() - 1 - k / source.width();
            expected[static_cast<std::size_t>(y * source.width() + k % source.width())] = 0;
        }
        EXPECT_EQ(indices(cancelled.i_result), expected);
    }
}

namespace {

// A 32-bit image with alpha: seeded colors, and alpha below 128 wherever p_transparent says.
bitmap image_with_alpha(int p_width, int p_height, unsigned p_seed, bool (*p_transparent)(int, int))
{
    bitmap image;
    image.create(p_width, p_height, 32);
    image.set_has_alpha(true);
    std::mt19937 random(p_seed);
    for (int y = 0; y < p_height; ++y)
        for (int x = 0; x < p_width; ++x) {
            std::uint8_t* pixel = image.pixel_bytes() + (p_height - 1 - y) * image.stride() + 4 * x;
            pixel[0] = static_cast<std::uint8_t>(random() % 6 * 50);
            pixel[1] = static_cast<std::uint8_t>(random() % 6 * 50);
            pixel[2] = static_cast<std::uint8_t>(random() % 6 * 50);
            pixel[3] = p_transparent(x, y) ? (x % 2 ? 127 : 0) : (x % 2 ? 128 : 255);
        }
    return image;
}

bool checkered(int p_x, int p_y)
{
    return (p_x / 3 + p_y / 2) % 3 == 0;
}

palette marked_palette()
{
    palette marks;
    for (int i = 0; i < 256; ++i)
        marks.i_colors[i] = color(static_cast<std::uint8_t>(i), 1, 2);
    for (int i = 0; i < 256; ++i)
        marks.set_unusable(i);
    for (int i = 0; i < 24; ++i)
        marks.set_open(i);
    marks.set_fixed(30);
    marks.set_fixed(31);
    return marks;
}

// p_palette's colors and marks.
void copy_palette(const palette& p_from, palette& p_to)
{
    p_to = p_from;  // the colors
    vendrix::copy_marks(p_from, p_to);
}

void expect_same_result(const tilesetbitmap& p_a, const tilesetbitmap& p_b)
{
    ASSERT_EQ(p_a.width(), p_b.width());
    ASSERT_EQ(p_a.height(), p_b.height());
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p_a.i_palette.i_colors[i], p_b.i_palette.i_colors[i]) << "entry " << i;
    for (int y = 0; y < p_a.height(); ++y)
        for (int x = 0; x < p_a.width(); ++x)
            EXPECT_EQ(p_a.index_at(x, y), p_b.index_at(x, y)) << x << "," << y;
}

}  // namespace

TEST(tilesetbitmap, transparent_pixels_become_the_entry_which_no_other_pixel_gets)
{
    const bitmap source = image_with_alpha(21, 14, 7, checkered);
    tilesetbitmap result;
    copy_palette(marked_palette(), result.i_palette);
    result.create_indexed_transparent(source, 5, nullptr);
    ASSERT_EQ(result.bits_per_pixel(), 8);
    EXPECT_EQ(result.transparent_index(), 5);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 21; ++x)
            EXPECT_EQ(result.index_at(x, y) == 5, checkered(x, y)) << x << "," << y;
    // The entry's mark and color are as they were.
    EXPECT_TRUE(result.i_palette.is_open(5));
    EXPECT_EQ(result.i_palette.i_colors[5], color(5, 1, 2));
    EXPECT_TRUE(result.i_palette.is_fixed(30));

    // The colors under transparent pixels play no part: other colors there give the same result.
    bitmap recolored(source);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 21; ++x)
            if (checkered(x, y))
                std::memset(recolored.pixel_bytes() + (13 - y) * recolored.stride() + 4 * x, 0x99, 3);
    tilesetbitmap again;
    copy_palette(marked_palette(), again.i_palette);
    again.create_indexed_transparent(recolored, 5, nullptr);
    expect_same_result(result, again);
}

TEST(tilesetbitmap, without_transparent_pixels_the_entry_is_an_entry_like_any_other)
{
    // All opaque, a 24-bit copy, and a 32-bit image whose fourth byte is not alpha (as in a BMP):
    // each gives what the plain reduction gives, the entry taking pixels under its own mark, and
    // marks no entry transparent. Entry 2 open gets a color and pixels from the reduction; entry
    // 30 fixed keeps its color and takes the pixels of that color.
    const bitmap opaque = image_with_alpha(9, 8, 3, [](int, int) { return false; });
    bitmap unflagged = image_with_alpha(9, 8, 3, [](int, int) { return true; });
    unflagged.set_has_alpha(false);
    bitmap rgb;
    rgb.create(9, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            std::memcpy(rgb.pixel_bytes() + y * rgb.stride() + 3 * x,
                        opaque.pixel_bytes() + y * opaque.stride() + 4 * x, 3);
    EXPECT_FALSE(tilesetbitmap::has_transparent_pixels(opaque));
    EXPECT_FALSE(tilesetbitmap::has_transparent_pixels(unflagged));
    EXPECT_FALSE(tilesetbitmap::has_transparent_pixels(rgb));

    // Entry 30 holds the color of pixel (0, 0).
    palette marks = marked_palette();
    marks.set_open(2);
    const std::uint8_t* first = opaque.pixel_bytes() + 7 * opaque.stride();
    marks.i_colors[30] = color(first[2], first[1], first[0]);
    for (const int entry : {2, 30}) {
        SCOPED_TRACE(entry);
        tilesetbitmap plain;
        copy_palette(marks, plain.i_palette);
        plain.create_indexed(opaque, nullptr);
        bool used = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x)
                used = used || plain.index_at(x, y) == entry;
        ASSERT_TRUE(used) << "the fixture gives the entry no pixel";
        for (const bitmap* source : std::initializer_list<const bitmap*>{&opaque, &unflagged, &rgb}) {
            for (const bool refine : {false, true}) {
                tilesetbitmap result;
                copy_palette(marks, result.i_palette);
                vendrix::reduction_options options;
                options.i_transparentEntry = entry;
                options.i_refine = refine;
                result.create_indexed(*source, nullptr, options);
                if (!refine)
                    expect_same_result(plain, result);
                EXPECT_EQ(result.transparent_index(), -1);
                EXPECT_EQ(result.i_palette.is_open(entry), entry == 2);
                EXPECT_EQ(result.i_palette.is_fixed(entry), entry == 30);
            }
        }
        tilesetbitmap direct;
        copy_palette(marks, direct.i_palette);
        direct.create_indexed_transparent(opaque, entry, nullptr);
        expect_same_result(plain, direct);
        EXPECT_EQ(direct.transparent_index(), -1);
    }
}

TEST(tilesetbitmap, an_image_with_only_transparent_pixels_is_all_the_entry)
{
    const bitmap source = image_with_alpha(4, 3, 1, [](int, int) { return true; });
    EXPECT_TRUE(tilesetbitmap::has_transparent_pixels(source));
    tilesetbitmap result;
    copy_palette(marked_palette(), result.i_palette);
    result.create_indexed_transparent(source, 255, nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(result.index_at(x, y), 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(result.i_palette.i_colors[i], color(static_cast<std::uint8_t>(i), 1, 2));
}

TEST(tilesetbitmap, a_transparent_entry_outside_the_palette_fails)
{
    const bitmap source = image_with_alpha(2, 2, 1, checkered);
    for (int entry : {-1, 256}) {
        tilesetbitmap result;
        try {
            result.create_indexed_transparent(source, entry, nullptr);
            ADD_FAILURE() << entry;
        } catch (const tilesetbitmap::error& e) {
            EXPECT_EQ(e.i_simpleMessage, "The transparent entry must be between 0 and 255.");
            EXPECT_FALSE(result.is_created());
        }
    }
}
