#pragma once
// Named threads with best-effort priorities, and the owner of threads that end by themselves.
// Every thread started here is joined by its owner; the program's own thread registry (who waits
// for whom at close) lives above this.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel {

/// Priority classes in the order of the system the program was designed for.
enum class PriorityClass : std::uint8_t { NoChange = 0, Idle = 1, Regular = 2, TimeCritical = 3 };

class Thread {
public:
    Thread() = default;
    /// Starts body on a new thread named name (the first 15 bytes show in the system's lists).
    Thread(std::string name, std::function<void()> body);
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    bool joinable() const { return thread_.joinable(); }
    /// The id the thread is registered under; empty once joined.
    std::thread::id id() const { return thread_.get_id(); }
    void join();

private:
    std::thread thread_;
};

/// Owns threads that end by themselves at times nobody waits for, such as the workers of jobs.
/// A thread that has ended is joined when the next one starts, the others by joinAll(), and at
/// the latest when the group goes.
class ThreadGroup {
public:
    /// endTimeoutMs bounds how long end() waits.
    explicit ThreadGroup(std::uint32_t endTimeoutMs);
    /// end().
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    /// Starts body on a new thread named name. ready runs on the calling thread with the new
    /// thread's id before body begins, so that the thread can be registered elsewhere before it
    /// can end. False when no thread could be created: body is left to the caller as it was,
    /// and ready has not run.
    bool start(const std::string& name, std::function<void()>& body,
               const std::function<void(std::thread::id)>& ready = {});

    /// Waits at most timeoutMs until every thread has ended, and joins those that have. Returns
    /// the names of those still running; empty when none is left. Not from one of the threads.
    std::vector<std::string> joinAll(std::uint32_t timeoutMs);

    /// Joins every thread, waiting at most the bound given at construction. A thread still
    /// running then is named on stderr and the process ends at once with EXIT_FAILURE: what the
    /// thread works on is about to go away, and a thread may be neither left behind nor
    /// destroyed unjoined.
    void end();

private:
    struct Member {
        std::string name;
        std::thread thread;
        bool ended = false;
    };
    /// Joins and drops the members that have ended; the mutex is held.
    void joinEnded();

    const std::uint32_t endTimeoutMs_;
    std::mutex mutex_;
    std::condition_variable memberEnded_;
    std::list<Member> members_;
};

/// Changes the calling thread's priority: delta in -31..31 within the class. Failures (no right to
/// raise the priority) are ignored, since the program must run without them.
void setThreadPriority(PriorityClass priorityClass, int delta);

/// True on the process's first thread, the one that ran main().
bool isFirstThread();

/// The name the calling thread carries.
std::string currentThreadName();

} // namespace orvel
