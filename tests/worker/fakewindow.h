#pragma once
// A stand-in for the progress window in the worker tests: a thread of its own plays the
// user-interface thread, applies what the hand-off delivers and records it as text lines
// ("P cur/total", "M text", "D").
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "workerhandoff.h"

namespace vendrix_win_test {

class fakewindow : public vendrix_win::workerhandoff::receiver {
public:
    // Runs on the fake user-interface thread after each applied message.
    std::function<void(const std::string&)> i_onMessage;

    fakewindow() : i_handoff([this] { wake(); }) {}
    ~fakewindow() { stop(); }

    vendrix_win::workerhandoff& handoff() { return i_handoff; }

    // Starts the fake user-interface thread, which delivers whenever woken.
    void start()
    {
        i_thread = std::thread([this] { run(); });
    }
    // Stops the fake user-interface thread; what is still pending stays pending.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(i_wakeMutex);
            i_stop = true;
        }
        i_wakeCondition.notify_all();
        if (i_thread.joinable()) {
            i_thread.join();
        }
    }
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(i_eventMutex);
        return i_events;
    }
    // Waits until p_predicate holds for the recorded events.
    void wait_for(const std::function<bool(const std::vector<std::string>&)>& p_predicate)
    {
        std::unique_lock<std::mutex> lock(i_eventMutex);
        i_eventCondition.wait(lock, [&] { return p_predicate(i_events); });
    }
    int wakes() const
    {
        std::lock_guard<std::mutex> lock(i_wakeMutex);
        return i_wakes;
    }

    void i_workerthread_progress(int p_current, int p_total) override
    {
        record("P " + std::to_string(p_current) + "/" + std::to_string(p_total));
    }
    void i_workerthread_add_message(const std::string& p_message) override
    {
        record("M " + p_message);
        if (i_onMessage) {
            i_onMessage(p_message);
        }
    }
    void i_workerthread_done() override { record("D"); }

private:
    void wake()
    {
        std::lock_guard<std::mutex> lock(i_wakeMutex);
        ++i_wakes;
        ++i_wakesToServe;
        i_wakeCondition.notify_all();
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(i_wakeMutex);
        for (;;) {
            i_wakeCondition.wait(lock, [&] { return i_stop || i_wakesToServe > 0; });
            if (i_stop) {
                return;
            }
            i_wakesToServe = 0;
            lock.unlock();
            i_handoff.deliver(*this);
            lock.lock();
        }
    }
    void record(const std::string& p_event)
    {
        {
            std::lock_guard<std::mutex> lock(i_eventMutex);
            i_events.push_back(p_event);
        }
        i_eventCondition.notify_all();
    }

    vendrix_win::workerhandoff i_handoff;
    mutable std::mutex i_wakeMutex;
    std::condition_variable i_wakeCondition;
    int i_wakes = 0;
    int i_wakesToServe = 0;
    bool i_stop = false;
    std::thread i_thread;
    mutable std::mutex i_eventMutex;
    std::condition_variable i_eventCondition;
    std::vector<std::string> i_events;
};

}  // namespace vendrix_win_test
