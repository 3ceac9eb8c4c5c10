// Tests of the refined reduction: the marks hold, the error never rises above the exact mode's,
// runs repeat byte for byte, a cancel leaves the documented state, and the exact mode is as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bitmap.h"
#include "colorrefinement.h"
#include "indexingdata.h"
#include "indexpipeline.h"
#include "recording_monitor.h"
#include "reductionerror.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::palette;
using vendrix::reduction_options;
using vendrix::tilesetbitmap;
using vendrix_test::recording_monitor;

namespace {

// Small sources made in code; each is described by its name.
struct source_case {
    const char* i_name;
    int i_width;
    int i_height;
    std::function<color(int, int, std::mt19937&)> i_pixel;
};

std::uint8_t clamp(int p_value)
{
    return static_cast<std::uint8_t>(p_value < 0 ? 0 : p_value > 255 ? 255 : p_value);
}

const std::vector<source_case>& sources()
{
    static const std::vector<source_case> cases = {
        // Smooth gradients with a little noise: far more colors than entries, like a photograph.
        {"noisy gradient", 96, 64,
         [](int p_x, int p_y, std::mt19937& p_random) {
             const int noise = static_cast<int>(p_random() % 9) - 4;
             return color(clamp(p_x * 2 + noise), clamp(p_y * 3 + noise), clamp(128 + p_x - p_y));
         }},
        // Grey stone with green moss in tiles: the case where box centres go pink.
        {"grey and green tiles", 64, 64,
         [](int p_x, int p_y, std::mt19937& p_random) {
             const int grey = 150 + static_cast<int>(p_random() % 40);
             if ((p_x / 8 + p_y / 8) % 3 == 0)
                 return color(clamp(grey / 3), clamp(grey - 20 + static_cast<int>(p_random() % 30)), clamp(grey / 4));
             return color(clamp(grey), clamp(grey + 2), clamp(grey - 3));
         }},
        // Uniform noise over the whole cube.
        {"random colors", 50, 40,
         [](int, int, std::mt19937& p_random) {
             return color(static_cast<std::uint8_t>(p_random()), static_cast<std::uint8_t>(p_random()),
                          static_cast<std::uint8_t>(p_random()));
         }},
        // Few colors, each on many pixels.
        {"twenty colors", 40, 30,
         [](int p_x, int p_y, std::mt19937&) {
             const int k = (p_x / 4 + p_y / 5 * 7) % 20;
             return color(clamp(k * 12), clamp(255 - k * 11), clamp((k * 53) % 256));
         }},
    };
    return cases;
}

bitmap make_source(const source_case& p_case, int p_depth = 24)
{
    bitmap image;
    image.create(p_case.i_width, p_case.i_height, p_depth);
    std::mt19937 random(7);
    const int bytes = p_depth / 8;
    for (int y = 0; y < p_case.i_height; ++y)
        for (int x = 0; x < p_case.i_width; ++x) {
            const color c = p_case.i_pixel(x, y, random);
            std::uint8_t* pixel = image.pixel_bytes() +
                                  static_cast<std::size_t>(p_case.i_height - 1 - y) * image.stride() +
                                  static_cast<std::size_t>(x * bytes);
            pixel[0] = c.i_blue;
            pixel[1] = c.i_green;
            pixel[2] = c.i_red;
            if (bytes == 4)
                pixel[3] = 255;
        }
    return image;
}

// Marks for the reductions, each described by its name.
struct marks_case {
    const char* i_name;
    std::function<void(palette&)> i_mark;
};

const std::vector<marks_case>& mark_cases()
{
    static const std::vector<marks_case> cases = {
        {"all open",
         [](palette& p_marks) {
             for (int i = 0; i < 256; ++i)
                 p_marks.set_open(i);
         }},
        {"16 open",
         [](palette& p_marks) {
             for (int i = 0; i < 16; ++i)
                 p_marks.set_open(i);
         }},
        {"fixed 0-15, unusable 240-255",
         [](palette& p_marks) {
             for (int i = 0; i < 256; ++i)
                 p_marks.set_open(i);
             for (int i = 0; i < 16; ++i) {
                 p_marks.set_fixed(i);
                 p_marks.i_colors[i] = color(clamp(i * 17), clamp(255 - i * 17), clamp(i * 8));
             }
             for (int i = 240; i < 256; ++i) {
                 p_marks.set_unusable(i);
                 p_marks.i_colors[i] = color(1, 2, 3);
             }
         }},
        {"fixed, open and unusable interleaved, 40 open",
         [](palette& p_marks) {
             for (int i = 0; i < 256; ++i) {
                 p_marks.i_colors[i] = color(clamp(i), clamp(i * 7 % 256), clamp(255 - i));
                 if (i % 5 == 0)
                     p_marks.set_fixed(i);
                 else if (i % 5 == 1 && i < 200)
                     p_marks.set_open(i);
                 else
                     p_marks.set_unusable(i);
             }
         }},
        {"fixed grey and green, 6 open",
         [](palette& p_marks) {
             p_marks.set_fixed(3);
             p_marks.i_colors[3] = color(165, 167, 162);
             p_marks.set_fixed(200);
             p_marks.i_colors[200] = color(50, 160, 40);
             for (int i = 10; i < 16; ++i)
                 p_marks.set_open(i);
         }},
    };
    return cases;
}

palette marked(const marks_case& p_case)
{
    palette marks;  // every entry unusable and black
    p_case.i_mark(marks);
    return marks;
}

struct run {
    explicit run(int p_cancelAtPoll = 0) : i_monitor(p_cancelAtPoll) {}

