#include "calls/CallJobs.h"

#include "RyWinLib/RyFrame.h"
#include "platform/Semaphores.h"

#include <memory>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace orvel {
namespace {

constexpr std::size_t kMaxThreadNameLength = 15;

} // namespace

bool StartCallJob(WindowRef window, const std::string& name, std::function<void()>& body) {
    // The worker waits until it is registered: one that ended before its registration would
    // stay in the registry for ever, and a close would wait for it in vain.
    auto registered = std::make_shared<EventSem>();
    auto job = std::make_shared<std::function<void()>>(std::move(body));
    std::thread worker;
    try {
        worker = std::thread([window, name, registered, job] {
            ::pthread_setname_np(::pthread_self(), name.substr(0, kMaxThreadNameLength).c_str());
            registered->wait();
            (*job)();
            RyThreadDone(window);
        });
    } catch (const std::system_error&) {
        body = std::move(*job);
        return false;
    }
    RyAddThread(window, worker.get_id());
    registered->post();
    worker.detach();
    return true;
}

} // namespace orvel
