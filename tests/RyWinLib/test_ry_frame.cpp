/*
 * Runs the rules for closing, busy counts, child lists and worker threads on plain records instead
 * of real windows. FakeWindows installs itself as the window system, so what the Ry functions do
 * to a window ends up in fields the tests read back. A quit that meets a running worker does not
 * end the loop: the worker's RyThreadDone queues a report, deliverThreadDone passes it to
 * RyFrameThreadDone, and the waiting frame then gets a new quit. Reports are queued from worker
 * threads, so a test joins its worker before it delivers them.
 */
#include "RyWinLib/RyFrame.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace orvel {
namespace {

// One window as a record. The plain fields hold the last state set, while the vectors log each
// message in the order it was sent. Its address is its handle, so a record must not move while a
// test uses it.
struct FakeWindow {
    FakeWindow* parent = nullptr;
    /// A frame owns its context.
    std::unique_ptr<RyFrameContext> context;
    /// A client carries the context of its frame.
    FakeWindow* clientOf = nullptr;
    // A dead window keeps its record and only fails isWindow(), so tests can still read what
    // happened to it through an old handle.
    bool alive = true;
    std::string text;
    bool enabled = true;
    bool closeItem = true;
    bool closingState = false;
    std::vector<std::uint32_t> busy;
    std::vector<std::uint32_t> closing;
    std::vector<RyThreadId> stops;
    // Runs inside sendStopThread, before that call returns; a test uses it to release its worker.
    std::function<void(RyThreadId)> onStop;
    int closeRequests = 0;
};

/// Windows as plain records: what the rules did to them can be read back.
class FakeWindows final : public RyWindowSystem {
public:
    // Installation lasts exactly as long as this object, so calls that need a window system must
    // fall within its lifetime.
    FakeWindows() { installWindowSystem(this); }
    ~FakeWindows() override { installWindowSystem(nullptr); }

    // The reference stays good for the life of this object, since a deque does not move its
    // elements when it grows at the end.
    FakeWindow& make(FakeWindow* parent = nullptr) {
        windows_.emplace_back();
        windows_.back().parent = parent;
        return windows_.back();
    }
    static WindowRef ref(FakeWindow& window) { return &window; }
    static FakeWindow& of(WindowRef window) { return *static_cast<FakeWindow*>(window); }

    bool isWindow(WindowRef w) override { return w && of(w).alive; }
    WindowRef parent(WindowRef w) override { return of(w).parent; }
    // A client answers with the context of its frame, so both handles of a frame lead to the same
    // state. A page has neither link and yields null.
    RyFrameContext* ownContext(WindowRef w) override {
        const FakeWindow& window = of(w);
        return window.clientOf ? window.clientOf->context.get() : window.context.get();
    }
    // Clients are left out because they only refer to a context; each living frame is therefore
    // listed once.
    std::vector<RyFrameContext*> frameContexts() override {
        std::vector<RyFrameContext*> contexts;
        for (FakeWindow& window : windows_) {
            if (window.alive && window.context)
                contexts.push_back(window.context.get());
        }
        return contexts;
    }
    std::string windowText(WindowRef w) override { return of(w).text; }
    void setWindowText(WindowRef w, const std::string& text) override { of(w).text = text; }
    void enableWindow(WindowRef w, bool enable) override { of(w).enabled = enable; }
    void enableCloseItem(WindowRef w, bool enable) override { of(w).closeItem = enable; }
    void enterClosingState(WindowRef w) override { of(w).closingState = true; }
    void sendBusy(WindowRef w, std::uint32_t code) override { of(w).busy.push_back(code); }
    void sendClosing(WindowRef w, std::uint32_t code) override { of(w).closing.push_back(code); }
    void sendStopThread(WindowRef w, RyThreadId thread) override {
        of(w).stops.push_back(thread);
        if (of(w).onStop)
            of(w).onStop(thread);
    }
    // Workers call this on their own threads, hence the lock. While failures are pending, a call
    // uses one up and drops the report, which leaves the caller to try again.
    bool postThreadDone(WindowRef w, RyThreadId thread) override {
        std::lock_guard lock(mutex_);
        if (failingPosts_ > 0) {
            --failingPosts_;
            return false;
        }
        threadDone_.emplace_back(w, thread);
        return true;
    }
    void postQuit(WindowRef w) override { quits.push_back(w); }
    // Only marks the window dead and counts the request; a context, if there is one, stays.
    // destroyWindow is the call that frees it.
    void sendClose(WindowRef w) override {
        ++of(w).closeRequests;
        of(w).alive = false;
    }
    void destroyWindow(WindowRef w) override {
        FakeWindow& window = of(w);
        window.alive = false;
        if (window.context) {
            // The owner is known only through the context, so the child must leave the owner's
            // list before the context is reset.
            if (WindowRef owner = window.context->ownerFrame())
                RyChildList(*RyGetContext(owner), w, false);
            window.context.reset();
        }
    }
    void cancelShutdown() override { ++cancels; }

