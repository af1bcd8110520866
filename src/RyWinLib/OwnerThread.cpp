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

// One handed-over call. Its state decides who may still touch it: a waiter that times out
// withdraws a queued call so that it never runs against data the waiter is about to give up.
struct QueueOwnerThread::Call {
    enum class State : std::uint8_t { Queued, Running, Done, Withdrawn, Dropped };

    explicit Call(std::function<void()> body)
        : fn(std::move(body)) {}

    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Queued;

    void setState(State next) {
        std::lock_guard lock(mutex);
        state = next;
        changed.notify_all();
    }
};

QueueOwnerThread::QueueOwnerThread()
    : owner_(std::this_thread::get_id()) {}

QueueOwnerThread::~QueueOwnerThread() {
    stop();
}

bool QueueOwnerThread::enqueue(const std::shared_ptr<Call>& call) {
    std::lock_guard lock(mutex_);
    if (stopped_)
        return false;
    calls_.push_back(call);
    queued_.notify_one();
    return true;
}

bool QueueOwnerThread::post(std::function<void()> call) {
    return enqueue(std::make_shared<Call>(std::move(call)));
}

ApiRet QueueOwnerThread::postAndWait(std::function<void()> call, std::uint32_t timeoutMs) {
    if (isOwner()) {
        if (call)
            call();
        return NO_ERROR;
    }
    const auto handed = std::make_shared<Call>(std::move(call));
    if (!enqueue(handed))
        return OWNER_POST_FAILED;

    std::unique_lock lock(handed->mutex);
    const auto settled = [&] {
        return handed->state == Call::State::Done || handed->state == Call::State::Dropped;
    };
    if (timeoutMs == SEM_INDEFINITE_WAIT)
        handed->changed.wait(lock, settled);
    else if (!handed->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled)) {
        if (handed->state == Call::State::Queued) {
            handed->state = Call::State::Withdrawn;
            return ERROR_TIMEOUT;
        }
        // It is running: the call may use the caller's data, so the caller must not go on.
        handed->changed.wait(lock, settled);
    }
    return handed->state == Call::State::Done ? NO_ERROR : OWNER_POST_FAILED;
}

bool QueueOwnerThread::run(const std::shared_ptr<Call>& call) {
    {
        std::lock_guard lock(call->mutex);
        if (call->state != Call::State::Queued)
            return false;
        call->state = Call::State::Running;
    }
    // Mark it done however the body ends, or its waiter would wait for ever.
    struct Finish {
        Call& call;
        ~Finish() { call.setState(Call::State::Done); }
    } finish{*call};
    if (call->fn)
        call->fn();
    return true;
}

bool QueueOwnerThread::isOwner() {
    std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

std::shared_ptr<QueueOwnerThread::Call> QueueOwnerThread::take(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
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
    return call && run(call);
}

std::size_t QueueOwnerThread::runPending() {
    std::deque<std::shared_ptr<Call>> now;
    {
        std::lock_guard lock(mutex_);
        owner_ = std::this_thread::get_id();
        now.swap(calls_);
    }
    std::size_t ran = 0;
    for (const auto& call : now)
        ran += run(call) ? 1 : 0;
    return ran;
}

void QueueOwnerThread::stop() {
    std::deque<std::shared_ptr<Call>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(calls_);
        queued_.notify_all();
    }
    for (const auto& call : dropped) {
        std::lock_guard lock(call->mutex);
        if (call->state == Call::State::Queued) {
            call->state = Call::State::Dropped;
            call->changed.notify_all();
        }
    }
}

} // namespace orvel
