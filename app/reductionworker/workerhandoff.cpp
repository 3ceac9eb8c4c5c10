// The guarded hand-off of the worker's notifications to the progress window.
#include "workerhandoff.h"

#include <utility>

namespace vendrix_win {

workerhandoff::workerhandoff(std::function<void()> p_wake, std::function<clock::time_point()> p_now)
    : i_wake(std::move(p_wake)), i_now(p_now ? std::move(p_now) : [] { return clock::now(); })
{
}

bool workerhandoff::wake_locked() noexcept
{
    if (i_wakePending) {
        return true;
    }
    try {
        i_wake();
    } catch (...) {
        return false;
    }
    i_wakePending = true;
    return true;
}

void workerhandoff::post_progress(int p_current, int p_total) noexcept
{
    std::lock_guard<std::mutex> lock(i_mutex);
    if (i_released) {
        return;
    }
    try {
        i_items.push_back(item{kind::progress, p_current, p_total, std::string()});
    } catch (...) {
        return;  // out of memory: a progress step is not worth failing for
    }
    if (i_wakePending) {
        return;
    }
    // Soon after the last wake for progress, the step waits for the next wake.
    const clock::time_point now = i_now();
    if (i_progressWoke && now - i_lastProgressWake < PROGRESS_WAKE_GAP) {
        return;
    }
    if (!wake_locked()) {
        i_items.pop_back();
        return;
    }
    i_progressWoke = true;
    i_lastProgressWake = now;
}

bool workerhandoff::send_message(const std::string& p_message) noexcept
{
    return send(&p_message);
}

bool workerhandoff::send_done() noexcept
{
    return send(nullptr);
}

bool workerhandoff::send(const std::string* p_message) noexcept
{
    std::unique_lock<std::mutex> lock(i_mutex);
    if (i_released) {
        return false;
    }
    if (p_message != nullptr) {
        try {
            i_items.push_back(item{kind::message, 0, 0, *p_message});
        } catch (...) {
            return false;
        }
    } else {
        i_donePending = true;
    }
    if (!wake_locked()) {
        // Nobody will deliver it: take it back rather than wait forever.
        if (p_message != nullptr) {
            i_items.pop_back();
        } else {
            i_donePending = false;
        }
        return false;
    }
    if (p_message != nullptr) {
        const std::uint64_t number = ++i_messagesSent;
        i_appliedCondition.wait(lock, [&] { return i_released || i_messagesApplied >= number; });
        return i_messagesApplied >= number;
    }
    i_appliedCondition.wait(lock, [&] { return i_released || i_doneApplied; });
    return i_doneApplied;
}

bool workerhandoff::deliver(receiver& p_receiver)
{
    bool appliedProgress = false;
    {
        std::lock_guard<std::mutex> lock(i_mutex);
        i_wakePending = false;
    }
    for (;;) {
        item item{kind::progress, 0, 0, std::string()};
        bool done = false;
        {
            std::lock_guard<std::mutex> lock(i_mutex);
            if (i_released) {
                return false;
            }
            if (!i_items.empty()) {
                item = std::move(i_items.front());
                i_items.pop_front();
            } else if (i_donePending) {
                // Done comes after everything the worker sent before it.
                i_donePending = false;
                done = true;
            } else {
                return appliedProgress;
            }
        }
        // The receiver runs unlocked: it may take long, and the worker may post meanwhile.
        try {
            if (done) {
                p_receiver.i_workerthread_done();
            } else if (item.i_kind == kind::message) {
                p_receiver.i_workerthread_add_message(item.i_text);
            } else {
                appliedProgress = true;
                p_receiver.i_workerthread_progress(item.i_current, item.i_total);
            }
        } catch (...) {
            // A failing handler must neither lose the worker's place nor leave it waiting.
        }
        if (done || item.i_kind == kind::message) {
            std::lock_guard<std::mutex> lock(i_mutex);
            if (done) {
                i_doneApplied = true;
            } else {
                ++i_messagesApplied;
            }
            i_appliedCondition.notify_all();
        }
    }
}

void workerhandoff::release()
{
    std::lock_guard<std::mutex> lock(i_mutex);
    i_released = true;
    i_items.clear();
    i_donePending = false;
    i_appliedCondition.notify_all();
}

bool workerhandoff::is_released() const
{
    std::lock_guard<std::mutex> lock(i_mutex);
    return i_released;
}

}  // namespace vendrix_win
