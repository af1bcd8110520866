/*
 * Starts one transfer and blocks the calling thread until its completions report that nothing is
 * left to transfer. Each completion runs CompleteTransfer, then records its result under a mutex
 * and wakes the waiter. A refused start returns at once with no results.
 */
#include "support/PageTransfer.h"

#include "link/TransferStart.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvel::test {

PageTransfer TransferAsPage(AppContext& context, std::uint32_t tag, WindowRef owner,
                            const PortTiming& timing, std::chrono::milliseconds limit) {
    // Shared with the completions, which may outlive a wait that gave up.
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<TransferResult> results;
        bool idle = false;
    };
    auto ended = std::make_shared<Ended>();
    TransferHooks hooks;
    hooks.owner = owner;
    hooks.timing = timing;
    hooks.completed = [&context, ended](const TransferResult& result) {
        const TransferFollowUp followUp = CompleteTransfer(context, result.tag);
        std::lock_guard lock(ended->mutex);
        ended->results.push_back(result);
        // Overwritten by each completion, so the latest follow-up decides whether the wait may
        // end.
        ended->idle = followUp.transfersIdle;
        ended->changed.notify_all();
    };
    PageTransfer transfer;
    transfer.started = StartTransfer(context, tag, hooks);
    if (!transfer.started)
        return transfer;
    std::unique_lock lock(ended->mutex);
    // Testing idle first also catches a completion that notified before this wait began.
    transfer.ended = ended->changed.wait_for(lock, limit, [&] { return ended->idle; });
    transfer.results = ended->results;
    return transfer;
}

} // namespace orvel::test