    void failPosts(int count) {
        std::lock_guard lock(mutex_);
        failingPosts_ = count;
    }
    /// The window thread works off the posted end reports.
    std::size_t deliverThreadDone() {
        std::vector<std::pair<WindowRef, RyThreadId>> posted;
        {
            // The queue is emptied under the lock but worked off without it, so a handler that
            // posts again does not deadlock. Such a new report waits for the next call and is not
            // in the returned count.
            std::lock_guard lock(mutex_);
            posted.swap(threadDone_);
        }
        for (const auto& [window, thread] : posted)
            RyFrameThreadDone(window, thread);
        return posted.size();
    }

    std::vector<WindowRef> quits;
    int cancels = 0;

private:
    std::deque<FakeWindow> windows_;
    std::mutex mutex_;
    int failingPosts_ = 0;
    std::vector<std::pair<WindowRef, RyThreadId>> threadDone_;
};

/// A framework frame with its client, as the ui builds it.
struct Frame {
    // Both windows live in the FakeWindows object, which must outlive this struct because it holds
    // references to them.
    Frame(FakeWindows& windows, RyContext& names, const char* title)
        : frame(windows.make())
        , client(windows.make(&frame)) {
        // The context belongs to the frame record. The links below make it reachable from the
        // client too, which lets tests pass either handle.
        frame.context = RyCreateContext(names);
        context = frame.context.get();
        context->setFrame(&frame);
        context->setClient(&client);
        client.clientOf = &frame;
        frame.text = title;
    }
    WindowRef ref() { return &frame; }

    FakeWindow& frame;
    FakeWindow& client;
    // Borrowed from frame.context; it dangles once destroyWindow has reset that.
    RyFrameContext* context = nullptr;
};

// Member order matters: windows has to be installed before main creates its two records in it, and
// names must exist before the context is created from it.
class RyFrameTest : public ::testing::Test {
protected:
    FakeWindows windows;
    RyContext names;
    Frame main{windows, names, "Vizivuv - Konfig"};
    WindowRef loop = main.ref();

