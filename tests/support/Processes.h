#pragma once
// Process ids for tests of what the program does with another process's files: one of a
// process that has ended, and a process that runs for as long as the test holds it.

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel::test {

/// The id of a child that has exited and been reaped: no process has it (until the system hands
/// it out again, which takes a full round of the pid space).
inline pid_t endedProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

/// A child that waits until it is destroyed.
class RunningProcess {
public:
    RunningProcess()
        : pid_(::fork()) {
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~RunningProcess() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

} // namespace orvel::test
