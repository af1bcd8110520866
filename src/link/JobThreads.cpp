#include "link/JobThreads.h"

#include "RyWinLib/RyFrame.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvel {
namespace {

// Workers still inside their thread function, so that a program without a message loop can
// wait for them before its data go away.
struct RunningWorkers {
    std::mutex mutex;
    std::condition_variable ended;
    std::uint32_t count = 0;
};

RunningWorkers& runningWorkers() {
    static RunningWorkers workers;
    return workers;
}

void enterWorker() {
    RunningWorkers& workers = runningWorkers();
    std::lock_guard lock(workers.mutex);
    ++workers.count;
}

void leaveWorker() {
    RunningWorkers& workers = runningWorkers();
    std::lock_guard lock(workers.mutex);
    --workers.count;
    workers.ended.notify_all();
}

} // namespace

bool StartJobThread(WindowRef window, std::function<void()> work) {
    // The worker may not report its end before it is registered: an end booked before the
    // registration would leave a registered thread that never ends, and closing would wait
    // for it forever.
    auto registered = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = registered->get_future().share();
    enterWorker();
    std::thread worker;
    try {
        worker = std::thread([window, gate, work = std::move(work)]() mutable {
            gate.wait();
            work();
            RyThreadDone(window);
            // What the job owns (its record among it) goes before the worker counts as ended.
            work = nullptr;
            leaveWorker();
        });
    } catch (const std::system_error&) {
        leaveWorker();
        return false;
    }
    RyAddThread(window, worker.get_id());
    registered->set_value();
    worker.detach();
    return true;
}

bool WaitForJobThreads(std::uint32_t timeoutMs) {
    RunningWorkers& workers = runningWorkers();
    std::unique_lock lock(workers.mutex);
    return workers.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&workers] { return workers.count == 0; });
}

} // namespace orvel
