// Child processes of the program under test.
#include "cli_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the program under test with posix_spawn, its standard output and error redirected into
// pipes, then reads both to their end and waits for it. spawn builds argv from
// VENDRIX_REDUCE_PROGRAM followed by the arguments. run closes its copies of the write ends before
// draining, so each read ends when the child exits. environ hands the test's own environment to
// the child unchanged.
extern char** environ;

namespace vendrix_cli_test {

std::string drain(int p_fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    // Reading stops on end of file (0) or on an error (-1); an error ends the text silently.
    while ((got = read(p_fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

int wait_for(pid_t p_pid)
{
    int status = 0;
    // Retries until waitpid succeeds, for instance after an interruption by a signal, so a stray
    // signal cannot lose the status.
    while (waitpid(p_pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

pid_t spawn(const std::vector<std::string>& p_arguments, int p_stdoutWrite, int p_stderrWrite, bool p_blockInterrupt)
{
    std::vector<std::string> words = {VENDRIX_REDUCE_PROGRAM};
    words.insert(words.end(), p_arguments.begin(), p_arguments.end());
    std::vector<char*> argv;
    // word.data() gives the non-const char* that argv needs; it points into words, which must live
    // until posix_spawn returns.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p_stdoutWrite, 1);
    posix_spawn_file_actions_adddup2(&actions, p_stderrWrite, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (p_blockInterrupt) {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGINT);
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    // argv[0] is used as a path as it stands; posix_spawn does not search PATH.
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? pid : -1;
}

run_result run(const std::vector<std::string>& p_arguments)
{
    int outPipe[2], errPipe[2];
    // If a pipe cannot be made, the default result comes back with exitCode -1 and empty text.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    const pid_t pid = spawn(p_arguments, outPipe[1], errPipe[1], false);
    // Without closing the parent's write ends, the pipes would never reach end of file and drain
    // would block forever.
    close(outPipe[1]);
    close(errPipe[1]);
    run_result result;
    // The outputs are small: read standard error after standard output is closed.
    result.out = drain(outPipe[0]);
    result.err = drain(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    // When spawn returned -1 there is no child to wait for, and exitCode stays -1.
    if (pid > 0)
        result.exitCode = wait_for(pid);
    return result;
}

}  // namespace vendrix_cli_test
