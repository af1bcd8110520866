#pragma once
// Event and mutex semaphores with time-outs in milliseconds, for use across threads. They keep
// the semantics the program was designed around: an event stays posted until it is reset, and a
// mutex may be requested again by the thread that owns it (each request needs its release).

#include "platform/ReturnCodes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace orvel {

/// Wait without limit.
inline constexpr std::uint32_t SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
/// Do not wait at all; only test.
inline constexpr std::uint32_t SEM_IMMEDIATE_RETURN = 0;

class EventSem {
public:
    explicit EventSem(bool posted = false);
    EventSem(const EventSem&) = delete;
    EventSem& operator=(const EventSem&) = delete;

    /// Posts the event and wakes every waiter. ERROR_ALREADY_POSTED when it was posted already.
    ApiRet post();
    /// Resets the event; postCount receives how often it was posted since the last reset.
    /// ERROR_ALREADY_RESET when it was not posted.
    ApiRet reset(std::uint32_t* postCount = nullptr);
    /// NO_ERROR once the event is posted, ERROR_TIMEOUT when timeoutMs passed first.
    ApiRet wait(std::uint32_t timeoutMs = SEM_INDEFINITE_WAIT);
    bool isPosted() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint32_t postCount_ = 0;
};

class MutexSem {
public:
    explicit MutexSem(bool createOwned = false);
    MutexSem(const MutexSem&) = delete;
    MutexSem& operator=(const MutexSem&) = delete;

    /// NO_ERROR when the calling thread owns the mutex, ERROR_TIMEOUT when timeoutMs passed first.
    ApiRet request(std::uint32_t timeoutMs = SEM_INDEFINITE_WAIT);
    /// ERROR_NOT_OWNER when the calling thread does not own the mutex.
    ApiRet release();
    bool ownedByCaller() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    std::uint32_t requestCount_ = 0;
};

/// Holds a MutexSem for a scope; ok() tells whether the request succeeded.
class MutexSemLock {
public:
    MutexSemLock(MutexSem& sem, std::uint32_t timeoutMs)
        : sem_(sem)
        , rc_(sem.request(timeoutMs)) {}
    ~MutexSemLock() {
        if (rc_ == NO_ERROR)
            sem_.release();
    }
    MutexSemLock(const MutexSemLock&) = delete;
    MutexSemLock& operator=(const MutexSemLock&) = delete;
    bool ok() const { return rc_ == NO_ERROR; }
    ApiRet rc() const { return rc_; }

private:
    MutexSem& sem_;
    ApiRet rc_;
};

} // namespace orvel