    tilesetbitmap i_result;
    recording_monitor i_monitor;
};

// Gives p_target the colors and marks of p_marks.
void prepare(const palette& p_marks, palette& p_target)
{
    p_target = p_marks;  // the colors
    vendrix::copy_marks(p_marks, p_target);
}

void reduce(const bitmap& p_source, const palette& p_marks, const reduction_options& p_options, run& p_run)
{
    prepare(p_marks, p_run.i_result.i_palette);
    p_run.i_result.create_indexed(p_source, &p_run.i_monitor, p_options);
}

std::vector<std::uint8_t> pixel_bytes(const bitmap& p_image)
{
    const std::uint8_t* begin = p_image.pixel_bytes();
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::size_t>(p_image.stride()) * p_image.height());
}

reduction_options refined(int p_transparentEntry = -1)
{
    reduction_options options;
    options.i_refine = true;
    options.i_transparentEntry = p_transparentEntry;
    return options;
}

}  // namespace

// Fixed entries keep their index, mark and color; every pixel goes to a nearest usable entry (so a
// fixed color still draws the pixels nearest to it); unusable entries keep their color and are
// never chosen; new colors go only into open entries.
TEST(colorrefinement, the_marks_hold_under_refinement)
{
    for (const source_case& source : sources())
        for (const marks_case& marks : mark_cases()) {
            SCOPED_TRACE(std::string(source.i_name) + ", " + marks.i_name);
            const bitmap image = make_source(source);
            const palette given = marked(marks);
            run refinedRun;
            reduce(image, given, refined(), refinedRun);
            const palette& result = refinedRun.i_result.i_palette;
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(result.is_open(i), given.is_open(i)) << i;
                EXPECT_EQ(result.is_fixed(i), given.is_fixed(i)) << i;
                if (!given.is_open(i)) {
                    EXPECT_EQ(result.i_colors[i], given.i_colors[i]) << i;
                }
            }
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const color pixel = image.color_at(x, y);
                    const int entry = refinedRun.i_result.index_at(x, y);
                    ASSERT_FALSE(given.is_unusable(entry)) << x << "," << y;
                    const int nearest = result.nearest_color(pixel);
                    ASSERT_EQ(result.i_colors[entry].dist_sq(pixel), result.i_colors[nearest].dist_sq(pixel));
                }
        }
}

