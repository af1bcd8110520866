#include "platform/Threads.h"

#include "platform/Semaphores.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace orvel {
namespace {

constexpr std::size_t kMaxThreadNameLength = 15;
/// How long a new thread of a group waits for start() to let it run.
constexpr std::uint32_t kStartedWaitMs = 60000;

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

ThreadGroup::ThreadGroup(std::uint32_t endTimeoutMs)
    : endTimeoutMs_(endTimeoutMs) {}

ThreadGroup::~ThreadGroup() {
    end();
}

bool ThreadGroup::start(const std::string& name, std::function<void()>& body,
                        const std::function<void(std::thread::id)>& ready) {
    std::list<Member>::iterator member;
    {
        std::lock_guard lock(mutex_);
        joinEnded();
        member = members_.insert(members_.end(), Member{name, {}, false});
    }
    auto job = std::make_shared<std::function<void()>>(std::move(body));
    auto started = std::make_shared<EventSem>();
    std::thread thread;
    try {
        thread = std::thread([this, member, job, started, name] {
            ::pthread_setname_np(::pthread_self(), name.substr(0, kMaxThreadNameLength).c_str());
            // Posted by start() as soon as ready() is through; the bound only keeps a thread
            // from hanging should that never come.
            started->wait(kStartedWaitMs);
            (*job)();
            std::lock_guard lock(mutex_);
            member->ended = true;
            memberEnded_.notify_all();
        });
    } catch (const std::system_error&) {
        body = std::move(*job);
        std::lock_guard lock(mutex_);
        members_.erase(member);
        return false;
    }
    const std::thread::id id = thread.get_id();
    {
        std::lock_guard lock(mutex_);
        member->thread = std::move(thread);
    }
    if (ready)
        ready(id);
    started->post();
    return true;
}

void ThreadGroup::joinEnded() {
    for (auto member = members_.begin(); member != members_.end();) {
        // One that start() has not yet handed its thread stays until it has.
        if (!member->ended || !member->thread.joinable()) {
            ++member;
            continue;
        }
        // An ended thread has left the mutex behind it; the join waits only for its exit.
        member->thread.join();
        member = members_.erase(member);
    }
}

std::vector<std::string> ThreadGroup::joinAll(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    memberEnded_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return std::all_of(members_.begin(), members_.end(),
                           [](const Member& member) { return member.ended; });
    });
    joinEnded();
    std::vector<std::string> running;
    for (const Member& member : members_)
        running.push_back(member.name);
    return running;
}

void ThreadGroup::end() {
    const std::vector<std::string> running = joinAll(endTimeoutMs_);
    if (running.empty())
        return;
    for (const std::string& name : running)
        std::fprintf(stderr, "%s: Der Arbeitsthread \"%s\" endet nicht innerhalb von %u s.\n",
                     program_invocation_short_name, name.c_str(), endTimeoutMs_ / 1000);
    std::fprintf(stderr, "%s: Das Programm wird abgebrochen.\n", program_invocation_short_name);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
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
