#include "RyWinLib/RyFrame.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>

namespace orvel {
namespace {

/// Without a window system there are no windows: every window call is a no-op and every post
/// is accepted, so a worker's end report never loops in a program without windows.
class NoWindows final : public RyWindowSystem {
public:
    bool isWindow(WindowRef) override { return false; }
    WindowRef parent(WindowRef) override { return nullptr; }
    RyFrameContext* ownContext(WindowRef) override { return nullptr; }
    std::vector<RyFrameContext*> frameContexts() override { return {}; }
    std::string windowText(WindowRef) override { return {}; }
    void setWindowText(WindowRef, const std::string&) override {}
    void enableWindow(WindowRef, bool) override {}
    void enableCloseItem(WindowRef, bool) override {}
    void enterClosingState(WindowRef) override {}
    void sendBusy(WindowRef, std::uint32_t) override {}
    void sendClosing(WindowRef, std::uint32_t) override {}
    void sendStopThread(WindowRef, RyThreadId) override {}
    bool postThreadDone(WindowRef, RyThreadId) override { return true; }
    void postQuit(WindowRef) override {}
    void sendClose(WindowRef) override {}
    void destroyWindow(WindowRef) override {}
    void cancelShutdown() override {}
};

NoWindows& noWindows() {
    static NoWindows windows;
    return windows;
}

// Borrowed, not owned: the installed object must outlive its use. Atomic because workers reach it
// too, through RyThreadDone.
std::atomic<RyWindowSystem*> installed{nullptr};

/// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a byte that starts
    // one. With bytes 61 C3 A9 and limit 2, the byte at 2 is a continuation, end drops to 1 and
    // "a" remains. text[end] is in range because the text is longer than limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string closingTitle(const std::string& oldTitle) {
    const std::string kept = utf8Prefix(oldTitle, kClosingTitleKeep);
    // The first call only measures. The second writes the title plus its terminator, hence size()
    // + 1; the extra zero lands on the string's own terminator.
    const int length = std::snprintf(nullptr, 0, kClosingTitleFormat, kept.c_str());
    std::string title(static_cast<std::size_t>(length), '\0');
    std::snprintf(title.data(), title.size() + 1, kClosingTitleFormat, kept.c_str());
    return title;
}

bool sameHandle(WindowRef a, WindowRef b) {
    return a == b;
}

bool handleBefore(WindowRef a, WindowRef b) {
    // For pointers, std::less gives a total order even between unrelated objects, which a plain <
    // does not promise. The binary search in RyChildList depends on it.
    return std::less<WindowRef>()(a, b);
}

} // namespace

RyFrameContext* RyWindowSystem::findContext(WindowRef window) {
    // Starts at the window itself and climbs through its parents, so the nearest context wins and
    // a control inside a frame shares that frame's context.
    for (WindowRef w = window; w != nullptr; w = parent(w)) {
        if (RyFrameContext* context = ownContext(w))
            return context;
    }
    return nullptr;
}

void installWindowSystem(RyWindowSystem* windowSystem) {
    installed.store(windowSystem);
}

RyWindowSystem& windowSystem() {
    RyWindowSystem* system = installed.load();
    return system ? *system : noWindows();
}

std::uint32_t RyCompleteFrameFlags(std::uint32_t flags, bool layoutGiven) {
    // Each group gets its default only when the caller chose nothing from it: FCF_BORDER alone
    // stays a plain border but still gains the minimize and maximize buttons.
    if ((flags & (FCF_SIZEBORDER | FCF_DLGBORDER | FCF_BORDER)) == 0)
        flags |= FCF_SIZEBORDER;
    if ((flags & (FCF_MINBUTTON | FCF_MAXBUTTON | FCF_HIDEBUTTON)) == 0)
        flags |= FCF_MINMAX;
    flags |= FCF_TITLEBAR | FCF_SYSMENU;
    if (!layoutGiven)
        flags |= FCF_SHELLPOSITION;
    return flags;
}

// The names are borrowed here and must outlive the context; the other constructor takes ownership
// of them.
RyFrameContext::RyFrameContext(RyContext& names)
    : names_(&names) {}

RyFrameContext::RyFrameContext(std::unique_ptr<RyContext> names)
    : ownNames_(std::move(names))
    , names_(ownNames_.get()) {}

RyFrameContext::~RyFrameContext() = default;

Profile& RyFrameContext::profile() {
    return borrowedProfile_ ? *borrowedProfile_ : *names_->profile;
}

std::vector<RyThreadEntry> RyFrameContext::threads() {
    std::vector<RyThreadEntry> workers;
    readThreads(workers);
    return workers;
}

