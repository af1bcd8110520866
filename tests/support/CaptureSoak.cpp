#include "support/CaptureSoak.h"

#include "calls/CallCommands.h"
#include "calls/CallRecords.h"
#include "context/AppContext.h"
#include "context/WindowViews.h"
#include "link/JobThreads.h"
#include "link/LinkWindows.h"
#include "link/TransferJobs.h"
#include "link/TransferStart.h"
#include "platform/Profile.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"

#include "link/LinkTestPeer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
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

class SilentProgress final : public ProgressView {
public:
    void showProgressText(const std::string&, bool) override {}
};

/// Plays the exchange page: starts a configuration read and waits for its completion. Empty when
/// it went through, else what happened.
std::string ReadConfiguration(AppContext& context) {
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        bool idle = false;
        bool completed = false;
    };
    auto ended = std::make_shared<Ended>();
    static int pageWindow = 0;
    TransferHooks hooks;
    hooks.owner = &pageWindow;
    hooks.completed = [&context, ended](const TransferResult& result) {
        const TransferFollowUp followUp = CompleteTransfer(context, result.tag);
        std::lock_guard lock(ended->mutex);
        ended->completed = result.completed;
        ended->idle = followUp.transfersIdle;
        ended->changed.notify_all();
    };
    if (!StartTransfer(context, TAG_READ_CONFIGURATION, hooks))
        return "the configuration read did not start";
    std::unique_lock lock(ended->mutex);
    if (!ended->changed.wait_for(lock, kReadLimit, [&] { return ended->idle; }))
        return "the configuration read did not end";
    return ended->completed ? "" : "the configuration read did not complete";
}

/// Waits until counted reaches target; false when it stops growing for stall first.
bool CountReaches(const std::atomic<unsigned>& counted, unsigned target, Clock::duration stall) {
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
void CheckCallsFile(const std::string& callsFile, unsigned lines, CaptureSoakResult& result) {
    std::ifstream in(callsFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (bytes.size() % kCallEntrySize != 0)
        result.failure = "the calls file does not hold whole records";
    std::map<std::string, unsigned> seen;
    for (std::size_t at = 0; at + kCallEntrySize <= bytes.size(); at += kCallEntrySize) {
        const auto entry = CallEntry::fromBytes(
            std::span<const std::uint8_t, kCallEntrySize>(&bytes[at], kCallEntrySize));
        ++seen[std::string(entry.numberText())];
        ++result.stored;
    }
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

CaptureSoakResult RunCaptureSoak(const CaptureSoakPlan& plan, const std::string& dir) {
    CaptureSoakResult result;
    SimProcess sim({"--baud", std::to_string(plan.baud), "--printout-on", "config"});
    if (!sim.running()) {
        result.failure = "vizivuv-sim did not start";
        return result;
    }
    ScopedEnv com1("ORVEL_COM1", sim.config());
    ScriptedDialogs dialogs;
    TestWindowThread windowThread;
    SilentProgress progress;
    AppContext context;
    context.frame.profile = std::make_unique<Profile>(dir + "/Orvel.ini");
    context.ports[kConfigPort].store(kSharedPort);
    context.ports[kChargePort].store(kSharedPort);
    context.linkWindows.windowThread = windowThread.executor();
    context.linkWindows.progressDialog = &progress;

    const std::string callsFile = dir + "/gespraeche.ges";
    std::atomic<unsigned> counted{0};
    ApiRet captureResult = NO_ERROR;
    std::thread capture([&] {
        captureResult =
            CaptureCalls(context, callsFile, [&counted](const CallEntry&) { ++counted; });
    });
    const auto listening = Clock::now();
    while (!context.startFlags.test(SF_PORT_OPEN) && Clock::now() - listening < 10s)
        std::this_thread::sleep_for(10ms);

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

    StopCapture(context);
    capture.join();
    if (!JoinJobThreads(30000) && result.failure.empty())
        result.failure = "a job thread did not end";
    windowThread.settle();
    context.linkWindows.progressDialog = nullptr;
    context.linkWindows.windowThread = nullptr;
    result.counted = counted;
    if (captureResult != NO_ERROR && result.failure.empty())
        result.failure = "the capture ended with " + std::to_string(captureResult);
    if (const auto texts = dialogs.texts(); !texts.empty() && result.failure.empty())
        result.failure = "a message box: " + texts.front();
    CheckCallsFile(callsFile, plan.lines, result);
    return result;
}

} // namespace orvel::test
