// Calls from worker threads to windows: the owner-thread executors, the progress texts and
// PostAndWait.

#include "RyWinLib/OwnerThread.h"
#include "context/AppContext.h"
#include "link/LinkJob.h"
#include "link/LinkWindows.h"

#include "LinkTestPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace orvel {
namespace {

TEST(QueueOwnerThreadTest, PostAndWaitRunsOnTheOwnerAndReturnsAfterwards) {
    test::TestWindowThread window;
    std::thread::id ranOn;
    int answer = 0;
    // The lambda writes to locals without a lock. That works because postAndWait returns after the
    // call has run; the limit of 10 seconds turns a hang into a failure.
    EXPECT_EQ(window.executor()->postAndWait(
                  [&] {
                      ranOn = std::this_thread::get_id();
                      answer = 42;
                  },
                  10000),
              NO_ERROR);
    EXPECT_EQ(ranOn, window.id());
    EXPECT_EQ(answer, 42);
}

TEST(QueueOwnerThreadTest, CallNotStartedInTimeIsWithdrawn) {
    QueueOwnerThread executor; // nobody works it off until later
    std::atomic<bool> ran = false;
    // The wait needs a thread of its own: the thread that made the executor is its owner, and a
    // call from there would run directly instead of queueing.
    auto waiter = std::async(std::launch::async,
                             [&] { return executor.postAndWait([&] { ran = true; }, 50); });
    EXPECT_EQ(waiter.get(), ERROR_TIMEOUT);
    // Working off the queue after the time-out shows that the call was taken out. A call left
    // behind could touch locals of a caller that has already returned.
    executor.runPending();
    EXPECT_FALSE(ran);
}

TEST(QueueOwnerThreadTest, StoppedExecutorRefusesAndReleasesWaiters) {
    QueueOwnerThread executor;
    auto waiter = std::async(std::launch::async,
                             [&] { return executor.postAndWait([] {}, SEM_INDEFINITE_WAIT); });
    // Give the call time to reach the queue; a stop before that refuses it the same way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The waiter has no time limit, so without the release by stop() the get() below would block
    // for good.
    executor.stop();
    EXPECT_EQ(waiter.get(), OWNER_POST_FAILED);
    EXPECT_FALSE(executor.post([] {}));
}

TEST(QueueOwnerThreadTest, OwnerWaitingForItselfRunsTheCallDirectly) {
    QueueOwnerThread executor;
    bool ran = false;
    // Queueing here would wait for a thread that is itself waiting, and end in a time-out.
    EXPECT_EQ(executor.postAndWait([&] { ran = true; }, 1000), NO_ERROR);
    EXPECT_TRUE(ran);
}

// The lock covers the writes. The test reads the members without it, which relies on ShowProgress
// returning after the text was taken.
class RecordingProgress final : public ProgressView {
public:
    void showProgressText(const std::string& text, bool isTitle) override {
        std::lock_guard lock(mutex_);
        lines.push_back((isTitle ? "title: " : "line: ") + text);
        thread = std::this_thread::get_id();
    }
    std::vector<std::string> lines;
    std::thread::id thread;

private:
    std::mutex mutex_;
};

TEST(ShowProgressTest, TextsReachTheDialogOnTheWindowThread) {
    AppContext context;
    LinkJob job;
    job.context = &context;
    test::TestWindowThread window;
    RecordingProgress dialog;
    context.linkWindows.windowThread = window.executor();

    ShowProgress("Anlagentyp", job, false); // no dialog: nothing, and no wait
    context.linkWindows.progressDialog = &dialog;
    ShowProgress("warte auf Verbindung", job, true);
    ShowProgress("MSN-Zuordnung 1", job, false);
    // ShowProgress returns once the dialog has taken the text.
    EXPECT_EQ(dialog.lines,
              (std::vector<std::string>{"title: warte auf Verbindung", "line: MSN-Zuordnung 1"}));
    EXPECT_EQ(dialog.thread, window.id());
    // The dialog is destroyed before the context, so the pointer to it is cleared first.
    context.linkWindows.progressDialog = nullptr;
}

TEST(PostAndWaitTest, RunsOnTheWindowThreadOrDirectly) {
    AppContext context;
    std::thread::id ranOn;
    // No window thread is set yet, so the call runs on the calling thread.
    EXPECT_EQ(PostAndWait(context, [&] { ranOn = std::this_thread::get_id(); }), NO_ERROR);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    test::TestWindowThread window;
    context.linkWindows.windowThread = window.executor();
    EXPECT_EQ(PostAndWait(context, [&] { ranOn = std::this_thread::get_id(); }), NO_ERROR);
    EXPECT_EQ(ranOn, window.id());
}

} // namespace
} // namespace orvel
