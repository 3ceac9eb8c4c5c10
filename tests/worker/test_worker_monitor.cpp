// The worker's progress monitor: scaling to 256 steps, passing on only changes, dropping the
// window's exceptions, and the cancel flag.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "colorreductionthread.h"

using monitor = vendrix_win::colorreductionthread::progressmonitor;
using pair = std::pair<int, int>;

namespace {

struct scalingcase {
    const char* i_name;
    std::vector<pair> i_calls;
    std::vector<pair> i_passedOn;
};

// Gives each case a fresh monitor and collects only what reaches its progress callback, with
// messages dropped. Because nothing is carried over from an earlier case, no earlier pair can hide
// a later one.
std::vector<pair> passed_on(const std::vector<pair>& p_calls)
{
    std::vector<pair> passedOn;
    monitor monitor([&](int p_current, int p_total) { passedOn.emplace_back(p_current, p_total); },
                    [](const std::string&) {});
    for (const pair& call : p_calls) {
        monitor.set_progress(call.first, call.second);
    }
    return passedOn;
}

}  // namespace

TEST(colorreductionthread_progressmonitor, scales_to_256_steps_and_passes_on_only_changes)
{
    // The expected values fit truncating current * 256 / total. For example, 5 of 1000 gives 1.28,
    // so 1; 6 of 1000 gives 1 again and is not repeated; 300 of 1000 gives 76.8, so 76. Totals of
    // 256 or less pass unscaled. A fresh monitor passes nothing for (0, 0), as if that pair were
    // already sent. At 20000000 pixels, the product 20000000 * 256 is beyond the int range, so the
    // expected 255 and 256 need a wider product.
    const std::vector<scalingcase> cases = {
        {"large total scaled", {{5, 1000}}, {{1, 256}}},
        {"same scaled pair not repeated", {{5, 1000}, {6, 1000}}, {{1, 256}}},
        {"next step passed on", {{5, 1000}, {6, 1000}, {300, 1000}}, {{1, 256}, {76, 256}}},
        {"total of 256 or less unchanged", {{3, 200}, {256, 256}}, {{3, 200}, {256, 256}}},
        {"fresh monitor ignores (0, 0)", {{0, 0}}, {}},
        {"start of a step passed on", {{0, 1000}}, {{0, 256}}},
        {"new total with the same current passed on", {{1, 1}, {1, 2}}, {{1, 1}, {1, 2}}},
        {"identical calls passed on once", {{7, 9}, {7, 9}, {7, 9}}, {{7, 9}}},
        {"large pixel count without overflow", {{19999999, 20000000}}, {{255, 256}}},
        {"last pixel of a large count", {{20000000, 20000000}}, {{256, 256}}},
        {"largest int", {{INT_MAX - 1, INT_MAX}, {INT_MAX, INT_MAX}}, {{255, 256}, {256, 256}}},
        {"257 is scaled", {{256, 257}, {257, 257}}, {{255, 256}, {256, 256}}},
    };
    for (const scalingcase& c : cases) {
        EXPECT_EQ(passed_on(c.i_calls), c.i_passedOn) << c.i_name;
    }
}

// Both callbacks count their calls and then throw, one a standard exception and one a plain int.
TEST(colorreductionthread_progressmonitor, exceptions_from_the_callbacks_are_dropped)
{
    int progressCalls = 0;
    int messageCalls = 0;
    monitor monitor(
        [&](int, int) {
            ++progressCalls;
            throw std::runtime_error("window gone");
        },
        [&](const std::string&) {
            ++messageCalls;
            throw 42;
        });
    EXPECT_NO_THROW(monitor.set_progress(1, 2));
    EXPECT_NO_THROW(monitor.add_message("text"));
    // The failed pair still counts as passed on.
    monitor.set_progress(1, 2);
    // A count of 1 after the repeated (1, 2) shows the pair was recorded even though passing it on
    // threw.
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(messageCalls, 1);
}

TEST(colorreductionthread_progressmonitor, messages_pass_through_unchanged_and_cancel_stays_set)
{
    std::vector<std::string> messages;
    // Messages are not scaled or filtered like progress, so embedded newlines and indentation must
    // arrive exactly as given.
    monitor monitor([](int, int) {}, [&](const std::string& p_message) { messages.push_back(p_message); });
    monitor.add_message("done.\n    3 fixed colors.\n");
    EXPECT_EQ(messages, std::vector<std::string>{"done.\n    3 fixed colors.\n"});

    EXPECT_FALSE(monitor.cancel());
    monitor.set_cancel();
    EXPECT_TRUE(monitor.cancel());
    // A second set_cancel is harmless, and nothing shown clears the flag.
    monitor.set_cancel();
    EXPECT_TRUE(monitor.cancel());
}
