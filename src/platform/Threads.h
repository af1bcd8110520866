#pragma once
// Named threads with best-effort priorities. A thread started here runs detached or is joined by
// its owner; the program's own thread registry (who waits for whom at close) lives above this.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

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
    /// The id the thread is registered under; empty once joined or detached.
    std::thread::id id() const { return thread_.get_id(); }
    void join();
    void detach();

private:
    std::thread thread_;
};

/// Changes the calling thread's priority: delta in -31..31 within the class. Failures (no right to
/// raise the priority) are ignored, since the program must run without them.
void setThreadPriority(PriorityClass priorityClass, int delta);

/// True on the process's first thread, the one that ran main().
bool isFirstThread();

/// The name the calling thread carries.
std::string currentThreadName();

} // namespace orvel
