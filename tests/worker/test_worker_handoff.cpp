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
    fakewindow l_window;
    l_window.start();
    workerhandoff& l_handoff = l_window.handoff();

    std::vector<std::string> l_expected;
    for (int l_step = 1; l_step <= 50; ++l_step) {
        l_handoff.post_progress(l_step, 50);
        l_expected.push_back("P " + std::to_string(l_step) + "/50");
        const std::string l_text = "text " + std::to_string(l_step);
        ASSERT_TRUE(l_handoff.send_message(l_text));
        l_expected.push_back("M " + l_text);
        // Already applied when send_message returned, together with the progress before it.
        EXPECT_EQ(l_window.events(), l_expected);
    }
    ASSERT_TRUE(l_handoff.send_done());
    l_expected.push_back("D");
    EXPECT_EQ(l_window.events(), l_expected);
    l_window.stop();
}

TEST(workerhandoff, release_frees_a_waiting_sender_and_discards_everything_after)
{
    fakewindow l_window;  // its user-interface thread is not started: nothing is ever delivered
    workerhandoff& l_handoff = l_window.handoff();

    std::atomic<int> l_sendResult{-1};
    std::thread l_worker([&] {
        l_handoff.post_progress(1, 2);
        l_sendResult = l_handoff.send_message("waits") ? 1 : 0;
        // After the release nothing waits any more.
        l_handoff.post_progress(2, 2);
        EXPECT_FALSE(l_handoff.send_message("discarded"));
        EXPECT_FALSE(l_handoff.send_done());
    });
    // The worker has made its text pending once the window was asked to deliver.
    while (l_window.wakes() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(l_sendResult.load(), -1);
    l_handoff.release();
    l_worker.join();
    EXPECT_EQ(l_sendResult.load(), 0);
    EXPECT_TRUE(l_handoff.is_released());

    // A late delivery finds nothing: the pending progress and text were dropped.
    recorder l_late;
    l_handoff.deliver(l_late);
    EXPECT_TRUE(l_late.i_events.empty());
}

TEST(workerhandoff, release_racing_a_busy_worker_never_deadlocks_and_keeps_order)
{
    for (int l_round = 0; l_round < 200; ++l_round) {
        fakewindow l_window;
        l_window.start();
        workerhandoff& l_handoff = l_window.handoff();
        std::thread l_worker([&] {
            for (int l_text = 0; l_text < 40; ++l_text) {
                l_handoff.post_progress(l_text, 40);
                l_handoff.send_message(std::to_string(l_text));
            }
            l_handoff.send_done();
        });
        // Release after a varying amount of traffic, as a window closed mid-run.
        const int l_before = l_round % 40;
        l_window.wait_for(
            [&](const std::vector<std::string>& p_events) { return static_cast<int>(p_events.size()) >= l_before; });
        l_handoff.release();
        l_worker.join();
        l_window.stop();

        // What arrived is a prefix of what was sent.
        const std::vector<std::string> l_events = l_window.events();
        int l_next = 0;
        bool l_progressSeen = false;
        for (const std::string& l_event : l_events) {
            if (l_event == "D") {
                EXPECT_EQ(l_next, 40);
            } else if (l_event[0] == 'P') {
                EXPECT_EQ(l_event, "P " + std::to_string(l_next) + "/40");
                l_progressSeen = true;
            } else {
                ASSERT_TRUE(l_progressSeen);
                EXPECT_EQ(l_event, "M " + std::to_string(l_next));
                ++l_next;
                l_progressSeen = false;
            }
        }
    }
}

TEST(workerhandoff, a_failing_handler_does_not_leave_the_sender_waiting)
{
    recorder l_receiver;
    l_receiver.i_throwOnMessage = true;
    std::atomic<int> l_wakes{0};
    workerhandoff l_handoff([&] { ++l_wakes; });

    std::thread l_worker([&] {
        EXPECT_TRUE(l_handoff.send_message("first"));
        EXPECT_TRUE(l_handoff.send_message("second"));
        EXPECT_TRUE(l_handoff.send_done());
    });
    // Play the user-interface thread here: deliver whenever something is pending.
    while (l_receiver.i_events.size() < 3) {
        if (l_wakes.load() > 0) {
            l_handoff.deliver(l_receiver);
        }
        std::this_thread::yield();
    }
    l_worker.join();
    EXPECT_EQ(l_receiver.i_events, (std::vector<std::string>{"M first", "M second", "D"}));
}

TEST(workerhandoff, a_wake_that_fails_drops_the_notification_instead_of_waiting_forever)
{
    bool l_fail = true;
    workerhandoff l_handoff([&] {
        if (l_fail) {
            throw std::runtime_error("cannot post");
        }
    });
    EXPECT_FALSE(l_handoff.send_message("lost"));
    EXPECT_FALSE(l_handoff.send_done());
    l_handoff.post_progress(1, 2);

    recorder l_receiver;
    l_handoff.deliver(l_receiver);
    EXPECT_TRUE(l_receiver.i_events.empty());

    // Once waking works again, notifications flow.
    l_fail = false;
    std::thread l_worker([&] { EXPECT_TRUE(l_handoff.send_message("kept")); });
    while (l_receiver.i_events.empty()) {
        l_handoff.deliver(l_receiver);
        std::this_thread::yield();
    }
    l_worker.join();
    EXPECT_EQ(l_receiver.i_events, (std::vector<std::string>{"M kept"}));
}
