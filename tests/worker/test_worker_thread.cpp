// The worker's body: its texts and their order, failures caught into the log, cancellation, and
// a cancel request racing the release of the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bitmap.h"
#include "colorreductionthread.h"
#include "fakewindow.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::progressmonitor;
using vendrix::tilesetbitmap;
using vendrix_win::colorreductionthread;
using vendrix_win_test::fakewindow;
using strings = std::vector<std::string>;

namespace {

// Runs one worker on its own thread against a fake window and returns what the window applied.
// p_onMessage runs on the fake user-interface thread after each message.
strings run_worker(const bitmap* p_source, tilesetbitmap* p_final, colorreductionthread::reducer p_reducer,
                   std::function<void(colorreductionthread&, const std::string&)> p_onMessage = {})
{
    // The window and worker live only for this call, and both are gone by the time the events are
    // returned.
    fakewindow window;
    colorreductionthread worker(window.handoff(), p_source, p_final, std::move(p_reducer));
    if (p_onMessage) {
        // The hook captures the worker and p_onMessage by reference. It runs on the fake interface
        // thread, between window.start() and window.stop(), both inside this function.
        window.i_onMessage = [&](const std::string& p_message) { p_onMessage(worker, p_message); };
    }
    window.start();
    std::thread thread([&] { worker.thread_proc(); });
    // Joining before stopping the window means every message the worker posts is there before the
    // window stops.
    thread.join();
    window.stop();
    return window.events();
}

// Drops the progress events because their number depends on how often the reduction reports.
// Message and done events stay in order. Every event has a letter prefix, so p_event[0] is always
// present.
strings without_progress(strings p_events)
{
    p_events.erase(
        std::remove_if(p_events.begin(), p_events.end(), [](const std::string& p_event) { return p_event[0] == 'P'; }),
        p_events.end());
    return p_events;
}

// A 1 x 1 source of color (10, 20, 30) at 24 bits per pixel.
void make_source(bitmap& p_source)
{
    p_source.create(1, 1, 24);
    // The bytes go in the reverse of the color's order: 30, 20, 10 yields color(10, 20, 30), as
    // checked after the real reduction.
    p_source.pixel_bytes()[0] = 30;
    p_source.pixel_bytes()[1] = 20;
    p_source.pixel_bytes()[2] = 10;
}

// Every run that reaches the reducer is framed by these texts. Runs that stop on missing bitmaps
// keep only the first line and the done event. The last text has no line ending.
const strings HEAD = {"M Worker thread started.\r\n", "M Starting color reduction...\r\n"};
const strings TAIL = {"M Worker thread done.", "D"};

strings framed(const strings& p_middle)
{
    strings all = HEAD;
    all.insert(all.end(), p_middle.begin(), p_middle.end());
    all.insert(all.end(), TAIL.begin(), TAIL.end());
    return all;
}

}  // namespace

TEST(colorreductionthread, a_complete_run_sends_the_worker_texts_around_the_reductions_own)
{
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    // One open slot lets the reduction pick the single source color, which the log reports as 0
    // fixed and 1 open colors.
    final.i_palette.set_open(0);

    // An empty reducer makes the worker run the real reduction, so the texts in between are the
    // reduction's own, passed on unchanged with their bare newlines.
    const strings events = run_worker(&source, &final, {});
    EXPECT_EQ(without_progress(events),
              framed({
                  "M Looking at the given palette...",
                  "M done.\n    0 fixed colors.\n    1 open colors.\n",
                  "M     1 pixels in bitmap.\nCounting all the colors in the source bitmap...",
                  "M done.\n    1 unique colors found.\n",
                  "M Beginning color subdivision...\n",
                  "M Color subdivision complete.\n",
                  "M     0 colors unused.\n",
                  "M Arranging the final palette colors...",
                  "M done.\n",
                  "M Filling in the palette...",
                  "M done\n",
                  "M Indexing each pixel...",
                  "M done.\n",
                  "M Color reduction complete.\n",
              }));
    // Counting and indexing a single pixel: (0, 1) then (1, 1) each time.
    const auto counting = std::find(events.begin(), events.end(),
                                    "M     1 pixels in bitmap.\nCounting all the colors in the source bitmap...");
    ASSERT_NE(counting, events.end());
    // With one pixel the total is 1, which is at most 256, so it passes unscaled: (0, 1) then (1,
    // 1).
    EXPECT_EQ(strings(counting + 1, counting + 3), (strings{"P 0/1", "P 1/1"}));
    const auto indexing = std::find(events.begin(), events.end(), "M Indexing each pixel...");
    ASSERT_NE(indexing, events.end());
    EXPECT_EQ(strings(indexing + 1, indexing + 3), (strings{"P 0/1", "P 1/1"}));

    ASSERT_TRUE(final.is_created());
    EXPECT_EQ(final.index_at(0, 0), 0);
    EXPECT_EQ(final.i_palette.i_colors[0], vendrix::color(10, 20, 30));
}