// Copies the list under the mutex so that callers can walk it without holding the lock. On a
// timeout it returns false and leaves workers untouched; threads() then yields an empty list,
// which looks the same as having no workers.
bool RyFrameContext::readThreads(std::vector<RyThreadEntry>& workers) {
    MutexSemLock lock(threadMutex_, kThreadListTimeoutMs);
    if (!lock.ok())
        return false;
    workers = threads_;
    return true;
}

// Returns how many entries remain. A result of 0 can also mean that the mutex was not obtained and
// nothing was removed. If a thread was registered twice, one call takes out one entry.
std::uint32_t RyFrameContext::removeThread(RyThreadId thread) {
    MutexSemLock lock(threadMutex_, kThreadListTimeoutMs);
    if (!lock.ok())
        return 0;
    const auto it = std::find_if(threads_.begin(), threads_.end(), [&](const RyThreadEntry& entry) {
        return entry.thread == thread;
    });
    if (it != threads_.end())
        threads_.erase(it);
    return static_cast<std::uint32_t>(threads_.size());
}

// A timeout also answers false, so false does not prove that the thread is unregistered.
bool RyFrameContext::holdsThread(RyThreadId thread) {
    MutexSemLock lock(threadMutex_, kThreadListTimeoutMs);
    if (!lock.ok())
        return false;
    return std::any_of(threads_.begin(), threads_.end(),
                       [&](const RyThreadEntry& entry) { return entry.thread == thread; });
}

std::unique_ptr<RyFrameContext> RyCreateContext(RyContext& names) {
    return std::make_unique<RyFrameContext>(names);
}

std::unique_ptr<RyFrameContext> RyCreateContext(RyFrameContext& parent, std::string_view appName,
                                                std::string_view windowName) {
    auto names = std::make_unique<RyContext>();
    names->applicationName =
        appName.empty() ? parent.names().applicationName : std::string(appName);
    names->windowName = windowName;
    names->helpFile = parent.names().helpFile;
    auto context = std::make_unique<RyFrameContext>(std::move(names));
    context->helpTable_ = parent.helpTable_;
    // A parent without a profile lends nothing; this context then keeps its own "none".
    if (parent.profile().isOpen())
        context->borrowedProfile_ = &parent.profile();
    // parent.profile() already resolves a borrowed profile, so a grandchild points straight at the
    // owner's profile. That owner must outlive every context borrowing from it.
    return context;
}

RyFrameContext* RyGetContext(WindowRef window) {
    return window ? windowSystem().findContext(window) : nullptr;
}

void RySetBusy(WindowRef frame, std::uint32_t code) {
    RyFrameContext* context = RyGetContext(frame);
    if (!context)
        return;
    // The count nests: after two RY_BUSY_MORE, one RY_BUSY_LESS leaves 1 and the close item stays
    // disabled. An extra RY_BUSY_LESS stops at 0, and any other code resets the count.
    if (code == RY_BUSY_MORE)
        ++context->busyCount_;
    else if (code == RY_BUSY_LESS) {
        if (context->busyCount_ > 0)
            --context->busyCount_;
    } else
        context->busyCount_ = 0;

    RyWindowSystem& ws = windowSystem();
    if (context->frame_)
        ws.enableCloseItem(context->frame_, context->busyCount_ == 0);
    // RyFrameBusy calls back into this function for the owner, so the change climbs the chain of
    // owner frames until one has no live owner.
    if (context->ownerFrame_ && ws.isWindow(context->ownerFrame_))
        RyFrameBusy(context->ownerFrame_, code);
    if (context->client_)
        ws.sendBusy(context->client_, code);
}

std::uint32_t RyQueryBusy(WindowRef frame, bool wantCount) {
    RyFrameContext* context = RyGetContext(frame);
    if (!context)
        return 0;
    if (wantCount)
        return context->busyCount();
    // Without wantCount the answer is inverted: 1 means idle and 0 busy. A window without a
    // context gives 0 in both forms.
    return context->busyCount() == 0 ? 1 : 0;
}

void RyFrameBusy(WindowRef frame, std::uint32_t code) {
    if (RyFrameContext* context = RyGetContext(frame); context && context->client())
        windowSystem().sendClosing(context->client(), code);
    RySetBusy(frame, code);
}

bool RySetCloseQueryMsg(WindowRef window, std::uint32_t msg, RyCloseQuery query) {
    RyFrameContext* context = RyGetContext(window);
    if (!context)
        return false;
    // Message and query are set or cleared as a pair: if either is missing, both are cleared. This
    // line tests query before the next one moves from it.
    context->closeQueryMsg_ = query ? msg : 0;
    context->closeQuery_ = msg != 0 ? std::move(query) : RyCloseQuery();
    return true;
}