    // Plays the message loop of the main frame receiving a quit for the given window. In the
    // result, end says whether the loop stops and dispatch whether the quit is still passed on.
    RyQuitDecision quit(WindowRef window) { return RyMessageLoopQuit(loop, window); }
};

TEST_F(RyFrameTest, IdleFrameWithoutWorkersEndsOnTheFirstQuit) {
    const RyQuitDecision decision = quit(main.ref());
    EXPECT_TRUE(decision.dispatch);
    EXPECT_TRUE(decision.end);
    EXPECT_EQ(main.frame.text, "Vizivuv - Konfig");

    // A quit for another window closes that window but not the program; one without a window
    // (the desktop's shut-down) ends it.
    FakeWindow& other = windows.make();
    EXPECT_TRUE(quit(&other).dispatch);
    EXPECT_FALSE(quit(&other).end);
    EXPECT_TRUE(quit(nullptr).end);
}

// Follows a delayed close from start to finish: the first quit asks the worker to stop and locks
// the frame, the worker's report is booked, and the quit posted for the waiting frame then ends
// the loop.
TEST_F(RyFrameTest, RunningWorkerIsStoppedAndTheCloseCompletesWhenItReportsItsEnd) {
    FakeWindow& page = windows.make(&main.client);
    EventSem stop;
    // The worker waits for this event, so it is certain to be running when the first quit arrives.
    page.onStop = [&](RyThreadId) { stop.post(); };
    std::thread worker([&] {
        stop.wait();
        RyThreadDone(&page);
    });
    EXPECT_EQ(RyAddThread(&page, worker.get_id()), 1u);

    EXPECT_FALSE(quit(main.ref()).end);
    ASSERT_EQ(page.stops.size(), 1u);
    EXPECT_EQ(page.stops[0], worker.get_id());
    EXPECT_EQ(main.frame.text, "Fenster wird geschlossen - Vizivuv - Konfig");
    EXPECT_FALSE(main.frame.closeItem);
    EXPECT_FALSE(main.client.enabled);
    EXPECT_TRUE(main.client.closingState);
    // One closing message with code 0 so far; the second attempt below must not add another.
    EXPECT_EQ(main.client.closing, std::vector<std::uint32_t>{0});
    EXPECT_EQ(main.context->closeWaiter(), main.ref());

    // Trying again while the worker runs asks it again but does not prefix the title twice.
    EXPECT_FALSE(quit(main.ref()).end);
    EXPECT_EQ(main.frame.text, "Fenster wird geschlossen - Vizivuv - Konfig");
    EXPECT_EQ(main.client.closing.size(), 1u);

    // The report has been posted once the thread is joined. Delivering earlier could find an empty
    // queue.
    worker.join();
    EXPECT_EQ(windows.deliverThreadDone(), 1u);
    EXPECT_TRUE(main.context->threads().empty());
    // Booking the last worker posts a quit for the remembered waiter. Fed back into the loop, it
    // now finds no worker and ends the program.
    ASSERT_EQ(windows.quits, std::vector<WindowRef>{main.ref()});
    EXPECT_TRUE(quit(windows.quits[0]).end);
}

TEST_F(RyFrameTest, ClosingTitleKeepsAtMost65BytesOfTheOldTitle) {
    main.frame.text = std::string(60, 'x') + "äöüß"; // 68 bytes; byte 65 is inside "ü"
    FakeWindow& page = windows.make(&main.client);
    // A default id belongs to no thread. The entry alone is enough to make the close wait and
    // change the title, and there is nothing to join.
    RyAddThread(&page, std::thread::id());
    RyCloseWindow(main.ref(), main.ref(), false);
    // 60 + 2 + 2 = 64 bytes are kept. Byte 65 is the first half of "ü", so the cut falls back to
    // the whole character before it.
    EXPECT_EQ(main.frame.text, "Fenster wird geschlossen - " + std::string(60, 'x') + "äö");
}

// An answer other than zero refuses the close and zero agrees. The query is set through the client
// and read through the frame, as both share one context.
TEST_F(RyFrameTest, CloseQueryCanRefuseAndForceSkipsIt) {
    std::vector<WindowRef> askedWith;
    std::uint32_t answer = 1;
    EXPECT_TRUE(RySetCloseQueryMsg(&main.client, 0x100E, [&](WindowRef waiter) {
        askedWith.push_back(waiter);
        return answer;
    }));
    EXPECT_EQ(RyGetCloseQueryMsg(main.ref()), 0x100Eu);

    EXPECT_FALSE(quit(main.ref()).end);
    EXPECT_EQ(windows.cancels, 1) << "a refusal also refuses the desktop's shut-down";
    // The query is handed the window for which the close is done, here the main frame itself.
    EXPECT_EQ(askedWith, std::vector<WindowRef>{main.ref()});

    EXPECT_TRUE(RyCloseWindow(main.ref(), main.ref(), true));
    EXPECT_EQ(askedWith.size(), 1u) << "force does not ask";

    // A query that agrees and unregisters itself while it runs.
    answer = 0;
    RySetCloseQueryMsg(&main.client, 0x100E, [&](WindowRef) {
        // Replaces the stored query from within its own call, so the closing code must not depend
        // on the stored one still being there when the call returns.
        RySetCloseQueryMsg(&main.client, 0, nullptr);
        return 0u;
    });
    EXPECT_TRUE(quit(main.ref()).end);
    EXPECT_EQ(RyGetCloseQueryMsg(main.ref()), 0u);

    FakeWindow& stray = windows.make();
    // A window that belongs to no frame has nowhere to keep a query: setting one fails and reading
    // gives 0.
    EXPECT_FALSE(RySetCloseQueryMsg(&stray, 0x100E, [](WindowRef) { return 0u; }));
    EXPECT_EQ(RyGetCloseQueryMsg(&stray), 0u);
}

TEST_F(RyFrameTest, BusyCodesCountAndDisableClose) {
    struct Step {
        std::uint32_t code;
        std::uint32_t count;
    };
    // More counts 1, 2, less goes back to 1, more to 2. Code 5 clears the count at once, and a
    // further less stays at 0 instead of wrapping round.
    const Step steps[] = {
        {RY_BUSY_MORE, 1}, {RY_BUSY_MORE, 2}, {RY_BUSY_LESS, 1}, {RY_BUSY_MORE, 2}, {5, 0},
        {RY_BUSY_LESS, 0}};
    for (const Step& step : steps) {
        RySetBusy(main.ref(), step.code);
        EXPECT_EQ(RyQueryBusy(main.ref(), true), step.count) << "code " << step.code;
        // With false the question is turned round: 1 when the frame is idle, 0 when it is busy.
        EXPECT_EQ(RyQueryBusy(main.ref(), false), step.count == 0 ? 1u : 0u);
        EXPECT_EQ(main.frame.closeItem, step.count == 0);
    }
    // The client gets the code of each call, not the count: more is 0 and less is 1. Even the last
    // less, which changes nothing, is passed on.
    EXPECT_EQ(main.client.busy, (std::vector<std::uint32_t>{0, 0, 1, 0, 5, 1}));
    EXPECT_EQ(RyQueryBusy(nullptr, true), 0u);
}

// The busy count is raised through the client and lowered through the frame, which works because
// both reach the same context.
TEST_F(RyFrameTest, BusyRefusesTheCloseAndTheDesktopShutdown) {
    RySetBusy(&main.client, RY_BUSY_MORE);
    EXPECT_FALSE(RyCloseWindow(main.ref(), main.ref(), false));
    EXPECT_FALSE(quit(main.ref()).end);
    // A quit aimed at a window leaves the desktop's shut-down alone. Only the quit without a
    // window, below, has to cancel it, so the count goes from 0 to 1.
    EXPECT_EQ(windows.cancels, 0);

    const RyQuitDecision shutdown = quit(nullptr);
    EXPECT_FALSE(shutdown.end);
    EXPECT_EQ(windows.cancels, 1);

    RySetBusy(main.ref(), RY_BUSY_LESS);
    EXPECT_TRUE(quit(main.ref()).end);
}

TEST_F(RyFrameTest, BusyChildMakesItsOwnerBusy) {
    RyContext childNames;
    Frame child(windows, childNames, "Gespräche");
    // The link is kept on both sides: the child names its owner, and the owner lists the child.
    // Busy states travel up the first, closes go down the second.
    child.context->setOwnerFrame(main.ref());
    RyChildList(*main.context, child.ref(), true);

    // One call reaches both frames: each client gets a closing message with code 0, and the
    // owner's count rises to 1 with its close item disabled.
    RyFrameBusy(child.ref(), RY_BUSY_MORE);
    EXPECT_EQ(child.client.closing, std::vector<std::uint32_t>{0});
    EXPECT_EQ(RyQueryBusy(main.ref(), true), 1u);
    EXPECT_EQ(main.client.closing, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(main.frame.closeItem);

    // The busy child keeps the owner open; force resets it and destroys the child.
    RySetBusy(main.ref(), RY_BUSY_RESET);
    EXPECT_FALSE(RyCloseWindow(main.ref(), main.ref(), false));
    EXPECT_TRUE(RyCloseWindow(main.ref(), main.ref(), true));
    EXPECT_FALSE(child.frame.alive);
    EXPECT_TRUE(main.context->children().empty());
}

// Handles go in out of order and number 3 twice, so the list must place each one and ignore the
// repeat.
TEST_F(RyFrameTest, ChildListStaysSortedByHandle) {
    std::vector<FakeWindow*> made;
    for (int i = 0; i < 6; ++i)
        made.push_back(&windows.make());
    for (int i : {3, 0, 5, 1, 4, 2, 3})
        RyChildList(*main.context, made[static_cast<std::size_t>(i)], true);
    auto children = main.context->children();
    ASSERT_EQ(children.size(), 6u) << "a child is listed once";
    // std::less gives a total order even for pointers to unrelated objects, which the plain <
    // operator does not promise.
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end(), std::less<WindowRef>()));