// The transparent entry is chosen for the transparent pixels only, with and without refinement.
TEST(colorrefinement, the_transparent_entry_is_kept_for_transparent_pixels)
{
    bitmap image = make_source(sources()[0], 32);
    image.set_has_alpha(true);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.pixel_bytes()[static_cast<std::size_t>(y) * image.stride() + static_cast<std::size_t>(4 * x) + 3] =
                (x + y) % 5 == 0 ? 0 : 255;
    for (const marks_case& marks : mark_cases()) {
        SCOPED_TRACE(marks.i_name);
        palette given = marked(marks);
        const int transparent = given.is_open(11) ? 11 : given.is_fixed(200) ? 200 : 0;
        run refinedRun;
        reduce(image, given, refined(transparent), refinedRun);
        EXPECT_EQ(refinedRun.i_result.transparent_index(), transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int row = image.height() - 1 - y;
                const bool isTransparent =
                    image.pixel_bytes()[static_cast<std::size_t>(row) * image.stride() + 4u * x + 3] == 0;
                ASSERT_EQ(refinedRun.i_result.index_at(x, y) == transparent, isTransparent) << x << "," << y;
            }
    }
}

// On every source and every set of marks the refined result lies no farther from the source than
// the exact one, and for images with many colors strictly closer.
TEST(colorrefinement, refined_error_is_never_above_the_exact_modes)
{
    for (const source_case& source : sources())
        for (const marks_case& marks : mark_cases()) {
            SCOPED_TRACE(std::string(source.i_name) + ", " + marks.i_name);
            const bitmap image = make_source(source);
            run exactRun;
            run refinedRun;
            reduce(image, marked(marks), reduction_options(), exactRun);
            reduce(image, marked(marks), refined(), refinedRun);
            const auto exact = vendrix::measure_reduction(image, exactRun.i_result);
            const auto refinedError = vendrix::measure_reduction(image, refinedRun.i_result);
            EXPECT_LE(refinedError.i_squaredError, exact.i_squaredError);
            if (std::string(source.i_name) != "twenty colors") {
                EXPECT_LT(refinedError.i_squaredError, exact.i_squaredError);
            }
        }
}

// An image with no more colors than open entries comes out exactly.
TEST(colorrefinement, few_colors_stay_exact)
{
    const bitmap image = make_source(sources()[3]);
    run refinedRun;
    reduce(image, marked(mark_cases()[0]), refined(), refinedRun);
    EXPECT_EQ(vendrix::measure_reduction(image, refinedRun.i_result).i_squaredError, 0);
    EXPECT_EQ(vendrix::measure_reduction(image, refinedRun.i_result).i_entriesUsed, 20);
}

// Two runs give the same palette, pixels, log and progress, with or without a monitor.
TEST(colorrefinement, runs_repeat_byte_for_byte)
{
    for (const source_case& source : sources()) {
        SCOPED_TRACE(source.i_name);
        const bitmap image = make_source(source);
        const palette given = marked(mark_cases()[2]);
        run first;
        run second;
        reduce(image, given, refined(), first);
        reduce(image, given, refined(), second);
        EXPECT_EQ(0, std::memcmp(&first.i_result.i_palette, &second.i_result.i_palette, sizeof(palette)));
        EXPECT_EQ(pixel_bytes(first.i_result), pixel_bytes(second.i_result));
        EXPECT_EQ(first.i_monitor.i_events, second.i_monitor.i_events);

        tilesetbitmap quiet;
        prepare(given, quiet.i_palette);
        quiet.create_indexed(image, nullptr, refined());
        EXPECT_EQ(0, std::memcmp(&first.i_result.i_palette, &quiet.i_palette, sizeof(palette)));
        EXPECT_EQ(pixel_bytes(first.i_result), pixel_bytes(quiet));
    }
}

