/*
 * Exercises event and mutex semaphores, named threads and thread groups, with real threads
 * supplying the contention. Each test hands its lambdas references to locals and reads what they
 * stored once the thread has been joined, which is why several of those locals are plain
 * variables. A timeout of 0 polls and an expected timeout is kept short, while the long bounds are
 * there so that a failing group test still ends. The last test runs its body in a child process,
 * since the process itself has to end.
 */
#include "platform/Semaphores.h"
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvel {
namespace {

TEST(EventSem, StaysPostedUntilResetAndCountsPosts) {
    EventSem event;
    EXPECT_EQ(event.wait(0), ERROR_TIMEOUT);
    EXPECT_EQ(event.post(), NO_ERROR);
    // The second post reports the state it found but is still counted, so the reset below hands
    // back 2.
    EXPECT_EQ(event.post(), ERROR_ALREADY_POSTED);
    EXPECT_EQ(event.wait(0), NO_ERROR);
    EXPECT_EQ(event.wait(0), NO_ERROR) << "a wait does not consume the post";
    std::uint32_t count = 0;
    EXPECT_EQ(event.reset(&count), NO_ERROR);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(event.reset(), ERROR_ALREADY_RESET);
    EXPECT_EQ(event.wait(20), ERROR_TIMEOUT);
    EXPECT_TRUE(EventSem(true).isPosted());
}

TEST(EventSem, WakesAWaiterOnAnotherThread) {
    EventSem event;
    // Starts with an error code, so a waiter that stored nothing would fail the check.
    std::atomic<ApiRet> result{ERROR_INVALID_FUNCTION};
    Thread waiter("waiter", [&] { result = event.wait(SEM_INDEFINITE_WAIT); });
    // The post may come before or after the waiter has begun to wait. An event stays posted, so
    // both orders end in NO_ERROR.
    event.post();
    waiter.join();
    EXPECT_EQ(result.load(), NO_ERROR);
}

TEST(MutexSem, IsRecursiveForItsOwnerAndExcludesOthers) {
    // Constructed with true, the mutex belongs to this thread at once; the request below is
    // therefore the second one.
    MutexSem mutex(true);
    EXPECT_TRUE(mutex.ownedByCaller());
    EXPECT_EQ(mutex.request(0), NO_ERROR);

    std::atomic<ApiRet> other{NO_ERROR};
    Thread("contender", [&] { other = mutex.request(30); }).join();
    EXPECT_EQ(other.load(), ERROR_TIMEOUT);

    EXPECT_EQ(mutex.release(), NO_ERROR);
    EXPECT_TRUE(mutex.ownedByCaller()) << "two requests need two releases";
    EXPECT_EQ(mutex.release(), NO_ERROR);
    EXPECT_EQ(mutex.release(), ERROR_NOT_OWNER);

    ApiRet released = ERROR_INVALID_FUNCTION;
    Thread("taker", [&] {
        other = mutex.request(SEM_INDEFINITE_WAIT);
        released = mutex.release();
    }).join();
    EXPECT_EQ(other.load(), NO_ERROR);
    EXPECT_EQ(released, NO_ERROR);
}

TEST(MutexSem, ReleaseFromAnotherThreadIsRefused) {
    MutexSem mutex;
    // This thread has to own the mutex, so that the refusal below is about who releases and not
    // about a free mutex.
    MutexSemLock lock(mutex, SEM_INDEFINITE_WAIT);
    ASSERT_TRUE(lock.ok());
    std::atomic<ApiRet> result{NO_ERROR};
    Thread("intruder", [&] { result = mutex.release(); }).join();
    EXPECT_EQ(result.load(), ERROR_NOT_OWNER);
}

TEST(MutexSem, SerialisesCountersAcrossThreads) {
    MutexSem mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            // Held for one round only, so the threads can alternate. Without it the plain int
            // would be raced on and increments lost from the 2 * 2000.
            MutexSemLock lock(mutex, SEM_INDEFINITE_WAIT);
            ++counter;
        }
    };
    { Thread a("a", work), b("b", work); }
    EXPECT_EQ(counter, 4000);
}

TEST(Threads, NamesPrioritiesAndTheFirstThread) {
    EXPECT_TRUE(isFirstThread());
    std::string name;
    bool first = true;
    Thread("LinkJobWorkerThreadName", [&] {
        setThreadPriority(PriorityClass::TimeCritical, 31); // refused without rights: ignored
        setThreadPriority(PriorityClass::Idle, 0);
        name = currentThreadName();
        first = isFirstThread();
    }).join();
    // Linux keeps 15 characters of a thread name, so the 23 given are cut after "Th".
    EXPECT_EQ(name, "LinkJobWorkerTh");
    EXPECT_FALSE(first);
}

// A group's thread is announced before it runs, and the group joins it once it has ended; a
// thread that is still running is named, not waited for beyond the bound.
TEST(ThreadGroup, AnnouncesBeforeRunningAndJoinsWhatHasEnded) {
    ThreadGroup group(60000);
    EventSem release;
    std::atomic<bool> announced{false};
    std::thread::id announcedId;
    std::thread::id ranOn;
    bool announcedFirst = false;
    std::function<void()> body = [&] {
        announcedFirst = announced;
        ranOn = std::this_thread::get_id();
        release.wait(60000);
    };
    ASSERT_TRUE(group.start("blocked", body, [&](std::thread::id id) {
        announcedId = id;
        announced = true;
    }));
    EXPECT_FALSE(body) << "the group owns the body now";
    // The body still waits for the event, so a bound of 0 gives back its name.
    EXPECT_EQ(group.joinAll(0), std::vector<std::string>{"blocked"});

    release.post();
    EXPECT_TRUE(group.joinAll(60000).empty());
    EXPECT_TRUE(announcedFirst);
    EXPECT_EQ(ranOn, announcedId);
    EXPECT_TRUE(group.joinAll(0).empty()) << "a joined thread is gone from the group";
}

TEST(ThreadGroup, WhatABodyOwnsIsGoneOnceItsThreadIsJoined) {
    ThreadGroup group(60000);
    auto owned = std::make_shared<int>(0);
    std::weak_ptr<int> probe = owned;
    // The move leaves the closure as the only owner. A copy kept by the group or left in body
    // would keep the probe alive.
    std::function<void()> body = [owned = std::move(owned)] {};
    ASSERT_TRUE(group.start("owner", body));
    EXPECT_TRUE(group.joinAll(60000).empty());
    EXPECT_TRUE(probe.expired());
}

// At the end, a thread that does not stop may neither be left behind nor be waited for without
// end: the process says which one it is and ends.
TEST(ThreadGroupDeathTest, EndNamesAThreadThatDoesNotStopAndEndsTheProcess) {
    // This style starts the test program afresh for the child instead of only forking, which suits
    // code that runs threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EventSem never;
            ThreadGroup group(0);
            std::function<void()> body = [&never] { never.wait(60000); };
            group.start("stuck", body);
            group.end();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "Arbeitsthread \"stuck\" endet nicht");
}

} // namespace
} // namespace orvel