    // Taking one out must leave the rest in order.
    RyChildList(*main.context, made[4], false);
    children = main.context->children();
    EXPECT_EQ(std::count(children.begin(), children.end(), made[4]), 0);
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end(), std::less<WindowRef>()));
}

// Three kinds of child: a living window without a context gets a close request, a dead one is
// dropped without a message, and the frame listed as its own child must not stop its close from
// completing.
TEST_F(RyFrameTest, ClosingClosesChildrenWithoutAContextAndForgetsDeadOnes) {
    FakeWindow& hint = windows.make();
    FakeWindow& gone = windows.make();
    gone.alive = false;
    RyChildList(*main.context, &hint, true);
    RyChildList(*main.context, &gone, true);
    RyChildList(*main.context, main.ref(), true);

    EXPECT_TRUE(quit(main.ref()).end);
    EXPECT_EQ(hint.closeRequests, 1);
    EXPECT_EQ(gone.closeRequests, 0);
    EXPECT_TRUE(main.context->children().empty());
}

TEST_F(RyFrameTest, WorkerEndIsBookedEvenWhenItsWindowIsGone) {
    FakeWindow& page = windows.make(&main.client);
    std::thread worker([&] { RyThreadDone(&page); });
    // The worker may already have posted its report. That does no harm, because a report is booked
    // only in deliverThreadDone, after this registration.
    RyAddThread(&page, worker.get_id());
    EXPECT_FALSE(quit(main.ref()).end);
    worker.join();
    // The queued report still names this window, which is dead by the time it is delivered.
    page.alive = false;
    windows.deliverThreadDone();
    EXPECT_TRUE(main.context->threads().empty());
    EXPECT_TRUE(quit(windows.quits.at(0)).end);
}