// The log of a refined run is the exact run's log with the refinement's lines after the
// subdivision's; only the count of unused colors may differ.
TEST(colorrefinement, log_adds_the_refinement_after_the_subdivision)
{
    const bitmap image = make_source(sources()[0]);
    run exactRun;
    run refinedRun;
    reduce(image, marked(mark_cases()[2]), reduction_options(), exactRun);
    reduce(image, marked(mark_cases()[2]), refined(), refinedRun);
    std::vector<std::string> withoutRefinement;
    std::vector<std::string> refinementLines;
    bool inRefinement = false;
    for (const std::string& message : refinedRun.i_monitor.i_messages) {
        if (message == "Beginning color refinement...\n")
            inRefinement = true;
        (inRefinement ? refinementLines : withoutRefinement).push_back(message);
        if (message == "Color refinement complete.\n")
            inRefinement = false;
    }
    ASSERT_EQ(withoutRefinement.size(), exactRun.i_monitor.i_messages.size());
    for (std::size_t k = 0; k < withoutRefinement.size(); ++k) {
        if (exactRun.i_monitor.i_messages[k].ends_with(" colors unused.\n"))
            EXPECT_TRUE(withoutRefinement[k].ends_with(" colors unused.\n"));
        else
            EXPECT_EQ(withoutRefinement[k], exactRun.i_monitor.i_messages[k]);
    }
    ASSERT_EQ(refinementLines.size(), 3u);
    const auto& exactMessages = exactRun.i_monitor.i_messages;
    const auto subdivisionDone =
        std::find(refinedRun.i_monitor.i_messages.begin(), refinedRun.i_monitor.i_messages.end(),
                  std::string("Color subdivision complete.\n"));
    ASSERT_NE(subdivisionDone, refinedRun.i_monitor.i_messages.end());
    EXPECT_EQ(*(subdivisionDone + 1), "Beginning color refinement...\n");
    EXPECT_NE(std::find(exactMessages.begin(), exactMessages.end(), "Color subdivision complete.\n"),
              exactMessages.end());
    // The counts: seeded colors, passes and the errors of both modes.
    const std::string& counts = refinementLines[1];
    EXPECT_TRUE(counts.starts_with("    ")) << counts;
    EXPECT_NE(counts.find(" colors seeded by splitting.\n    "), std::string::npos) << counts;
    EXPECT_NE(counts.find(" refinement passes.\n    Mean squared color error: "), std::string::npos) << counts;
    EXPECT_NE(counts.find(" (subdivision: "), std::string::npos) << counts;
    EXPECT_EQ(refinementLines[2], "Color refinement complete.\n");
}

// A cancel at any poll of the refinement leaves what a cancel elsewhere before the palette fill
// leaves: the palette's colors and marks as they were, no bitmap, no progress after the poll, and
// the log up to the refinement's start (plus the unused-color line, as after a cancelled
// subdivision).
TEST(colorrefinement, cancel_during_refinement_leaves_the_documented_state)
{
    const bitmap image = make_source(sources()[1]);
    const palette given = marked(mark_cases()[3]);
    run complete;
    reduce(image, given, refined(), complete);
    int firstPoll = 0;
    int lastPoll = 0;
    int polls = 0;
    std::size_t messagesBefore = 0;
    int sent = 0;
    bool inRefinement = false;
    for (const std::string& event : complete.i_monitor.i_events) {
        if (event == "M Beginning color refinement...\n") {
            inRefinement = true;
            messagesBefore = static_cast<std::size_t>(sent) + 1;
        }
        if (event[0] == 'M') {
            ++sent;
            if (event.find("colors seeded by splitting") != std::string::npos)
                inRefinement = false;
        }
        if (event == "C") {
            ++polls;
            if (inRefinement) {
                firstPoll = firstPoll == 0 ? polls : firstPoll;
                lastPoll = polls;
            }
        }
    }
    ASSERT_GT(lastPoll, firstPoll + 10) << "the refinement polls as it goes";
    for (int poll = firstPoll; poll <= lastPoll; ++poll) {
        SCOPED_TRACE("cancel at poll " + std::to_string(poll));
        run cancelled(poll);
        reduce(image, given, refined(), cancelled);
        EXPECT_FALSE(cancelled.i_result.is_created());
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(cancelled.i_result.i_palette.i_colors[i], given.i_colors[i]) << i;
            ASSERT_EQ(cancelled.i_result.i_palette.is_open(i), given.is_open(i)) << i;
            ASSERT_EQ(cancelled.i_result.i_palette.is_fixed(i), given.is_fixed(i)) << i;
        }
        int seen = 0;
        for (const std::string& event : cancelled.i_monitor.i_events) {
            seen += event == "C";
            if (seen >= poll) {
                EXPECT_NE(event[0], 'P');
            }
        }
        const auto& messages = cancelled.i_monitor.i_messages;
        ASSERT_EQ(messages.size(), messagesBefore + 1);
        EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + messagesBefore),
                  std::vector<std::string>(complete.i_monitor.i_messages.begin(),
                                           complete.i_monitor.i_messages.begin() + messagesBefore));
        EXPECT_TRUE(messages.back().ends_with(" colors unused.\n"));
    }
}

