// The worker of a source load: its log, the rows it reports, a cancel that stops it, a failure
// kept for the window, and the one progress over a whole reduction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitmap.h"
#include "fakewindow.h"
#include "reductionprogress.h"
#include "sourceloadthread.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix_win::reductionprogress;
using vendrix_win::sourceloadthread;
using vendrix_win_test::fakewindow;
using strings = std::vector<std::string>;

namespace {

// A file name of its own in the temporary folder, removed when the object goes.
class scratchfile {
public:
    explicit scratchfile(const std::string& p_name)
        : i_path(
              (std::filesystem::temp_directory_path() / ("vendrix-load-" + std::to_string(::getpid()) + "-" + p_name))
                  .string())
    {
    }
    ~scratchfile() { std::remove(i_path.c_str()); }
    const std::string& path() const { return i_path; }

private:
    std::string i_path;
};

// A 24-bit image of p_width x p_height with a pattern of colors.
bitmap pattern(int p_width, int p_height)
{
    bitmap image;
    image.create(p_width, p_height, 24);
    for (int y = 0; y < p_height; ++y)
        for (int x = 0; x < p_width * 3; ++x)
            image.pixel_bytes()[y * image.stride() + x] = static_cast<std::uint8_t>(x * 5 + y * 3);
    return image;
}

// Runs one load on its own thread against a fake window and returns what the window applied.
strings run_load(sourceloadthread& p_load, fakewindow& p_window)
{
    p_window.start();
    std::thread thread([&] { p_load.thread_proc(); });
    thread.join();
    p_window.stop();
    return p_window.events();
}

}  // namespace

TEST(sourceloadthread, a_load_logs_its_file_reports_rows_and_ends_with_done)
{
    scratchfile file("pattern.png");
    pattern(20, 600).save(file.path(), bitmap::png_file);
    fakewindow window;
    bitmap target;
    int finishedHeight = 0;
    sourceloadthread load(window.handoff(), file.path(), &target,
                          [&](const bitmap& p_loaded) { finishedHeight = p_loaded.height(); });
    const strings events = run_load(load, window);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), "M Loading " + file.path() + "...\r\n");
    EXPECT_EQ(events[events.size() - 2], "P 256/256");
    EXPECT_EQ(events.back(), "D");
    EXPECT_TRUE(std::is_sorted(events.begin() + 1, events.end() - 1, [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(2)) < std::stoi(b.substr(2));
    }));
    EXPECT_TRUE(target.is_created());
    EXPECT_EQ(finishedHeight, 600);
    EXPECT_FALSE(load.failure());
    EXPECT_FALSE(load.cancelled());
}

TEST(sourceloadthread, a_cancel_stops_the_load_at_its_next_poll_and_leaves_no_image)
{
    scratchfile file("pattern.bmp");
    pattern(20, 600).save(file.path(), bitmap::bmp_file);
    fakewindow window;
    bitmap target;
    bool finished = false;
    sourceloadthread load(window.handoff(), file.path(), &target, [&](const bitmap&) { finished = true; });
    // The request comes while the worker waits for its first text to be shown.
    window.i_onMessage = [&](const std::string&) { load.cancel(); };
    const strings events = run_load(load, window);
    // The first poll, after 2 of the 600 rows.
    EXPECT_EQ(events, (strings{"M Loading " + file.path() + "...\r\n", "P 0/256", "M Canceled.\r\n", "D"}));
    EXPECT_FALSE(target.is_created());
    EXPECT_FALSE(finished);
    EXPECT_TRUE(load.cancelled());
    EXPECT_FALSE(load.failure());
}

TEST(sourceloadthread, a_failed_load_keeps_the_error_for_the_window)
{
    scratchfile file("missing.bmp");
    fakewindow window;
    bitmap target;
    sourceloadthread load(window.handoff(), file.path(), &target);
    const strings events = run_load(load, window);
    EXPECT_EQ(events, (strings{"M Loading " + file.path() + "...\r\n", "D"}));
    ASSERT_TRUE(load.failure());
    EXPECT_EQ(load.failure()->i_simpleMessage, "Failed to open the file " + file.path() + ".");
    EXPECT_FALSE(target.is_created());
    EXPECT_FALSE(load.cancelled());
}

namespace {

// Records what a monitor passes on.
class recorder : public vendrix::progressmonitor {
public:
    void set_progress(int p_current, int p_total) override { i_calls.emplace_back(p_current, p_total); }
    void add_message(const std::string& p_message) override { i_log += p_message; }
    bool cancel() const override { return false; }
    std::vector<std::pair<int, int>> i_calls;
    std::string i_log;
};

}  // namespace

// The steps of a reduction each report from their own start; passed on, they move one bar once
// over the whole run: one total, never back, from 0 to the end.
TEST(reductionprogress, each_run_moves_one_bar_from_start_to_end)
{
    const bitmap source = pattern(300, 200);
    for (const bool refine : {false, true}) {
        SCOPED_TRACE(refine ? "refined" : "default");
        vendrix::tilesetbitmap result;
        for (int i = 0; i < 256; ++i)
            result.i_palette.set_open(i);
        recorder out;
        reductionprogress wholeRun(out, refine);
        vendrix::reduction_options options;
        options.i_refine = refine;
        result.create_indexed(source, &wholeRun, options);
        ASSERT_TRUE(result.is_created());
        ASSERT_GT(out.i_calls.size(), 20u);
        EXPECT_EQ(out.i_calls.front(), std::make_pair(0, reductionprogress::UNITS));
        EXPECT_EQ(out.i_calls.back(), std::make_pair(reductionprogress::UNITS, reductionprogress::UNITS));
        for (std::size_t k = 1; k < out.i_calls.size(); ++k) {
            EXPECT_GT(out.i_calls[k].first, out.i_calls[k - 1].first) << k;
            EXPECT_EQ(out.i_calls[k].second, reductionprogress::UNITS) << k;
        }
        EXPECT_NE(out.i_log.find("Color reduction complete.\n"), std::string::npos);
    }
}