TEST_F(RyFrameTest, WorkerEndIsDroppedWhenItsFrameIsGone) {
    RyContext childNames;
    Frame child(windows, childNames, "Gespräche");
    FakeWindow& page = windows.make(&child.client);
    std::thread worker([&] { RyThreadDone(&page); });
    RyAddThread(&page, worker.get_id());
    // The close of the child is refused for now, with the main frame as the one waiting for it.
    EXPECT_FALSE(RyCloseWindow(child.ref(), main.ref(), false));
    worker.join();
    page.alive = false;
    // Frees the context together with its list of workers while a report is still in the queue.
    windows.destroyWindow(child.ref());

    // The frame took its context and its waiting close with it: no other frame books the end.
    EXPECT_EQ(windows.deliverThreadDone(), 1u);
    EXPECT_TRUE(windows.quits.empty());
    EXPECT_TRUE(quit(main.ref()).end);
}

TEST_F(RyFrameTest, EndReportIsTriedAgainUntilItCanBePosted) {
    // The first two posts fail and the third gets through, so the worker must repeat its report by
    // itself.
    windows.failPosts(2);
    bool posted = false;
    std::thread worker([&] { posted = RyThreadDone(&main.client); });
    RyAddThread(&main.client, worker.get_id());
    worker.join();
    // The flag is written by the worker and may be read only after join().
    EXPECT_TRUE(posted);
    EXPECT_EQ(windows.deliverThreadDone(), 1u);
    EXPECT_TRUE(main.context->threads().empty());
    EXPECT_TRUE(windows.quits.empty()) << "no close was waiting";

    // A window thread that never takes the report does not keep the worker for ever.
    windows.failPosts(1000000);
    // The failures outlast a limit of three retry intervals, so the call has to give up and return
    // false, with nothing left in the queue.
    std::thread stuck([&] { posted = RyThreadDone(&main.client, 3 * kThreadDoneRetryMs); });
    stuck.join();
    EXPECT_FALSE(posted);
    EXPECT_EQ(windows.deliverThreadDone(), 0u);
}