TEST(colorreductionthread, progress_is_scaled_and_messages_pass_unchanged)
{
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    const strings events = run_worker(&source, &final, [](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) {
        p_monitor->set_progress(0, 1000);
        p_monitor->set_progress(3, 1000);  // still 0 of 256
        p_monitor->add_message("a\nb");
        p_monitor->set_progress(1000, 1000);
    });
    // The 3 of 1000 scales to 0 again and is suppressed, while 1000 of 1000 becomes 256 of 256.
    // The message keeps its bare newline, unlike the worker's own texts, which end in \r\n.
    EXPECT_EQ(events, framed({"P 0/256", "M a\nb", "P 256/256"}));
}

TEST(colorreductionthread, failures_of_the_reduction_are_logged_and_the_run_still_ends)
{
    struct failurecase {
        const char* i_name;
        std::function<void()> i_throw;
        strings i_logged;
    };
    // Each case throws a different kind of failure. A reduction error logs its simple message,
    // then a debug header, then its detail with each \n turned into \r\n. Out of memory gets a
    // fixed text, other exceptions log their what() text, and a thrown non-class gets "Unknown
    // error.". In every case the framing tail still follows.
    const std::vector<failurecase> cases = {
        {"reduction error",
         [] {
             throw tilesetbitmap::error(tilesetbitmap::error::indexing_failed, "Simple message.",
                                        "tilesetbitmap::create_indexed\n\tReason.\n\tUnable to create.\n");
         },
         {"M Color reduction failed due to an error:\r\n", "M Simple message.", "M \r\n\r\nDebug:\r\n",
          "M tilesetbitmap::create_indexed\r\n\tReason.\r\n\tUnable to create.\r\n"}},
        {"out of memory",
         [] { throw std::bad_alloc(); },
         {"M Color reduction failed due to an error:\r\n", "M Not enough memory to complete the color reduction.",
          "M \r\n"}},
        {"other exception",
         [] { throw std::runtime_error("Something broke."); },
         {"M Color reduction failed due to an error:\r\n", "M Something broke.", "M \r\n"}},
        {"not an exception class",
         [] { throw 7; },
         {"M Color reduction failed due to an error:\r\n", "M Unknown error.", "M \r\n"}},
    };
    // Each case gets fresh bitmaps so that one case's failure leaves nothing behind for the next.
    for (const failurecase& c : cases) {
        bitmap source;
        make_source(source);
        tilesetbitmap final;
        const strings events =
            run_worker(&source, &final, [&](tilesetbitmap&, const bitmap&, progressmonitor*) { c.i_throw(); });
        EXPECT_EQ(events, framed(c.i_logged)) << c.i_name;
    }
}

TEST(colorreductionthread, the_real_depth_error_reaches_the_log)
{
    bitmap source;
    // A 4-bit source goes through the real reduction, which rejects the depth. The worker logs
    // that error's own simple and debug texts.
    source.create(2, 2, 4);
    tilesetbitmap final;
    const strings events = run_worker(&source, &final, {});
    EXPECT_EQ(events, framed({"M Color reduction failed due to an error:\r\n",
                              "M Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.",
                              "M \r\n\r\nDebug:\r\n",
                              "M tilesetbitmap::create_indexed\tSource bitmap bits per pixel is unsupported.\r\n"
                              "\tSource bitmap must be at either 32, 24, 16, or 8 bits per pixel.\r\n"
                              "\tSource bits per pixel: 4\r\n\tUnable to create.\r\n"}));
    EXPECT_FALSE(final.is_created());
}

