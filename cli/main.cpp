// vendrix-reduce: reduces a BMP, PCX or PNG image to an 8-bit image with a 256-entry palette.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "consolemonitor.h"
#include "options.h"
#include "reducer.h"
#include "sharedreducer.h"
#include "usage_error.h"

namespace {

std::atomic<bool> g_cancelRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void on_interrupt(int)
{
    g_cancelRequested.store(true, std::memory_order_relaxed);
}

// Ctrl-C asks the reduction to stop at its next poll. The handler is installed once
// (SA_RESETHAND), so a second Ctrl-C ends the program at once. An interrupt that the parent
// ignored stays ignored; one that it merely blocked is unblocked.
void install_interrupt_handler()
{
    struct sigaction previous {};
    sigaction(SIGINT, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace vendrix_cli;
    install_interrupt_handler();

    reduce_options options;
    try {
        options = parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const usage_error& mistake) {
        std::cerr << "vendrix-reduce: " << mistake.what() << "\n"
                  << "Try 'vendrix-reduce --help' for more information.\n";
        return exit_usage;
    }
    if (options.i_help) {
        std::cout << usage_text();
        return exit_success;
    }
    if (options.i_version) {
        std::cout << "vendrix-reduce " << VENDRIX_VERSION << "\n";
        return exit_success;
    }

    const bool showBar = !options.i_quiet && isatty(STDERR_FILENO) == 1;
    consolemonitor monitor(g_cancelRequested, std::cerr, showBar, options.i_verbose);
    if (options.i_outputDir)
        return run_shared_reduce(options, monitor, std::cout, std::cerr);
    return run_reduce(options, monitor, std::cout, std::cerr);
}
