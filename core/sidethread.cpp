// A task on a second thread, or on the caller's when none can be started.
#include "sidethread.h"

#include <new>
#include <system_error>
#include <utility>

namespace vendrix {

sidethread::sidethread(std::function<void()> p_task) : i_task(std::move(p_task))
{
    auto run = [this]() noexcept {
        try {
            i_task();
        } catch (...) {
            i_failure = std::current_exception();
        }
    };
    try {
        i_thread = std::thread(run);
    } catch (const std::system_error&) {
        run();
    } catch (const std::bad_alloc&) {
        run();
    }
}

sidethread::~sidethread()
{
    if (i_thread.joinable())
        i_thread.join();
}

void sidethread::join()
{
    if (i_thread.joinable())
        i_thread.join();
    if (i_failure) {
        std::exception_ptr failure = std::move(i_failure);
        i_failure = nullptr;
        std::rethrow_exception(failure);
    }
}

}  // namespace vendrix
