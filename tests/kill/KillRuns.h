#pragma once
// Runs of the program's writers as separate processes for the kill and disk-full tests: orvelctl
// of this build and the small driver that reaches the core's writers orvelctl has no command
// for. A run may be killed with SIGKILL after a given time; its standard error is kept.

#include "support/SimProcess.h"
#include "support/ToolRun.h"

#include "calls/CallRecords.h"
#include "data/ImageFields.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvel::test {

inline std::string killWriterProgram() {
    return (buildRoot() / "tests" / "kill_writer").string();
}

struct ProcessRun {
    bool killed = false; // ended by the test's SIGKILL, not by itself
    int exitCode = -1;   // 128 + signal when killed
    std::string err;
    std::chrono::steady_clock::duration took{};
};

/// Runs child in a child process (its result is the exit code) with input on its standard input;
/// killAfter, when given, sends SIGKILL that long after the start unless the child has ended by
/// then. A run that takes more than two minutes is killed as hung. eachRound, when given, is
/// called every few milliseconds while the child runs (to watch its files).
inline ProcessRun runChild(const std::function<int()>& child,
                           std::optional<std::chrono::microseconds> killAfter = std::nullopt,
                           const std::string& input = {},
                           const std::function<void()>& eachRound = {}) {
    ProcessRun run;
    int err[2];
    int in[2];
    if (::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
        run.err = "no pipe";
        return run;
    }
    std::fflush(nullptr); // the child must not write out the parent's buffers again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const int code = child();
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(err[1]);
    ::close(in[0]);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0)
        run.err = "input not written; ";
    ::close(in[1]);

    const auto hung = start + std::chrono::minutes(2);
    const auto killAt = killAfter ? std::optional(start + *killAfter) : std::nullopt;
    int status = 0;
    bool reaped = false;
    bool open = true;
    while (!reaped) {
        const auto now = std::chrono::steady_clock::now();
        if (killAt && now >= *killAt) {
            ::kill(pid, SIGKILL); // an ended, unreaped child takes it without effect
            run.killed = true;
            ::waitpid(pid, &status, 0);
            reaped = true;
            break;
        }
        if (now >= hung) {
            ::kill(pid, SIGKILL);
            run.err += "hung; ";
            ::waitpid(pid, &status, 0);
            reaped = true;
            break;
        }
        // Short rounds keep the kill close to its time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            (killAt ? std::min(*killAt, hung) : hung) - now);
        pollfd entry{err[0], POLLIN, 0};
        if (open && ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 2))) > 0) {
            char chunk[4096];
            const ssize_t n = ::read(err[0], chunk, sizeof chunk);
            if (n > 0)
                run.err.append(chunk, static_cast<std::size_t>(n));
            else
                open = false;
        } else if (!open || killAt) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        if (eachRound && !reaped)
            eachRound();
    }
    run.took = std::chrono::steady_clock::now() - start;
    // What was written before the end is still in the pipe.
    for (char chunk[4096];;) {
        pollfd entry{err[0], POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0)
            break;
        const ssize_t n = ::read(err[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        run.err.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    if (WIFSIGNALED(status)) {
        run.exitCode = 128 + WTERMSIG(status);
        run.killed = run.killed && WTERMSIG(status) == SIGKILL;
    } else {
        run.exitCode = WEXITSTATUS(status);
        run.killed = false; // it ended before the kill came
    }
    return run;
}

/// Runs argv, the program first, as runChild does.
inline ProcessRun runProcess(std::vector<std::string> argv,
                             std::optional<std::chrono::microseconds> killAfter = std::nullopt,
                             const std::string& input = {},
                             const std::function<void()>& eachRound = {}) {
    return runChild(
        [&] {
            std::vector<char*> words;
            for (std::string& word : argv)
                words.push_back(word.data());
            words.push_back(nullptr);
            ::execv(words[0], words.data());
            return 127;
        },
        killAfter, input, eachRound);
}

inline ProcessRun runOrvelctl(const std::vector<std::string>& args,
                              std::optional<std::chrono::microseconds> killAfter = std::nullopt,
                              const std::string& input = {},
                              const std::function<void()>& eachRound = {}) {
    std::vector<std::string> argv{orvelctlProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, killAfter, input, eachRound);
}

/// The number of records in one of the exchange's stores ("charge" or "incoming"), from the
/// simulator's status line; -1 when it does not say.
inline long storeSize(SimProcess& sim, const std::string& store) {
    const std::string status = sim.command("status");
    const std::string key = " " + store + "=";
    const auto at = status.find(key);
    return at == std::string::npos ? -1 : std::stol(status.substr(at + key.size()));
}

inline long chargeStoreSize(SimProcess& sim) {
    return storeSize(sim, "charge");
}

/// A charge record file of count records from 1997, a year before any the exchange stores, so
/// that a store read appends every record it brings.
inline std::string oldChargeFile(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        ChargeFileRecord record{};
        record.fill(0xFF);
        StoreLe32(record.data() + ChargeLayout::kAmount, static_cast<std::uint32_t>(i));
        StoreLe16(record.data() + ChargeLayout::kSeconds, 60);
        record[ChargeLayout::kSubscriber] = static_cast<std::uint8_t>(0x11 + i % 8);
        record[ChargeLayout::kMonth] = static_cast<std::uint8_t>(1 + i / 40000 % 12);
        record[ChargeLayout::kDay] = static_cast<std::uint8_t>(1 + i / 1440 % 28);
        record[ChargeLayout::kHour] = static_cast<std::uint8_t>(i / 60 % 24);
        record[ChargeLayout::kMinute] = static_cast<std::uint8_t>(i % 60);
        const std::uint8_t number[] = {0x03, 0x01, 0x23, 0x45, 0x67};
        std::copy(std::begin(number), std::end(number), record.begin() + ChargeLayout::kNumber);
        StoreLe16(record.data() + ChargeLayout::kYear, 1997);
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return bytes;
}

} // namespace orvel::test
