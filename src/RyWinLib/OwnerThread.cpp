/*
 * Hands functions from one thread to another and settles who may still touch each one. A queued
 * function is wrapped in a shared HandedCall, taken by the owner thread and run with neither mutex
 * held, while a waiting poster sleeps on the call's own condition variable. The queue's mutex
 * guards the queue, the stop flag and the owner id; the call's mutex guards its state. Running,
 * dropping and timing out all compete to move a call out of Queued, and just one wins.
 */
#include "RyWinLib/OwnerThread.h"

#include "platform/Semaphores.h"

#include <chrono>

namespace orvel {

bool InlineOwnerThread::post(std::function<void()> call) {
    if (call)
        call();
    return true;
}

ApiRet InlineOwnerThread::postAndWait(std::function<void()> call, std::uint32_t /*timeoutMs*/) {
    if (call)
        call();
    return NO_ERROR;
}

bool HandedCall::run() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Queued)
            return false;
        state_ = State::Running;
    }
    // Marked done however the body ends, or its waiter would wait for ever.
    struct Finish {
        HandedCall& call;
        ~Finish() {
            std::lock_guard lock(call.mutex_);
            call.state_ = State::Done;
            call.changed_.notify_all();
        }
    } finish{*this};
    if (body_)
        body_();
    return true;
}

void HandedCall::drop() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Queued)
        return;
    state_ = State::Dropped;
    changed_.notify_all();
}

ApiRet HandedCall::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return state_ == State::Done || state_ == State::Dropped; };
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        changed_.wait(lock, settled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled)) {
        // With a timeout of 50 ms, a call still queued then is withdrawn; its entry stays in the
        // queue, and run() later skips it.
        if (state_ == State::Queued) {
            state_ = State::Withdrawn;
            return ERROR_TIMEOUT;
        }
        // It is running: the call may use the caller's data, so the caller must not go on.
        changed_.wait(lock, settled);
    }
    return state_ == State::Done ? NO_ERROR : OWNER_POST_FAILED;
}

QueueOwnerThread::QueueOwnerThread()
    : owner_(std::this_thread::get_id()) {}

QueueOwnerThread::~QueueOwnerThread() {
    stop();
}

bool QueueOwnerThread::enqueue(const std::shared_ptr<HandedCall>& call) {
    std::lock_guard lock(mutex_);
    // Tested under the lock that stop() holds to set it, so a call is either refused here or
    // queued in time to be dropped.
    if (stopped_)
        return false;
    calls_.push_back(call);
    queued_.notify_one();
    return true;
}

bool QueueOwnerThread::post(std::function<void()> call) {
    return enqueue(std::make_shared<HandedCall>(std::move(call)));
}

ApiRet QueueOwnerThread::postAndWait(std::function<void()> call, std::uint32_t timeoutMs) {
    if (isOwner()) {
        // Waiting for itself would never end.
        if (call)
            call();
        return NO_ERROR;
    }
    const auto handed = std::make_shared<HandedCall>(std::move(call));
    if (!enqueue(handed))
        return OWNER_POST_FAILED;
    return handed->wait(timeoutMs);
}

bool QueueOwnerThread::isOwner() {
    std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

std::shared_ptr<HandedCall> QueueOwnerThread::take(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // Claimed before waiting, so a postAndWait made from inside the call runs directly.
    owner_ = std::this_thread::get_id();
    const auto ready = [this] { return !calls_.empty() || stopped_; };
    if (timeoutMs == SEM_INDEFINITE_WAIT)
        queued_.wait(lock, ready);
    else
        queued_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    if (calls_.empty())
        return nullptr;
    auto call = std::move(calls_.front());
    calls_.pop_front();
    return call;
}

bool QueueOwnerThread::runOne(std::uint32_t timeoutMs) {
    const auto call = take(timeoutMs);
    // A withdrawn call uses up this turn: the result is false even if more calls are queued.
    return call && call->run();
}

std::size_t QueueOwnerThread::runPending() {
    std::deque<std::shared_ptr<HandedCall>> now;
    {
        std::lock_guard lock(mutex_);
        owner_ = std::this_thread::get_id();
        // Emptying the queue first lets bodies post without deadlock; what they post waits for the
        // next round.
        now.swap(calls_);
    }
    std::size_t ran = 0;
    // Three calls with one withdrawn give 2.
    for (const auto& call : now)
        ran += call->run() ? 1 : 0;
    return ran;
}

void QueueOwnerThread::stop() {
    std::deque<std::shared_ptr<HandedCall>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(calls_);
        queued_.notify_all();
    }
    // Only calls still queued are dropped; those already taken by runPending() still run.
    for (const auto& call : dropped)
        call->drop();
}

} // namespace orvel
