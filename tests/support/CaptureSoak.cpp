/*
 * Runs a call capture against a simulated exchange that prints numbered lines, asks for
 * configuration reads in between and then compares the calls file with the numbers printed. The
 * capture has a thread of its own and reports each stored call through an atomic counter; the
 * calling thread watches that counter to time the reads and to notice a standstill. The file is
 * examined only after capture, job threads and window thread have finished. The first thing to go
 * wrong during the run ends the remaining reads, but the clean-up and the count of the file still
 * take place.
 */
#include "support/CaptureSoak.h"

#include "calls/CallCommands.h"
#include "calls/CallRecords.h"
#include "context/AppContext.h"
#include "context/WindowViews.h"
#include "link/JobThreads.h"
#include "link/LinkWindows.h"
#include "link/TransferJobs.h"
#include "platform/Profile.h"
#include "support/Eventually.h"
#include "support/PageTransfer.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include "link/LinkTestPeer.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace orvel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// COM1 at the fastest rate a port setting names; on a pseudo-terminal the rate is not used, the
/// simulator keeps to its own.
constexpr PortConfig kSharedPort{{0x00, 0x70}};
/// How long a read may take, its wait for the capture's quiet stretch included.
constexpr auto kReadLimit = 2min;
/// Beyond a quiet stretch: a capture that counts nothing for this long has stopped.
constexpr auto kStallMargin = 20s;
constexpr std::string_view kCallsFile = "gespraeche.ges";

// Takes the place of the progress dialog and drops its texts, as the run has no window to show
// them in.
class SilentProgress final : public ProgressView {
public:
    void showProgressText(const std::string&, bool) override {}
};

/// A configuration read as the exchange page makes it: empty when it went through, else what
/// happened.
std::string ReadConfiguration(AppContext& context) {
    // Only the address is handed over, to stand for a page's window. Being static, it stays valid
    // even if a read outlasts its limit and this function has already returned.
    static int pageWindow = 0;
    const PageTransfer read =
        TransferAsPage(context, TAG_READ_CONFIGURATION, &pageWindow, PortTiming{}, kReadLimit);
    if (!read.started)
        return "the configuration read did not start";
    if (!read.ended)
        return "the configuration read did not end";
    // The last result decides. A transfer that ended without any result counts as not completed.
    const bool completed = !read.results.empty() && read.results.back().completed;
    return completed ? "" : "the configuration read did not complete";
}

