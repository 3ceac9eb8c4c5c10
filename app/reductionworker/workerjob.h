#pragma once
// What a worker thread run under the progress window does: its body, and a request to stop that
// the user-interface thread may make while it runs. The color reduction and the loading of a
// source are the two kinds.

namespace vendrix_win {

class workerjob {
public:
    virtual ~workerjob() = default;
    // The worker thread's body. Never throws; always ends by sending done.
    virtual void thread_proc() noexcept = 0;
    // Any thread: asks the running work to stop at its next check; does nothing once it is over.
    virtual void cancel() = 0;
};

}  // namespace vendrix_win
