/*
 * Starts a program with one pipe to its stdin and one from its stdout, and talks to it in lines of
 * text. Send writes a line; ReadLine collects output in a buffer until a whole line is there, so
 * one read may serve several calls. Wait and Kill both reap the child and then set the process id
 * to -1, which is how they and the destructor know that there is nothing left to end.
 */
#pragma once
// A helper program of the hook library's tests, run with pipes on its stdin and stdout: the test
// sends it lines, reads its answers with a bound, and kills it when it is done with it.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ryhook::test {

class HelperProcess {
public:
    // A program that cannot be executed shows up only later: ReadLine finds the end of the output
    // and Wait gives 127.
    explicit HelperProcess(std::vector<std::string> arguments) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        // O_CLOEXEC keeps the test's pipe ends out of the helper; the copies dup2 makes on stdin
        // and stdout lack the flag and survive execv.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toHelper_ = in[1];
        fromHelper_ = out[0];
    }
    ~HelperProcess() {
        Kill();
        if (toHelper_ >= 0)
            ::close(toHelper_);
        if (fromHelper_ >= 0)
            ::close(fromHelper_);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    pid_t pid() const { return pid_; }

    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(toHelper_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    /// The next line the helper writes; nothing when it ends or stays silent for `bound`.
    std::optional<std::string>
    ReadLine(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        // One deadline for the whole call, so a helper that trickles out bytes without a newline
        // cannot extend the bound.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            // Buffered text comes first: after a read of "pid 5\nok\n" this call returns "pid 5"
            // and the next one "ok" without touching the pipe.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd descriptor{fromHelper_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, and the deadline check above
            // decides.
            if (::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[256];
            const ssize_t got = ::read(fromHelper_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    /// Waits at most `bound` for the helper to end; its exit status, or nothing.
    std::optional<int> Wait(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                // Once reaped, the number may be given to another process, so Kill must not use it
                // any more.
                pid_ = -1;
                // An end by signal is reported as a shell does: SIGKILL, 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (done < 0 || std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    void Kill() {
        // kill with 0 or -1 would signal a whole group of processes, or every one it may reach.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toHelper_ = -1;
    int fromHelper_ = -1;
    std::string buffer_;
};

} // namespace ryhook::test
