#pragma once
// The window thread as the owner thread of the worker threads' calls: each call is a queued
// invocation on the thread of a receiver object.

#include "RyWinLib/OwnerThread.h"

#include <QObject>

#include <memory>

namespace orvel {

class RyQtOwnerThread final : public OwnerThread {
public:
    /// Calls run on receiver's thread while receiver exists and stop() was not called.
    explicit RyQtOwnerThread(QObject* receiver);
    ~RyQtOwnerThread() override;
    RyQtOwnerThread(const RyQtOwnerThread&) = delete;
    RyQtOwnerThread& operator=(const RyQtOwnerThread&) = delete;

    bool post(std::function<void()> call) override;
    ApiRet postAndWait(std::function<void()> call, std::uint32_t timeoutMs) override;

    /// Refuses further calls and drops those not yet started; their waiters get
    /// OWNER_POST_FAILED. Window thread.
    void stop();

private:
    struct Shared;

    std::shared_ptr<HandedCall> hand(std::function<void()> call);

    std::shared_ptr<Shared> shared_;
};

} // namespace orvel
