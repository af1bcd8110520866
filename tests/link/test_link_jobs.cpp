// Job bookkeeping in LinkState, port ownership, and the checksum.

#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace orvel {
namespace {

TEST(LinkChecksumTest, KnownValues) {
    struct Row {
        std::vector<std::uint8_t> bytes;
        std::uint16_t initial;
        std::uint16_t sum;
    };
    const Row rows[] = {
        {{'a', 'b', 'c'}, 0x0000, 0x40AC},
        {{}, 0x0000, 0x0000},
        {{}, 0xBEEF, 0xBEEF},           // nothing: the initial value
        {{0x00}, 0x0001, 0x8000},       // a zero byte still rotates
        {{0x00, 0x00}, 0x0001, 0x4000}, //
        {{0xFF}, 0xFFFF, 0x00FE},       // the sum wraps at 16 bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes.size() * 0x10000 + row.initial);
        EXPECT_EQ(LinkChecksum(row.bytes, row.initial), row.sum);
    }
    // Continuing from a partial sum is the sum of the whole.
    const std::vector<std::uint8_t> head = {'a'};
    const std::vector<std::uint8_t> tail = {'b', 'c'};
    EXPECT_EQ(LinkChecksum(tail, LinkChecksum(head, 0)), 0x40AC);
}

class LinkJobsTest : public ::testing::Test {
protected:
    LinkJobsTest() {
        for (LinkJob* job : {&first, &second, &logger})
            job->context = &context;
    }
    /// Link port and charge port on the same COM port, or not.
    void sharePorts(bool shared) {
        context.ports[kConfigPort].store({0x00, 0x48});
        context.ports[kChargePort].store({static_cast<std::uint8_t>(shared ? 0x00 : 0x01), 0xD8});
    }
    std::uint32_t bits() { return context.linkState.load(); }

    AppContext context;
    LinkJob first;
    LinkJob second;
    LinkJob logger;
};

TEST_F(LinkJobsTest, BeginAndEndSetTheRunningBits) {
    sharePorts(false);
    context.linkState.set(LINK_NO_ANSWER);
    LinkBeginJob(first, LINK_JOB_READ_CONFIGURATION);
    EXPECT_EQ(first.jobBit, LINK_JOB_READ_CONFIGURATION);
    EXPECT_EQ(bits(), LINK_JOB_READ_CONFIGURATION); // the new job clears the no-answer bit
    LinkEndJob(first, false);
    EXPECT_EQ(bits(), 0u);
}

TEST_F(LinkJobsTest, ActiveUntilOwnCancelOrNoAnswer) {
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_WRITE_SPEED_DIAL);
    LinkBeginJob(second, LINK_JOB_READ_CHARGES);
    LinkJob unregistered;
    unregistered.context = &context;

    context.linkState.set(linkCancelBit(LINK_JOB_READ_CHARGES));
    EXPECT_TRUE(LinkJobActive(first));
    EXPECT_FALSE(LinkJobActive(second));

    LinkClearCancel(second);
    EXPECT_TRUE(LinkJobActive(second));

    context.linkState.set(LINK_NO_ANSWER);
    EXPECT_FALSE(LinkJobActive(first));
    EXPECT_FALSE(LinkJobActive(second));
    EXPECT_TRUE(LinkJobActive(unregistered)); // a job without a bit is never stopped
}

TEST_F(LinkJobsTest, CancelledJobEndedWithoutClearingLeavesItsRunningBit) {
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_WRITE_CONFIGURATION);
    context.linkState.set(linkCancelBit(LINK_JOB_WRITE_CONFIGURATION));
    LinkEndJob(first, false);
    EXPECT_EQ(bits(), LINK_JOB_WRITE_CONFIGURATION); // for the canceller to see; cancel bit gone

    LinkBeginJob(second, LINK_JOB_READ_CONFIGURATION);
    context.linkState.set(linkCancelBit(LINK_JOB_READ_CONFIGURATION));
    LinkEndJob(second, true);
    EXPECT_EQ(bits(), LINK_JOB_WRITE_CONFIGURATION);
}

TEST_F(LinkJobsTest, LastSingleBlockJobEndsTheEntry) {
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_SINGLE_BLOCK);
    LinkBeginJob(second, LINK_JOB_SINGLE_BLOCK);
    EXPECT_EQ(context.startFlags.field(SF_SINGLE_BLOCK_JOBS), 2);

    context.linkState.set(linkCancelBit(LINK_JOB_SINGLE_BLOCK));
    LinkEndJob(first, true);
    EXPECT_EQ(context.startFlags.field(SF_SINGLE_BLOCK_JOBS), 1);
    EXPECT_EQ(bits(), LINK_JOB_SINGLE_BLOCK | linkCancelBit(LINK_JOB_SINGLE_BLOCK));

    LinkEndJob(second, true);
    EXPECT_EQ(context.startFlags.field(SF_SINGLE_BLOCK_JOBS), 0);
    EXPECT_EQ(bits(), 0u);
}

