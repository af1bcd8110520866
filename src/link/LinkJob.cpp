/*
 * Keeps the bookkeeping of running jobs in one shared set of bits, where each kind of job has a
 * running bit and a cancel bit. LinkBeginJob must come first, since it stores the job bit that the
 * later calls test. LinkAcquire and LinkRelease then bracket the use of the port, and LinkEndJob
 * takes the bits back and posts jobEnded. Single-block jobs share one bit, so a counter under a
 * lock decides when it goes.
 */
#include "link/LinkJob.h"

#include "context/AppContext.h"
#include "link/LinkPort.h"

#include <mutex>

namespace orvel {
namespace {

constexpr std::uint32_t kPortMutexWaitMs = 60000;
constexpr std::uint8_t kSingleBlockCounterLimit = 7;

LinkState& stateOf(const LinkJob& job) {
    return job.context->linkState;
}

bool activeIn(std::uint32_t bits, std::uint32_t jobBit) {
    // A job whose running bit is clear counts as active, even with the no-answer bit set.
    const bool running = (bits & jobBit) != 0;
    const bool stopped = (bits & (linkCancelBit(jobBit) | LINK_NO_ANSWER)) != 0;
    return !(running && stopped);
}

} // namespace

LinkJob::LinkJob() = default;
LinkJob::~LinkJob() = default;

bool LinkPortsShared(const AppContext& context) {
    return context.ports[kConfigPort].load().comNumber() ==
           context.ports[kChargePort].load().comNumber();
}

void LinkBeginJob(LinkJob& job, std::uint32_t jobBit) {
    AppContext& context = *job.context;
    LinkState& state = context.linkState;
    const std::uint32_t borrowed = LinkPortsShared(context) && jobBit != LINK_JOB_CHARGE_LOGGING
                                       ? LINK_SHARED_PORT_BORROWED
                                       : 0;
    auto enter = [jobBit, borrowed](std::uint32_t bits) {
        return (bits & ~LINK_NO_ANSWER) | jobBit | borrowed;
    };
    job.jobBit = jobBit;
    if (jobBit != LINK_JOB_SINGLE_BLOCK) {
        state.update(enter);
        return;
    }
    // The lock spans counter and bit, so that a job ending at the same moment cannot clear the bit
    // for this one.
    std::lock_guard counted(state.countedJobs);
    // The counter has three bits; more single-block jobs than that cannot be started from the
    // service page, and a wrap to 0 would end the entry while jobs still run.
    const std::uint8_t count = context.startFlags.field(SF_SINGLE_BLOCK_JOBS);
    if (count < kSingleBlockCounterLimit)
        context.startFlags.setField(SF_SINGLE_BLOCK_JOBS, static_cast<std::uint8_t>(count + 1));
    state.update(enter);
}

void LinkEndJob(LinkJob& job, bool clearIfCancelled) {
    AppContext& context = *job.context;
    LinkState& state = context.linkState;
    const std::uint32_t jobBit = job.jobBit;
    const bool portsShared = LinkPortsShared(context);
    auto leave = [jobBit, clearIfCancelled, portsShared](std::uint32_t bits) {
        // This test needs the cancel bit, so it comes before the bit is cleared below.
        if (activeIn(bits, jobBit) || clearIfCancelled)
            bits &= ~jobBit;
        bits &= ~linkCancelBit(jobBit);
        if (portsShared && (bits & LINK_PORT_BORROWERS) == 0)
            bits &= ~LINK_SHARED_PORT_BORROWED;
        return bits;
    };
    if (jobBit == LINK_JOB_SINGLE_BLOCK) {
        std::lock_guard counted(state.countedJobs);
        const std::uint8_t count = context.startFlags.field(SF_SINGLE_BLOCK_JOBS);
        const std::uint8_t left = count > 0 ? static_cast<std::uint8_t>(count - 1) : 0;
        context.startFlags.setField(SF_SINGLE_BLOCK_JOBS, left);
        // With two jobs counted, the first to end leaves 1 and returns here: running and cancel
        // bits stay for the other, and jobEnded is not posted.
        if (left != 0)
            return;
        state.update(leave);
    } else {
        state.update(leave);
    }
    state.jobEnded.post();
}

bool LinkJobActive(const LinkJob& job) {
    return activeIn(stateOf(job).load(), job.jobBit);
}

void LinkClearCancel(LinkJob& job) {
    stateOf(job).clear(linkCancelBit(job.jobBit));
}

bool LinkAcquire(LinkJob& job) {
    MutexSem& portMutex = job.context->portMutex;
    while (LinkJobActive(job)) {
        // A wait that times out or fails leads back to the loop's test, which notices a cancel.
        if (portMutex.request(kPortMutexWaitMs) != NO_ERROR)
            continue;
        // The cancel may have come during the wait; the mutex is then given back here, because a
        // caller that gets false must not release it.
        if (LinkJobActive(job))
            return true;
        portMutex.release();
        return false;
    }
    return false;
}

void LinkRelease(LinkJob& job) {
    job.context->portMutex.release();
}

} // namespace orvel
