#pragma once
// The guarded hand-off that carries the reduction worker's notifications to the progress window.
//
// The worker posts progress (it does not wait) and sends log texts and the final "done" (it waits
// until the user-interface thread has applied each one). Progress alone wakes the user-interface
// thread at most 60 times a second; what it posts in between waits for the next wake, and none of
// it is dropped. A step posted just after a delivery wakes nobody: the user-interface thread
// delivers again one gap after every delivery that applied progress, so the last step shows even
// when the worker then stalls (a slow disk). The user-interface thread applies what is pending with deliver(), in the
// order sent. Closing the window calls release(): everything still pending is dropped, a sender that is waiting returns
// at once, and later notifications are discarded without waiting, so the worker can never block on a window that is
// gone.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace vendrix_win {

class workerhandoff {
public:
    // What the user-interface thread applies; called only from deliver().
    class receiver {
    public:
        virtual void i_workerthread_progress(int p_current, int p_total) = 0;
        virtual void i_workerthread_add_message(const std::string& p_message) = 0;
        virtual void i_workerthread_done() = 0;

    protected:
        ~receiver() = default;
    };

    // p_wake is called from the worker thread, with the hand-off locked, when something became
    // pending; it must arrange for deliver() to run soon on the user-interface thread and must not
    // call back into this object. It is never called after release() has returned.
    using clock = std::chrono::steady_clock;
    // The shortest time between two wakes for progress.
    static constexpr clock::duration PROGRESS_WAKE_GAP = std::chrono::microseconds(1000000 / 60);

    // p_now tells the time (tests pass their own clock); empty means the steady clock.
    explicit workerhandoff(std::function<void()> p_wake, std::function<clock::time_point()> p_now = {});
    workerhandoff(const workerhandoff&) = delete;
    workerhandoff& operator=(const workerhandoff&) = delete;

    // Worker side. post_progress returns at once. send_message and send_done return once the
    // receiver has applied the notification (true) or it was discarded by release (false).
    // None of them throws.
    void post_progress(int p_current, int p_total) noexcept;
    bool send_message(const std::string& p_message) noexcept;
    bool send_done() noexcept;

    // User-interface side. Applies every pending notification in order; messages and done wake
    // their sender after they have been applied. Exceptions from the receiver are dropped. True
    // when it applied progress: then the caller delivers again PROGRESS_WAKE_GAP later, for the
    // steps posted meanwhile without a wake.
    bool deliver(receiver& p_receiver);
    // Drops what is pending and every later notification, and frees a waiting sender.
    void release();
    bool is_released() const;

private:
    enum class kind { progress, message };
    struct item {
        kind i_kind;
        int i_current;
        int i_total;
        std::string i_text;
    };

    // With i_mutex held: asks for a deliver() unless one is pending. False when the wake failed.
    bool wake_locked() noexcept;
    // Sends an item (or done when p_message is null) and waits for it.
    bool send(const std::string* p_message) noexcept;

    const std::function<void()> i_wake;
    const std::function<clock::time_point()> i_now;
    mutable std::mutex i_mutex;
    std::condition_variable i_appliedCondition;
    std::deque<item> i_items;
    std::uint64_t i_messagesSent = 0;
    std::uint64_t i_messagesApplied = 0;
    bool i_donePending = false;
    bool i_doneApplied = false;
    bool i_wakePending = false;
    bool i_progressWoke = false;
    clock::time_point i_lastProgressWake;
    bool i_released = false;
};

}  // namespace vendrix_win
