#pragma once
// Worker threads never touch a window. When a job needs a window to do something, it hands a
// call to the thread that owns the window and, where it needs the answer, waits for it. The
// desktop program runs the calls through a queued invocation on the window thread; orvelctl and
// the tests use the executors below.

#include "platform/ReturnCodes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvel {

/// What postAndWait returns when the call could not be handed over at all.
inline constexpr ApiRet OWNER_POST_FAILED = 1;

class OwnerThread {
public:
    virtual ~OwnerThread() = default;

    /// Hands call to the owner thread and returns at once; false when the owner takes no more
    /// calls.
    virtual bool post(std::function<void()> call) = 0;

    /// Runs call on the owner thread and waits at most timeoutMs for it to finish. NO_ERROR when
    /// it ran; OWNER_POST_FAILED when it could not be handed over; ERROR_TIMEOUT when it had not
    /// started by then, in which case it is withdrawn and never runs. A call that has started is
    /// always waited for, so it may refer to the caller's data.
    virtual ApiRet postAndWait(std::function<void()> call, std::uint32_t timeoutMs) = 0;
};

/// Runs every call at once on the calling thread: for a program without a window thread.
class InlineOwnerThread final : public OwnerThread {
public:
    bool post(std::function<void()> call) override;
    ApiRet postAndWait(std::function<void()> call, std::uint32_t timeoutMs) override;
};

/// Collects calls in a queue that the owner thread works off with runOne() or runPending().
/// The owner is the thread that last worked off the queue (at first the one that created it);
/// postAndWait from the owner runs the call directly, as waiting for itself could never end.
class QueueOwnerThread final : public OwnerThread {
public:
    QueueOwnerThread();
    ~QueueOwnerThread() override;
    QueueOwnerThread(const QueueOwnerThread&) = delete;
    QueueOwnerThread& operator=(const QueueOwnerThread&) = delete;

    bool post(std::function<void()> call) override;
    ApiRet postAndWait(std::function<void()> call, std::uint32_t timeoutMs) override;

    /// Waits at most timeoutMs for a call and runs it; false when none ran.
    bool runOne(std::uint32_t timeoutMs);
    /// Runs the calls that are queued now; returns how many ran.
    std::size_t runPending();
    /// Refuses further calls and drops the queued ones; their waiters get OWNER_POST_FAILED.
    void stop();

private:
    struct Call;

    bool isOwner();
    bool enqueue(const std::shared_ptr<Call>& call);
    std::shared_ptr<Call> take(std::uint32_t timeoutMs);
    static bool run(const std::shared_ptr<Call>& call);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<Call>> calls_;
    bool stopped_ = false;
};

} // namespace orvel
