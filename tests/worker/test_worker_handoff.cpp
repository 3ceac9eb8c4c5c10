// The guarded hand-off between the reduction worker and the progress window.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakewindow.h"
#include "workerhandoff.h"

using vendrix_win::workerhandoff;
using vendrix_win_test::fakewindow;

namespace {

// Records what is delivered on the calling thread; optionally throws from one kind of handler.
struct recorder : workerhandoff::receiver {
    std::vector<std::string> i_events;
    bool i_throwOnMessage = false;
    void i_workerthread_progress(int p_current, int p_total) override
    {
        i_events.push_back("P " + std::to_string(p_current) + "/" + std::to_string(p_total));
    }
    void i_workerthread_add_message(const std::string& p_message) override
    {
        i_events.push_back("M " + p_message);
        if (i_throwOnMessage) {
            throw std::runtime_error("handler failed");
        }
    }
    void i_workerthread_done() override { i_events.push_back("D"); }
};

}  // namespace

TEST(workerhandoff, delivers_in_order_and_a_sender_returns_only_after_its_text_was_applied)
{
    fakewindow window;
    window.start();
    workerhandoff& handoff = window.handoff();

    std::vector<std::string> expected;
    for (int step = 1; step <= 50; ++step) {
        handoff.post_progress(step, 50);
        expected.push_back("P " + std::to_string(step) + "/50");
        const std::string text = "text " + std::to_string(step);
        ASSERT_TRUE(handoff.send_message(text));
        expected.push_back("M " + text);
        // Already applied when send_message returned, together with the progress before it.
        EXPECT_EQ(window.events(), expected);
    }
    ASSERT_TRUE(handoff.send_done());
    expected.push_back("D");
    EXPECT_EQ(window.events(), expected);
    window.stop();
}

TEST(workerhandoff, release_frees_a_waiting_sender_and_discards_everything_after)
{
    fakewindow window;  // its user-interface thread is not started: nothing is ever delivered
    workerhandoff& handoff = window.handoff();

    std::atomic<int> sendResult{-1};
    std::thread worker([&] {
        handoff.post_progress(1, 2);
        sendResult = handoff.send_message("waits") ? 1 : 0;
        // After the release nothing waits any more.
        handoff.post_progress(2, 2);
        EXPECT_FALSE(handoff.send_message("discarded"));
        EXPECT_FALSE(handoff.send_done());
    });
    // The worker has made its text pending once the window was asked to deliver.
    while (window.wakes() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(sendResult.load(), -1);
    handoff.release();
    worker.join();
    EXPECT_EQ(sendResult.load(), 0);
    EXPECT_TRUE(handoff.is_released());

    // A late delivery finds nothing: the pending progress and text were dropped.
    recorder late;
    handoff.deliver(late);
    EXPECT_TRUE(late.i_events.empty());
}

TEST(workerhandoff, release_racing_a_busy_worker_never_deadlocks_and_keeps_order)
{
    for (int round = 0; round < 200; ++round) {
        fakewindow window;
        window.start();
        workerhandoff& handoff = window.handoff();
        std::thread worker([&] {
            for (int text = 0; text < 40; ++text) {
                handoff.post_progress(text, 40);
                handoff.send_message(std::to_string(text));
            }
            handoff.send_done();
        });
        // Release after a varying amount of traffic, as a window closed mid-run.
        const int before = round % 40;
        window.wait_for(
            [&](const std::vector<std::string>& p_events) { return static_cast<int>(p_events.size()) >= before; });
        handoff.release();
        worker.join();
        window.stop();

        // What arrived is a prefix of what was sent.
        const std::vector<std::string> events = window.events();
        int next = 0;
        bool progressSeen = false;
        for (const std::string& event : events) {
            if (event == "D") {
                EXPECT_EQ(next, 40);
            } else if (event[0] == 'P') {
                EXPECT_EQ(event, "P " + std::to_string(next) + "/40");
                progressSeen = true;
            } else {
                ASSERT_TRUE(progressSeen);
                EXPECT_EQ(event, "M " + std::to_string(next));
                ++next;
                progressSeen = false;
            }
        }
    }
}

TEST(workerhandoff, a_failing_handler_does_not_leave_the_sender_waiting)
{
    recorder receiver;
    receiver.i_throwOnMessage = true;
    std::atomic<int> wakes{0};
    workerhandoff handoff([&] { ++wakes; });

    std::thread worker([&] {
        EXPECT_TRUE(handoff.send_message("first"));
        EXPECT_TRUE(handoff.send_message("second"));
        EXPECT_TRUE(handoff.send_done());
    });
    // Play the user-interface thread here: deliver whenever something is pending.
    while (receiver.i_events.size() < 3) {
        if (wakes.load() > 0) {
            handoff.deliver(receiver);
        }
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(receiver.i_events, (std::vector<std::string>{"M first", "M second", "D"}));
}

TEST(workerhandoff, a_wake_that_fails_drops_the_notification_instead_of_waiting_forever)
{
    bool fail = true;
    workerhandoff handoff([&] {
        if (fail) {
            throw std::runtime_error("cannot post");
        }
    });
    EXPECT_FALSE(handoff.send_message("lost"));
    EXPECT_FALSE(handoff.send_done());
    handoff.post_progress(1, 2);

    recorder receiver;
    handoff.deliver(receiver);
    EXPECT_TRUE(receiver.i_events.empty());

    // Once waking works again, notifications flow.
    fail = false;
    std::thread worker([&] { EXPECT_TRUE(handoff.send_message("kept")); });
    while (receiver.i_events.empty()) {
        handoff.deliver(receiver);
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(receiver.i_events, (std::vector<std::string>{"M kept"}));
}

// A second of progress posted every tenth of a millisecond wakes the window about 60 times, and
// every step still arrives, in order.
TEST(workerhandoff, progress_wakes_the_window_at_most_sixty_times_a_second_and_loses_nothing)
{
    workerhandoff::clock::time_point now{};
    int wakes = 0;
    workerhandoff handoff([&] { ++wakes; }, [&] { return now; });
    recorder receiver;
    std::vector<std::string> expected;
    int delivered = 0;
    for (int step = 0; step < 10000; ++step) {
        handoff.post_progress(step, 10000);
        expected.push_back("P " + std::to_string(step) + "/10000");
        // The window delivers as soon as it is woken.
        if (wakes > delivered) {
            delivered = wakes;
            handoff.deliver(receiver);
        }
        now += std::chrono::microseconds(100);
    }
    EXPECT_GE(wakes, 55);
    EXPECT_LE(wakes, 61);
    // The steps posted after the last wake arrive with the next one.
    const int wakesInTheSecond = wakes;
    now += std::chrono::seconds(1);
    handoff.post_progress(10000, 10000);
    expected.push_back("P 10000/10000");
    EXPECT_EQ(wakes, wakesInTheSecond + 1);
    handoff.deliver(receiver);
    EXPECT_EQ(receiver.i_events, expected);
}
