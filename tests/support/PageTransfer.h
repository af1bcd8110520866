#pragma once
// A data transfer started and completed as the exchange page does it, for tests that drive the
// link without the page itself.

#include "RyWinLib/UserDialogs.h"
#include "link/LinkPort.h"
#include "link/TransferJobs.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace orvel {
struct AppContext;
}

namespace orvel::test {

struct PageTransfer {
    /// StartTransfer accepted the job.
    bool started = false;
    /// No data set was transferred any more before the limit passed.
    bool ended = false;
    /// The results of every job that ended, in order.
    std::vector<TransferResult> results;
};

/// Starts the job of tag, runs the completion rules for each job that ends (on the context's
/// window thread, where the jobs post them) and returns once no data set is transferred any
/// more, or once limit has passed.
PageTransfer TransferAsPage(AppContext& context, std::uint32_t tag, WindowRef owner,
                            const PortTiming& timing, std::chrono::milliseconds limit);

} // namespace orvel::test