// Without refinement the options overload is the old call: same palette, pixels and events, with
// and without a transparent entry.
TEST(colorrefinement, the_exact_mode_is_unchanged_by_the_options)
{
    bitmap image = make_source(sources()[0], 32);
    image.set_has_alpha(true);
    image.pixel_bytes()[3] = 0;
    const palette given = marked(mark_cases()[2]);
    for (int transparent : {-1, 20}) {
        SCOPED_TRACE("transparent " + std::to_string(transparent));
        run byOptions;
        reduction_options options;
        options.i_transparentEntry = transparent;
        reduce(image, given, options, byOptions);
        run byOldCall;
        prepare(given, byOldCall.i_result.i_palette);
        if (transparent < 0)
            byOldCall.i_result.create_indexed(image, &byOldCall.i_monitor);
        else
            byOldCall.i_result.create_indexed_transparent(image, transparent, &byOldCall.i_monitor);
        EXPECT_EQ(0, std::memcmp(&byOptions.i_result.i_palette, &byOldCall.i_result.i_palette, sizeof(palette)));
        EXPECT_EQ(pixel_bytes(byOptions.i_result), pixel_bytes(byOldCall.i_result));
        EXPECT_EQ(byOptions.i_monitor.i_events, byOldCall.i_monitor.i_events);
        EXPECT_EQ(byOptions.i_result.transparent_index(), byOldCall.i_result.transparent_index());
    }
}

// A transparent entry outside 0..255 (other than -1 for none) is refused as by
// create_indexed_transparent.
TEST(colorrefinement, an_out_of_range_transparent_entry_is_refused)
{
    const bitmap image = make_source(sources()[3]);
    for (int entry : {-2, 256}) {
        tilesetbitmap result;
        result.i_palette.set_open(0);
        try {
            result.create_indexed(image, nullptr, refined(entry));
            ADD_FAILURE() << entry;
        } catch (const tilesetbitmap::error& caught) {
            EXPECT_EQ(caught.i_simpleMessage, "The transparent entry must be between 0 and 255.");
        }
    }
}

