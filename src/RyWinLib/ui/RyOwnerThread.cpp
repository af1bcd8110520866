/*
 * Runs calls from other threads on the thread of a QObject by queueing an invocation on it. post()
 * and postAndWait() hand a call over through hand(), which records it in Shared::queued; the
 * queued lambda takes it out again just before running it. Each lambda holds its own reference to
 * Shared, so the mutex and the set outlive this object while invocations are pending. stop(),
 * which the destructor also runs, ends the accepting and drops what is still recorded.
 */
#include "RyWinLib/ui/RyOwnerThread.h"

#include <QPointer>
#include <QThread>

#include <mutex>
#include <set>

namespace orvel {

struct RyQtOwnerThread::Shared {
    QPointer<QObject> receiver;
    std::mutex mutex;
    bool stopped = false;
    /// The calls handed over and not yet started, so that stop() can drop them.
    std::set<std::shared_ptr<HandedCall>> queued;

    void forget(const std::shared_ptr<HandedCall>& call) {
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

std::shared_ptr<HandedCall> RyQtOwnerThread::hand(std::function<void()> call) {
    auto handed = std::make_shared<HandedCall>(std::move(call));
    std::lock_guard lock(shared_->mutex);
    QObject* receiver = shared_->receiver.data();
    if (shared_->stopped || !receiver)
        return nullptr;
    shared_->queued.insert(handed);
    // It has to be queued even when hand() runs on the receiver's thread: a direct call would
    // reach forget() while this method still holds the mutex.
    const bool posted = QMetaObject::invokeMethod(
        receiver,
        [shared = shared_, handed] {
            shared->forget(handed);
            handed->run();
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
    const ApiRet rc = handed->wait(timeoutMs);
    if (rc == ERROR_TIMEOUT)
        shared_->forget(handed);
    return rc;
}

void RyQtOwnerThread::stop() {
    std::set<std::shared_ptr<HandedCall>> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        // The flag and the emptied set change under one lock, so a concurrent hand() either gets
        // in before and is dropped here, or sees stopped and returns null. The drop() calls follow
        // without the mutex.
        dropped.swap(shared_->queued);
    }
    for (const auto& call : dropped)
        call->drop();
}

} // namespace orvel
