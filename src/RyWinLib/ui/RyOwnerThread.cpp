#include "RyWinLib/ui/RyOwnerThread.h"

#include "platform/Semaphores.h"

#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace orvel {

// One handed-over call. Its state decides who may still touch it: a waiter that times out
// withdraws a queued call, so that it never runs against data the waiter is about to give up.
struct RyQtOwnerThread::Call {
    enum class State : std::uint8_t { Queued, Running, Done, Withdrawn, Dropped };

    explicit Call(std::function<void()> body)
        : fn(std::move(body)) {}

    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Queued;

    /// Moves a queued call to the next state; false when it had left the queue already.
    bool leaveQueue(State next) {
        std::lock_guard lock(mutex);
        if (state != State::Queued)
            return false;
        state = next;
        changed.notify_all();
        return true;
    }
    void finish() {
        std::lock_guard lock(mutex);
        state = State::Done;
        changed.notify_all();
    }
};

struct RyQtOwnerThread::Shared {
    QPointer<QObject> receiver;
    std::mutex mutex;
    bool stopped = false;
    std::set<std::shared_ptr<Call>> queued;

    void forget(const std::shared_ptr<Call>& call) {
        std::lock_guard lock(mutex);
        queued.erase(call);
    }
};

RyQtOwnerThread::RyQtOwnerThread(QObject* receiver)
    : shared_(std::make_shared<Shared>()) {
    shared_->receiver = receiver;
}

RyQtOwnerThread::~RyQtOwnerThread() {
    stop();
}

std::shared_ptr<RyQtOwnerThread::Call> RyQtOwnerThread::hand(std::function<void()> call) {
    auto handed = std::make_shared<Call>(std::move(call));
    std::lock_guard lock(shared_->mutex);
    QObject* receiver = shared_->receiver.data();
    if (shared_->stopped || !receiver)
        return nullptr;
    shared_->queued.insert(handed);
    const bool posted = QMetaObject::invokeMethod(
        receiver,
        [shared = shared_, handed] {
            shared->forget(handed);
            if (!handed->leaveQueue(Call::State::Running))
                return;
            // Marked done however the body ends, or its waiter would wait for ever.
            struct Finish {
                Call& call;
                ~Finish() { call.finish(); }
            } finish{*handed};
            if (handed->fn)
                handed->fn();
        },
        Qt::QueuedConnection);
    if (!posted) {
        shared_->queued.erase(handed);
        return nullptr;
    }
    return handed;
}

bool RyQtOwnerThread::post(std::function<void()> call) {
    return hand(std::move(call)) != nullptr;
}

ApiRet RyQtOwnerThread::postAndWait(std::function<void()> call, std::uint32_t timeoutMs) {
    {
        std::lock_guard lock(shared_->mutex);
        QObject* receiver = shared_->receiver.data();
        if (receiver && QThread::currentThread() == receiver->thread()) {
            // Waiting for itself would never end.
            if (call)
                call();
            return NO_ERROR;
        }
    }
    const auto handed = hand(std::move(call));
    if (!handed)
        return OWNER_POST_FAILED;

    std::unique_lock lock(handed->mutex);
    const auto settled = [&] {
        return handed->state == Call::State::Done || handed->state == Call::State::Dropped;
    };
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        handed->changed.wait(lock, settled);
    } else if (!handed->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), settled)) {
        if (handed->state == Call::State::Queued) {
            handed->state = Call::State::Withdrawn;
            lock.unlock();
            shared_->forget(handed);
            return ERROR_TIMEOUT;
        }
        // It is running: the call may use the caller's data, so the caller must not go on.
        handed->changed.wait(lock, settled);
    }
    return handed->state == Call::State::Done ? NO_ERROR : OWNER_POST_FAILED;
}

void RyQtOwnerThread::stop() {
    std::set<std::shared_ptr<Call>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        dropped.swap(shared_->queued);
    }
    for (const auto& call : dropped)
        call->leaveQueue(Call::State::Dropped);
}

} // namespace orvel
