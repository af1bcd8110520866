/*
 * Builds events and re-enterable mutexes from a std::mutex, a condition variable and a counter.
 * The std::mutex guards the counter for the length of a call and is given up while a thread
 * sleeps; what lasts between calls is the count. post and release change the count and then wake
 * threads sleeping in wait and request, which test it again.
 */
#include "platform/Semaphores.h"

#include <chrono>

namespace orvel {
namespace {

// Waits on cv until ready() holds or the time-out passes; SEM_INDEFINITE_WAIT never times out.
template <class Predicate>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
             std::uint32_t timeoutMs, Predicate ready) {
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        cv.wait(lock, ready);
        return true;
    }
    // wait_for returns ready() as it stands at the end, so a post that arrives just at the
    // time-out still counts. With a time-out of 0 this amounts to a plain test.
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

} // namespace

EventSem::EventSem(bool posted)
    : postCount_(posted ? 1 : 0) {}

ApiRet EventSem::post() {
    std::lock_guard lock(mutex_);
    const bool wasPosted = postCount_ > 0;
    ++postCount_;
    changed_.notify_all();
    return wasPosted ? ERROR_ALREADY_POSTED : NO_ERROR;
}

ApiRet EventSem::reset(std::uint32_t* postCount) {
    std::lock_guard lock(mutex_);
    if (postCount)
        *postCount = postCount_;
    const bool wasPosted = postCount_ > 0;
    postCount_ = 0;
    return wasPosted ? NO_ERROR : ERROR_ALREADY_RESET;
}

ApiRet EventSem::wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    return waitFor(changed_, lock, timeoutMs, [this] { return postCount_ > 0; }) ? NO_ERROR
                                                                                 : ERROR_TIMEOUT;
}

bool EventSem::isPosted() const {
    std::lock_guard lock(mutex_);
    return postCount_ > 0;
}

MutexSem::MutexSem(bool createOwned) {
    if (createOwned) {
        owner_ = std::this_thread::get_id();
        requestCount_ = 1;
    }
}

ApiRet MutexSem::request(std::uint32_t timeoutMs) {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    // Without this branch an owner asking again would wait for itself. Two requests make the count
    // 2, and other threads get in after the second release.
    if (requestCount_ > 0 && owner_ == self) {
        ++requestCount_;
        return NO_ERROR;
    }
    if (!waitFor(released_, lock, timeoutMs, [this] { return requestCount_ == 0; }))
        return ERROR_TIMEOUT;
    owner_ = self;
    requestCount_ = 1;
    return NO_ERROR;
}

ApiRet MutexSem::release() {
    std::lock_guard lock(mutex_);
    if (requestCount_ == 0 || owner_ != std::this_thread::get_id())
        return ERROR_NOT_OWNER;
    if (--requestCount_ == 0) {
        owner_ = {};
        // Waking one waiter is enough, since just one thread can take the mutex.
        released_.notify_one();
    }
    return NO_ERROR;
}

bool MutexSem::ownedByCaller() const {
    std::lock_guard lock(mutex_);
    return requestCount_ > 0 && owner_ == std::this_thread::get_id();
}

} // namespace orvel