/// Waits until counted reaches target; false when it stops growing for stall first.
bool CountReaches(const std::atomic<unsigned>& counted, unsigned target, Clock::duration stall) {
    // The limit applies to the time since the last change and not to the whole wait, so a long
    // printout may take as long as it needs while it keeps counting. With a pause of 6 s the
    // caller allows 26 s without a new call.
    unsigned last = counted;
    auto lastChange = Clock::now();
    while (counted < target) {
        if (counted != last) {
            last = counted;
            lastChange = Clock::now();
        } else if (Clock::now() - lastChange > stall) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

/// Counts the numbers of the records in the calls file against 1 .. lines.
void CheckCallsFile(const std::string& content, unsigned lines, CaptureSoakResult& result) {
    // A broken last record is reported, yet the whole records before it are still counted; the
    // loop condition keeps the read inside the content.
    if (content.size() % kCallEntrySize != 0)
        result.failure = "the calls file does not hold whole records";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    std::map<std::string, unsigned> seen;
    for (std::size_t at = 0; at + kCallEntrySize <= content.size(); at += kCallEntrySize) {
        const auto entry = CallEntry::fromBytes(
            std::span<const std::uint8_t, kCallEntrySize>(&bytes[at], kCallEntrySize));
        ++seen[std::string(entry.numberText())];
        ++result.stored;
    }
    // Numbers found are taken out of the map, so what remains was never printed. With 3 lines and
    // a file holding 1, 1, 3 and 9, stored is 4, lost is 1 for the 2, and surplus is 2: the second
    // 1 and the 9.
    for (unsigned number = 1; number <= lines; ++number) {
        const auto found = seen.find(std::to_string(number));
        if (found == seen.end()) {
            ++result.lost;
            continue;
        }
        result.surplus += found->second - 1;
        seen.erase(found);
    }
    for (const auto& [number, times] : seen)
        result.surplus += times;
}

} // namespace

CaptureSoakResult RunCaptureSoak(const CaptureSoakPlan& plan, const TempDir& dir) {
    CaptureSoakResult result;
    SimProcess sim({"--baud", std::to_string(plan.baud), "--printout-on", "config"});
    if (!sim.running()) {
        result.failure = "vizivuv-sim did not start";
        return result;
    }
    // The simulator's line must be in the environment before anything opens COM1. Both ports below
    // get the same setting, which is what makes capture and reads compete for one line.
    ScopedEnv com1("ORVEL_COM1", sim.config());
    ScriptedDialogs dialogs;
    TestWindowThread windowThread;
    SilentProgress progress;
    AppContext context;
    context.frame.profile = std::make_unique<Profile>(dir.file("Orvel.ini"));
    context.ports[kConfigPort].store(kSharedPort);
    context.ports[kChargePort].store(kSharedPort);
    context.linkWindows.windowThread = windowThread.executor();
    context.linkWindows.progressDialog = &progress;

    const std::string callsFile = dir.file(kCallsFile);
    std::atomic<unsigned> counted{0};
    // Written by the capture thread without a lock, so it may be read only after the join.
    ApiRet captureResult = NO_ERROR;
    std::thread capture([&] {
        captureResult =
            CaptureCalls(context, callsFile, [&counted](const CallEntry&) { ++counted; });
    });
    // Lines printed before the port is open could be missed, so the stream waits for it. If the
    // port does not open, the run goes on and the count that stays behind reports it.
    Eventually([&context] { return context.startFlags.test(SF_PORT_OPEN); }, 10s);

    const auto stall = std::chrono::milliseconds(plan.pauseMs) + kStallMargin;
    const auto started = Clock::now();
    const std::string streamed =
        sim.command("stream " + std::to_string(plan.lines) + " " + std::to_string(plan.burst) +
                    " " + std::to_string(plan.pauseMs));
    if (streamed.rfind("ok", 0) != 0)
        result.failure = "vizivuv-sim refused the stream: " + streamed;
    for (const unsigned after : plan.readsAfter) {
        if (!result.failure.empty())
            break;
        if (!CountReaches(counted, after, stall)) {
            result.failure = "the capture stopped at " + std::to_string(counted.load());
            break;
        }
        result.failure = ReadConfiguration(context);
        if (result.failure.empty())
            ++result.readsCompleted;
    }
    if (result.failure.empty() && !CountReaches(counted, plan.lines, stall))
        result.failure = "the capture stopped at " + std::to_string(counted.load());
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // The capture runs until it is told to stop, so this has to come before the join. Job threads
    // and queued window work are finished next, because they may still use progress and the window
    // thread that are detached afterwards.
    StopCapture(context);
    capture.join();
    if (!JoinJobThreads(30000) && result.failure.empty())
        result.failure = "a job thread did not end";
    windowThread.settle();
    context.linkWindows.progressDialog = nullptr;
    context.linkWindows.windowThread = nullptr;
    result.counted = counted;
    // From here on a failure is entered only if none is known yet, so that the first cause is the
    // one reported.
    if (captureResult != NO_ERROR && result.failure.empty())
        result.failure = "the capture ended with " + std::to_string(captureResult);
    if (const auto texts = dialogs.texts(); !texts.empty() && result.failure.empty())
        result.failure = "a message box: " + texts.front();
    CheckCallsFile(dir.read(kCallsFile), plan.lines, result);
    return result;
}

} // namespace orvel::test
