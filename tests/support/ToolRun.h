#pragma once
// orvelctl of this build as a user runs it: a child process with its arguments, its standard input
// given once, its output read without blocking, and its exit code (128 + signal when killed).

#include "support/SimProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvel::test {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string orvelctlProgram() {
    return (test::buildRoot() / "src" / "orvelctl").string();
}

/// Runs orvelctl with args in dir; watch sees what the tool printed so far whenever its output
/// grows and may signal the tool (it gets the process id). Killed after two minutes.
inline ToolRun runTool(const std::vector<std::string>& args,
                       const std::function<void(const ToolRun&, pid_t)>& watch = {},
                       const std::optional<std::string>& input = std::nullopt) {
    int out[2];
    int err[2];
    int in[2];
    ToolRun run;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        return run;
    std::vector<std::string> words{orvelctlProgram()};
    words.insert(words.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (input)
            ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // Small enough for the pipe's buffer; closing the pipe ends the tool's input.
    if (input && ::write(in[1], input->data(), input->size()) < 0)
        run.err = "input not written";
    ::close(in[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            texts[i]->append(chunk, static_cast<std::size_t>(n));
            if (watch)
                watch(run, pid);
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            ::kill(pid, SIGKILL);
            ::close(fd.fd);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace orvel::test