TEST(colorreductionthread, missing_bitmaps_end_the_run_early_without_reducing)
{
    bitmap source;
    make_source(source);
    bitmap notCreated;
    tilesetbitmap final;
    bool reduced = false;
    const colorreductionthread::reducer reducer = [&](tilesetbitmap&, const bitmap&, progressmonitor*) {
        reduced = true;
    };
    // A null source and a null final give the same text. Neither run sends the starting text or
    // the worker's done text, only the done event.
    const strings noSource = {"M Worker thread started.\r\n",
                              "M Error: Source or final bitmap is NULL.  Unable to continue.\r\n", "D"};
    EXPECT_EQ(run_worker(nullptr, &final, reducer), noSource);
    EXPECT_EQ(run_worker(&source, nullptr, reducer), noSource);
    EXPECT_EQ(run_worker(&notCreated, &final, reducer),
              (strings{"M Worker thread started.\r\n", "M There is no source bitmap.\r\n", "D"}));
    // None of the three runs reached the reducer.
    EXPECT_FALSE(reduced);
}

TEST(colorreductionthread, a_cancel_mid_run_stops_the_reduction_and_is_logged)
{
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    const strings events = run_worker(
        &source, &final,
        [](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) {
            p_monitor->add_message("Indexing each pixel...");
            // The reducer spins until the cancel reaches its monitor, so this test hangs if the
            // window's cancel never gets through.
            while (!p_monitor->cancel()) {
                std::this_thread::yield();
            }
        },
        [](colorreductionthread& p_worker, const std::string& p_message) {
            // The user clicks "Cancel" once the window shows this text.
            if (p_message == "Indexing each pixel...") {
                p_worker.cancel();
            }
        });
    // After a cancel the log shows "Canceled." instead of any failure text, and the framing tail
    // still follows.
    EXPECT_EQ(events, framed({"M Indexing each pixel...", "M Canceled.\r\n"}));
}

TEST(colorreductionthread, a_cancel_before_the_monitor_exists_or_after_its_release_does_nothing)
{
    bitmap source;
    make_source(source);
    tilesetbitmap final;
    fakewindow window;
    // It starts true, so the false checked at the end shows the reducer ran and saw no cancel.
    bool sawCancel = true;
    colorreductionthread worker(
        window.handoff(), &source, &final,
        [&](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) { sawCancel = p_monitor->cancel(); });
    // This cancel comes before thread_proc has made a monitor, and the one after the join comes
    // after the monitor is released. Neither may leave a cancel for the run or a "Canceled." text.
    worker.cancel();
    window.start();
    std::thread thread([&] { worker.thread_proc(); });
    thread.join();
    worker.cancel();
    window.stop();
    EXPECT_FALSE(sawCancel);
    EXPECT_EQ(window.events(), framed({}));
}

TEST(colorreductionthread, cancel_requests_racing_the_monitors_release_reach_a_live_monitor_or_none)
{
    // Under ThreadSanitizer this shows any unguarded use of the monitor pointer.
    for (int round = 0; round < 300; ++round) {
        bitmap source;
        make_source(source);
        tilesetbitmap final;
        fakewindow window;
        std::atomic<bool> cancelled{false};
        colorreductionthread worker(window.handoff(), &source, &final,
                                    [&](tilesetbitmap&, const bitmap&, progressmonitor* p_monitor) {
                                        // Between 0 and 6 progress calls before reading the flag
                                        // shifts the timing of the read against the spinning
                                        // cancels from round to round.
                                        for (int step = 0; step < round % 7; ++step) {
                                            p_monitor->set_progress(step, 7);
                                        }
                                        cancelled = p_monitor->cancel();
                                    });
        window.start();
        std::atomic<bool> ended{false};
        std::thread thread([&] {
            worker.thread_proc();
            ended = true;
        });
        // Cancel is requested over and over until thread_proc returns, so requests land before,
        // during and after the monitor's life.
        while (!ended.load()) {
            worker.cancel();
        }
        thread.join();
        // One more request after the join must find no monitor and do nothing.
        worker.cancel();
        window.stop();

        const strings events = without_progress(window.events());
        ASSERT_EQ(events.back(), "D");
        // A request the reduction saw is always logged.
        const bool logged = std::find(events.begin(), events.end(), "M Canceled.\r\n") != events.end();
        // Whenever the reducer saw the cancel, "Canceled." must be in the log. A request that
        // landed only after the reducer returned may leave neither.
        EXPECT_TRUE(logged || !cancelled.load()) << "round " << round;
    }
}