// With many colors each step assigns them in two halves on two threads: the colors, the outcome
// and every monitor call are those of one thread, also when a poll inside a step cancels.
TEST(colorrefinement, two_threads_give_what_one_thread_gives)
{
    // 135000 distinct colors: every step polls once before it and inside it before colors 65535
    // (first half) and 131071 (second half).
    std::vector<color> colors;
    std::vector<int> counts;
    std::mt19937 random(21);
    for (std::uint32_t k = 0; colors.size() < 135000; ++k) {
        const std::uint32_t rgb = k * 2654435761u >> 8;
        colors.emplace_back(static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                            static_cast<std::uint8_t>(rgb >> 16));
        counts.push_back(1 + static_cast<int>(random() % 50));
    }
    const palette marks = marked(mark_cases()[2]);
    struct outcome_run {
        std::vector<color> i_colors;
        vendrix::colorrefinement::outcome i_outcome;
        std::vector<std::string> i_events;
    };
    const auto refine = [&](int p_twoThreadsFrom, int p_cancelAtPoll) {
        const int saved = vendrix::colorrefinement::s_twoThreadsFrom;
        vendrix::colorrefinement::s_twoThreadsFrom = p_twoThreadsFrom;
        outcome_run result;
        result.i_colors.assign(240, color(9, 9, 9));
        for (std::size_t j = 0; j < result.i_colors.size(); ++j)
            result.i_colors[j] = colors[j * 601];
        recording_monitor monitor(p_cancelAtPoll);
        result.i_outcome =
            vendrix::colorrefinement::refine(colors.data(), counts.data(), static_cast<int>(colors.size()), marks,
                                             result.i_colors.data(), 240, &monitor);
        result.i_events = monitor.i_events;
        vendrix::colorrefinement::s_twoThreadsFrom = saved;
        return result;
    };
    const outcome_run one = refine(1 << 30, 0);
    ASSERT_GT(one.i_outcome.i_passes, 1);
    const int polls = static_cast<int>(std::count(one.i_events.begin(), one.i_events.end(), "C"));
    // The last step's poll in the first half, then in the second.
    for (int cancelAt : {0, polls - 2, polls - 1}) {
        SCOPED_TRACE("cancel at poll " + std::to_string(cancelAt));
        const outcome_run single = cancelAt == 0 ? one : refine(1 << 30, cancelAt);
        const outcome_run two = refine(1000, cancelAt);
        EXPECT_EQ(two.i_colors, single.i_colors);
        EXPECT_EQ(two.i_outcome.i_passes, single.i_outcome.i_passes);
        EXPECT_EQ(two.i_outcome.i_error, single.i_outcome.i_error);
        EXPECT_EQ(two.i_outcome.i_cancelled, single.i_outcome.i_cancelled);
        EXPECT_EQ(two.i_events, single.i_events);
    }
}

// A refined reduction of an image large enough for the dense count tables gives what counting
// every pixel into the tree gives: the refinement breaks ties by the position of a color, so the
// colors reach it in the tree's order either way. In Oklab the tables' indexing finds the entries
// from the Oklab values the refinement kept, the tree's from each pixel's color.
TEST(colorrefinement, the_dense_tables_give_the_trees_refined_palette)
{
    bitmap image;
    image.create(320, 256, 24);
    std::mt19937 random(31);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Blocks of a few hundred colors, each color on one or two pixels: many equal errors.
            const int block = (x / 40 + y / 32 * 8) % 12;
            std::uint8_t* pixel = image.pixel_bytes() + static_cast<std::size_t>(y) * image.stride() + x * 3;
            pixel[0] = static_cast<std::uint8_t>(block * 20 + random() % 8);
            pixel[1] = static_cast<std::uint8_t>(255 - block * 20 - random() % 8);
            pixel[2] = static_cast<std::uint8_t>((block * 90 + random() % 8) % 256);
        }
    for (const vendrix::color_space space : {vendrix::color_space::rgb, vendrix::color_space::oklab}) {
        for (const marks_case& marks : mark_cases()) {
            SCOPED_TRACE(std::string(vendrix::color_space_name(space)) + " " + marks.i_name);
            tilesetbitmap results[2];
            for (int useTables = 0; useTables < 2; ++useTables) {
                prepare(marked(marks), results[useTables].i_palette);
                vendrix::indexingdata data(nullptr, &image, &results[useTables], &results[useTables].i_palette);
                data.i_useColorTables = useTables == 1;
                data.i_refine = true;
                data.i_colorSpace = space;
                vendrix::index_reduce(data);
            }
            EXPECT_EQ(0, std::memcmp(&results[0].i_palette, &results[1].i_palette, sizeof(palette)));
            EXPECT_EQ(pixel_bytes(results[0]), pixel_bytes(results[1]));
        }
    }
}