std::uint32_t RyGetCloseQueryMsg(WindowRef window) {
    RyFrameContext* context = RyGetContext(window);
    return context ? context->closeQueryMsg_ : 0;
}

std::uint32_t RyAddThread(WindowRef window, RyThreadId thread) {
    RyFrameContext* context = RyGetContext(window);
    if (!context)
        return 0;
    MutexSemLock lock(context->threadMutex_, kThreadListTimeoutMs);
    if (!lock.ok())
        return 0;
    // Stores the window passed in, not the frame found for it, because stopWorkers sends the stop
    // request to that window. The returned count includes the new entry, so 0 means failure.
    context->threads_.push_back({window, thread});
    return static_cast<std::uint32_t>(context->threads_.size());
}

std::uint32_t RyRemoveThread(WindowRef window, RyThreadId thread) {
    RyFrameContext* context = RyGetContext(window);
    return context ? context->removeThread(thread) : 0;
}

bool RyThreadDone(WindowRef window, std::uint32_t limitMs) {
    // Must be called on the worker itself, since the report carries the calling thread's id.
    const RyThreadId self = std::this_thread::get_id();
    // A window thread that takes no report for that long is not coming back; the worker still
    // has to end, or the program's end would wait for it in vain.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The post is tried before the deadline is checked, so even a limit of 0 makes one attempt.
    while (!windowSystem().postThreadDone(window, self)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kThreadDoneRetryMs));
    }
    return true;
}

void RyFrameThreadDone(WindowRef window, RyThreadId thread) {
    RyFrameContext* context = nullptr;
    if (window && windowSystem().isWindow(window))
        context = RyGetContext(window);
    if (!context || !context->holdsThread(thread)) {
        // The window that started the worker is gone: book the end with the frame that still
        // holds it, so that a close waiting for it can complete.
        context = nullptr;
        for (RyFrameContext* candidate : windowSystem().frameContexts()) {
            if (candidate->holdsThread(thread)) {
                context = candidate;
                break;
            }
        }
    }
    if (!context)
        return;
    context->removeThread(thread);
    // Every worker's end posts a quit, not just the last one's. The renewed close then finds the
    // remaining workers, asks them again and goes on waiting.
    if (context->closeWaiter_)
        windowSystem().postQuit(context->closeWaiter_);
}

void RyChildList(RyFrameContext& context, WindowRef child, bool add) {
    auto& children = context.children_;
    // The list is kept sorted and free of duplicates; adding a present child or removing an absent
    // one changes nothing.
    const auto at = std::lower_bound(children.begin(), children.end(), child, handleBefore);
    const bool present = at != children.end() && sameHandle(*at, child);
    if (add && !present)
        children.insert(at, child);
    else if (!add && present)
        children.erase(at);
    if (children.empty())
        children.shrink_to_fit();
}

namespace {

void stopWorkers(RyFrameContext& context, const std::vector<RyThreadEntry>& workers) {
    RyWindowSystem& ws = windowSystem();
    for (const RyThreadEntry& worker : workers) {
        // A worker that has ended since the snapshot is not asked again; the mutex is given up
        // between the requests so that ending workers can report meanwhile.
        // A registry that cannot be read now does not spare the worker the request.
        std::vector<RyThreadEntry> registered;
        bool stillRegistered = !context.readThreads(registered);
        for (const RyThreadEntry& entry : registered)
            stillRegistered =
                stillRegistered || (entry.thread == worker.thread && entry.window == worker.window);
        // Thread and window must both match, so an entry of the same thread for another window
        // does not count.
        if (stillRegistered && ws.isWindow(worker.window))
            ws.sendStopThread(worker.window, worker.thread);
        std::this_thread::yield();
    }
}

} // namespace

