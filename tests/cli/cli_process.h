#pragma once
// Runs the vendrix-reduce program under test as a child process and collects what it printed.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vendrix_cli_test {

struct run_result {
    // The exit status, or 1000 plus the signal that ended the program.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Everything readable from p_fd until its end.
std::string drain(int p_fd);
// Waits for the child and returns its exit status, or 1000 plus the signal that ended it.
int wait_for(pid_t p_pid);
// Starts the program with the arguments, its standard output and error going to the given
// descriptors; with p_blockInterrupt it starts with SIGINT blocked. -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& p_arguments, int p_stdoutWrite, int p_stderrWrite, bool p_blockInterrupt);
// Runs the program to its end, its standard output and error captured.
run_result run(const std::vector<std::string>& p_arguments);

}  // namespace vendrix_cli_test
