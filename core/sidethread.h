#pragma once
// Runs a task on a second thread beside the caller's own work.
#include <exception>
#include <functional>
#include <thread>

namespace vendrix {

class sidethread {
public:
    // Starts p_task on a new thread; when no thread can be started, runs it here and now, so
    // the work gets done either way.
    explicit sidethread(std::function<void()> p_task);
    // Waits for the task.
    ~sidethread();
    sidethread(const sidethread&) = delete;
    sidethread& operator=(const sidethread&) = delete;

    // Waits for the task to end and passes on what it threw.
    void join();

private:
    std::function<void()> i_task;
    std::thread i_thread;
    std::exception_ptr i_failure;
};

}  // namespace vendrix