// Eight threads each add and remove themselves 200 times and then stay registered, so exactly
// eight entries must remain. An unguarded list would lose entries or break under this load.
TEST_F(RyFrameTest, RegistryTakesWorkersFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<RyThreadId> ids;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const RyThreadId self = std::this_thread::get_id();
            for (int i = 0; i < 200; ++i) {
                RyAddThread(&main.client, self);
                RyRemoveThread(&main.client, self);
            }
            RyAddThread(&main.client, self);
        });
        ids.push_back(threads.back().get_id());
    }
    // The ids are distinct because no thread is joined before all have been started; the id of a
    // joined thread may be used again.
    for (auto& thread : threads)
        thread.join();
    const auto registered = main.context->threads();
    ASSERT_EQ(registered.size(), ids.size());
    for (const RyThreadEntry& entry : registered) {
        EXPECT_EQ(entry.window, &main.client);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), entry.thread), 1);
    }
}

TEST(RyContext, FurtherContextCopiesNamesAndBorrowsTheProfile) {
    test::TempDir dir;
    RyContext names;
    names.applicationName = "OrvelPM";
    names.windowName = "Main";
    names.helpFile = "Orvel.HLP";
    names.profile = std::make_unique<Profile>(dir.file("Orvel.ini"));
    int appData = 0;
    const std::unique_ptr<RyFrameContext> main = RyCreateContext(names, appData);
    EXPECT_EQ(main->data<int>(), &appData);
    // Asking for another type gives null instead of a wrongly cast pointer.
    EXPECT_EQ(main->data<long>(), nullptr) << "the data are handed out only as their own type";
    EXPECT_FALSE(main->profileBorrowed());

    // An empty application name means that the parent's is kept, while the window name is always
    // the new one.
    const std::unique_ptr<RyFrameContext> list = RyCreateContext(*main, "", "Gespraeche");
    EXPECT_EQ(list->names().applicationName, "OrvelPM");
    EXPECT_EQ(list->names().windowName, "Gespraeche");
    EXPECT_EQ(list->names().helpFile, "Orvel.HLP");
    EXPECT_TRUE(list->profileBorrowed());
    // Both contexts use the one Profile that names still owns, so names must outlive them.
    EXPECT_EQ(&list->profile(), names.profile.get());
    EXPECT_EQ(list->data<int>(), nullptr) << "the parent's data stay the parent's";

    const std::unique_ptr<RyFrameContext> other = RyCreateContext(*main, "Andere", "X");
    EXPECT_EQ(other->names().applicationName, "Andere");
    // The names are copied, so the new application name does not reach back into the parent.
    EXPECT_EQ(main->names().applicationName, "OrvelPM");
}

} // namespace
} // namespace orvel
