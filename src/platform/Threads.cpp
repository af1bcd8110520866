#include "platform/Threads.h"

#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvel {
namespace {

constexpr std::size_t kMaxThreadNameLength = 15;

pid_t currentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Maps a class and delta onto a nice value: regular is 0, idle the nicest, time-critical the
// strongest the system allows; the delta moves within a third of the range.
int niceValueFor(PriorityClass priorityClass, int delta) {
    const int shift = std::clamp(delta, -31, 31) / 8;
    switch (priorityClass) {
    case PriorityClass::Idle:
        return std::clamp(15 - shift, 10, 19);
    case PriorityClass::TimeCritical:
        return std::clamp(-15 - shift, -20, -10);
    default:
        return std::clamp(-shift, -5, 5);
    }
}

} // namespace

Thread::Thread(std::string name, std::function<void()> body)
    : thread_([name = std::move(name), body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), name.substr(0, kMaxThreadNameLength).c_str());
        body();
    }) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (thread_.joinable())
        thread_.join();
    thread_ = std::move(other.thread_);
    return *this;
}

Thread::~Thread() {
    if (thread_.joinable())
        thread_.join();
}

void Thread::join() {
    if (thread_.joinable())
        thread_.join();
}

void Thread::detach() {
    if (thread_.joinable())
        thread_.detach();
}

void setThreadPriority(PriorityClass priorityClass, int delta) {
    if (priorityClass == PriorityClass::NoChange && delta == 0)
        return;
    const int nice = niceValueFor(priorityClass, delta);
    // Per-thread nice values are a Linux property; an EPERM for raising it is expected and ignored.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(currentThreadId()), nice);
}

bool isFirstThread() {
    return currentThreadId() == ::getpid();
}

std::string currentThreadName() {
    char name[kMaxThreadNameLength + 1] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

} // namespace orvel