// True means that nothing here stands in the way any more, which includes a window without a
// context. False means refused or not finished yet; the call is then repeated on a later quit.
bool RyCloseWindow(WindowRef frame, WindowRef closeWaiter, bool force) {
    RyFrameContext* context = RyGetContext(frame);
    if (!context)
        return true;
    // force does not override this check; it skips the query and clears the children's counts
    // further down.
    if (context->busyCount_ > 0)
        return false;

    RyWindowSystem& ws = windowSystem();
    // A waiter is recorded once the workers have been told to stop. From then on the query has
    // already agreed and is not asked again on later passes.
    if (context->closeQuery_ && !force && !context->closeWaiter_) {
        // The question's box lets further quit requests through; they belong to this close.
        if (context->closeQueryAsking_)
            return false;
        // A copy: the query may unregister itself while it runs.
        const RyCloseQuery query = context->closeQuery_;
        context->closeQueryAsking_ = true;
        const std::uint32_t refused = query(closeWaiter);
        context->closeQueryAsking_ = false;
        // Any nonzero answer refuses the close, and a shut-down in progress is called off with it.
        if (refused != 0) {
            ws.cancelShutdown();
            return false;
        }
    }

    std::vector<RyThreadEntry> workers;
    // Whether workers run is not known: the frame may not close now.
    if (!context->readThreads(workers))
        return false;
    if (!workers.empty()) {
        stopWorkers(*context, workers);
        // Only the first pass changes the frame's look. Repeating it would apply the closing
        // format to a title that already has it.
        if (!context->closeWaiter_) {
            if (context->client_)
                ws.enterClosingState(context->client_);
            if (context->frame_) {
                ws.setWindowText(context->frame_, closingTitle(ws.windowText(context->frame_)));
                ws.enableCloseItem(context->frame_, false);
            }
            if (context->client_)
                ws.sendClosing(context->client_, 0);
        }
        // This is where RyFrameThreadDone posts the quit that starts the next pass. Until then the
        // client takes no input.
        context->closeWaiter_ = closeWaiter;
        if (context->client_)
            ws.enableWindow(context->client_, false);
        return false;
    }

    // A copy, because RyChildList erases from the list while the loop below runs.
    const std::vector<WindowRef> children = context->children_;
    if (force) {
        for (WindowRef child : children) {
            // The busy check at the top would stop a forced close at a busy child, so its count is
            // cleared first. Deeper levels get the same treatment when the recursion reaches them.
            RyFrameContext* childContext = ws.isWindow(child) ? RyGetContext(child) : nullptr;
            if (childContext && childContext != context)
                childContext->busyCount_ = 0;
        }
    }
    for (WindowRef child : children) {
        // The frame itself and windows that no longer exist are just struck off; closing the frame
        // from here would recurse into itself.
        if (sameHandle(child, context->frame_) || sameHandle(child, frame) || !ws.isWindow(child)) {
            RyChildList(*context, child, false);
            continue;
        }
        RyFrameContext* own = ws.ownContext(child);
        // A child inside this frame would find this very context; it is closed, not recursed
        // into.
        const bool separate = RyGetContext(child) != context;
        if (!separate || RyCloseWindow(child, closeWaiter, force)) {
            // A child with a context of its own has been through the full close and is destroyed
            // directly. One that merely shares a context is sent a close request instead.
            if (own && own != context)
                ws.destroyWindow(child);
            else
                ws.sendClose(child);
            RyChildList(*context, child, false);
        }
    }
    // A child that refused or still waits for workers stays in the list and keeps this frame open
    // until a later pass.
    return context->children_.empty();
}

// Decides what a message loop does with a quit: dispatch tells it to pass the message on, end to
// leave the loop. Both stay unset while the close is refused or pending. loopWindow is cleared for
// the caller once that window is gone.
RyQuitDecision RyMessageLoopQuit(WindowRef& loopWindow, WindowRef quitWindow) {
    RyWindowSystem& ws = windowSystem();
    if (loopWindow && !ws.isWindow(loopWindow))
        loopWindow = nullptr;
    const WindowRef target = quitWindow ? quitWindow : loopWindow;
    // A quit without a window comes from the desktop's shut-down and is about the loop's own
    // frame, so that frame's busy state decides.
    RyFrameContext* targetContext = target ? RyGetContext(target) : nullptr;
    // Read before the close, which can destroy windows along with what they hold.
    const bool busy = targetContext && targetContext->busyCount() > 0;

    RyQuitDecision decision;
    // The target is its own waiter, so the quits posted as its workers end go back to it. With no
    // target at all the close succeeds at once, and a quit without a window ends the loop.
    if (!RyCloseWindow(target, target, false)) {
        // Only a busy frame calls off the shut-down here. A refusing query has already done so in
        // RyCloseWindow, and a wait for workers leaves the shut-down standing.
        if (!quitWindow && busy)
            ws.cancelShutdown();
        return decision;
    }
    decision.dispatch = true;
    // A quit for some other window closes that one while the loop keeps running.
    if (quitWindow && !sameHandle(quitWindow, loopWindow))
        return decision;
    if (busy) {
        if (!quitWindow)
            ws.cancelShutdown();
        return decision;
    }
    decision.end = true;
    return decision;
}

} // namespace orvel
