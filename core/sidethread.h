#pragma once
// Runs a task on a second thread beside the caller's own work.
#include <atomic>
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

// Calls p_run(first, end) for the first half of 0 up to p_count here and for the second half on a
// second thread, and waits for both.
template <typename Run>
void run_in_two_halves(int p_count, Run&& p_run)
{
    const int middle = p_count / 2;
    sidethread second([&] { p_run(middle, p_count); });
    p_run(0, middle);
    second.join();
}

// Calls p_run(worker, chunk) for every chunk from 0 up to p_numChunks, this thread (worker 0) and
// a second one (worker 1) each taking the next chunk not yet taken, and waits for both: uneven
// chunks still share the work evenly.
template <typename Run>
void run_chunks_on_two_threads(int p_numChunks, Run&& p_run)
{
    std::atomic<int> next{0};
    auto work = [&](int p_worker) {
        for (int chunk = next++; chunk < p_numChunks; chunk = next++)
            p_run(p_worker, chunk);
    };
    sidethread second([&] { work(1); });
    work(0);
    second.join();
}

}  // namespace vendrix
