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

/// One call handed to an owner thread. Its state decides who may still touch it: a waiter that
/// times out withdraws a queued call, so that it never runs against data the waiter is about to
/// give up; a call that has started is always waited for.
class HandedCall {
public:
    explicit HandedCall(std::function<void()> body)
        : body_(std::move(body)) {}
    HandedCall(const HandedCall&) = delete;
    HandedCall& operator=(const HandedCall&) = delete;

    /// On the owner thread: runs the body unless the call was withdrawn or dropped (false then).
    bool run();
    /// The owner takes no more calls: a queued call is dropped, its waiter gets
    /// OWNER_POST_FAILED.
    void drop();
    /// Waits as OwnerThread::postAndWait describes and returns its result. After ERROR_TIMEOUT
    /// the call has been withdrawn and will never run.
    ApiRet wait(std::uint32_t timeoutMs);

private:
    enum class State : std::uint8_t { Queued, Running, Done, Withdrawn, Dropped };

    std::function<void()> body_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Queued;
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
    bool isOwner();
    bool enqueue(const std::shared_ptr<HandedCall>& call);
    std::shared_ptr<HandedCall> take(std::uint32_t timeoutMs);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<HandedCall>> calls_;
    bool stopped_ = false;
};

} // namespace orvel