TEST_F(LinkJobsTest, SharedPortIsMarkedBorrowedWhileAnotherJobRuns) {
    sharePorts(true);
    LinkBeginJob(logger, LINK_JOB_CHARGE_LOGGING);
    EXPECT_EQ(bits() & LINK_SHARED_PORT_BORROWED, 0u);
    LinkBeginJob(first, LINK_JOB_READ_SUBSCRIBERS);
    LinkBeginJob(second, LINK_JOB_SERVICE);
    EXPECT_NE(bits() & LINK_SHARED_PORT_BORROWED, 0u);

    LinkEndJob(first, true);
    EXPECT_NE(bits() & LINK_SHARED_PORT_BORROWED, 0u); // the service job still has the port
    LinkEndJob(second, false);
    EXPECT_EQ(bits(), LINK_JOB_CHARGE_LOGGING);

    // Separate ports are never borrowed.
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_READ_SUBSCRIBERS);
    EXPECT_EQ(bits() & LINK_SHARED_PORT_BORROWED, 0u);
}

// Jobs begin and end on their own threads; no change of one may undo another's, and the shared
// bit of the single-block jobs stays set for as long as any of them is in.
TEST_F(LinkJobsTest, JobsOnManyThreadsKeepTheirBits) {
    sharePorts(true);
    constexpr int kRounds = 30000;
    std::atomic<int> lostBits{0};
    EventSem start; // all at once, or the first may be done before the last has begun
    auto run = [this, &lostBits, &start](std::uint32_t jobBit) {
        LinkJob job;
        job.context = &context;
        start.wait(60000);
        for (int i = 0; i < kRounds; ++i) {
            LinkBeginJob(job, jobBit);
            const std::uint32_t expected =
                jobBit | (jobBit == LINK_JOB_CHARGE_LOGGING ? 0 : LINK_SHARED_PORT_BORROWED);
            if ((bits() & expected) != expected)
                ++lostBits;
            LinkEndJob(job, true);
        }
    };
    {
        std::vector<Thread> threads;
        for (const std::uint32_t jobBit :
             {LINK_JOB_SINGLE_BLOCK, LINK_JOB_SINGLE_BLOCK, LINK_JOB_SINGLE_BLOCK,
              LINK_JOB_READ_CHARGES, LINK_JOB_READ_INCOMING, LINK_JOB_CHARGE_LOGGING})
            threads.emplace_back("job", [&run, jobBit] { run(jobBit); });
        start.post();
    }
    EXPECT_EQ(lostBits.load(), 0);
    EXPECT_EQ(bits(), 0u);
    EXPECT_EQ(context.startFlags.field(SF_SINGLE_BLOCK_JOBS), 0);
}

TEST_F(LinkJobsTest, EndOfAJobWakesWhoWaitsForIt) {
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_READ_CONFIGURATION);
    context.linkState.jobEnded.reset();
    std::atomic<ApiRet> woken{ERROR_INVALID_FUNCTION};
    Thread waiter("waiter", [this, &woken] { woken = context.linkState.jobEnded.wait(60000); });
    LinkEndJob(first, true);
    waiter.join();
    EXPECT_EQ(woken.load(), NO_ERROR);
}

TEST_F(LinkJobsTest, AcquireHoldsThePortMutexUnlessCancelled) {
    sharePorts(false);
    LinkBeginJob(first, LINK_JOB_READ_CONFIGURATION);
    ASSERT_TRUE(LinkAcquire(first));
    // Another thread cannot take the port meanwhile.
    auto other = std::async(std::launch::async,
                            [this] { return context.portMutex.request(SEM_IMMEDIATE_RETURN); });
    EXPECT_EQ(other.get(), ERROR_TIMEOUT);
    LinkRelease(first);

    LinkBeginJob(second, LINK_JOB_READ_SPEED_DIAL);
    context.linkState.set(linkCancelBit(LINK_JOB_READ_SPEED_DIAL));
    EXPECT_FALSE(LinkAcquire(second));
    EXPECT_FALSE(context.portMutex.ownedByCaller());
}

} // namespace
} // namespace orvel
