#include "link/JobThreads.h"

#include "RyWinLib/RyFrame.h"
#include "platform/Threads.h"

#include <utility>

namespace orvel {
namespace {

ThreadGroup& jobThreads() {
    static ThreadGroup threads(kJobThreadsEndMs);
    return threads;
}

/// A job's work, and its end reported for the window it was registered for.
struct ReportedWork {
    WindowRef window;
    std::function<void()> work;

    void operator()() {
        work();
        RyThreadDone(window);
    }
};

} // namespace

bool StartJobThread(WindowRef window, const std::string& name, std::function<void()>& work) {
    std::function<void()> body = ReportedWork{window, std::move(work)};
    // The worker may not report its end before it is registered: an end booked before the
    // registration would leave a registered thread that never ends, and closing would wait for
    // it forever. The group holds the worker back until the registration is through.
    const bool started = jobThreads().start(
        name, body, [window](std::thread::id thread) { RyAddThread(window, thread); });
    if (!started)
        work = std::move(body.target<ReportedWork>()->work);
    return started;
}

bool StartJobThread(WindowRef window, std::function<void()> work) {
    return StartJobThread(window, "LinkJob", work);
}

bool JoinJobThreads(std::uint32_t timeoutMs) {
    return jobThreads().joinAll(timeoutMs).empty();
}

void EndJobThreads() {
    jobThreads().end();
}

} // namespace orvel
