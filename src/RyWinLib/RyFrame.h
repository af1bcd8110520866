#pragma once
// The framework's state of a frame window and the rules that decide whether it may close.
//
// Every framework frame owns a context: how busy it is, who asks before it closes, which worker
// threads were started on its behalf, which frames registered with it as children and which
// frame it registered with itself. The context lives exactly as long as its frame window, and
// the framework finds it through the windows. A frame closes only when it is idle, its close
// query agrees, its registered workers have ended and its children have closed. Workers are
// told to stop; the frame then shows that it is closing and completes the close when the last
// worker reports its end.
//
// The decisions need a few window operations (title, Close item, the client's state, posting to a
// window). They go through the installed RyWindowSystem, which the ui implements on Qt and tests
// implement with fakes. The rules themselves never touch a window directly.

#include "RyWinLib/RyContext.h"
#include "RyWinLib/UserDialogs.h"
#include "platform/Semaphores.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvel {

/// A registered worker is known by the id of its thread.
using RyThreadId = std::thread::id;

// The framework's own message numbers. Between our windows they are method calls; the numbers stay
// as the names those calls go by.
inline constexpr std::uint32_t RYM_SHOWBOX = 0x2000;
inline constexpr std::uint32_t RYM_NOPOSITION = 0x2007;
inline constexpr std::uint32_t RYM_CHILD = 0x2018;
inline constexpr std::uint32_t RYM_STDLAYOUT = 0x2019;
inline constexpr std::uint32_t RYM_BUSY = 0x201A;
inline constexpr std::uint32_t RYM_QUERYBUSY = 0x201B;
inline constexpr std::uint32_t RYM_HINTCLOSED = 0x2023;
inline constexpr std::uint32_t RYM_THREADDONE = 0x2024;
inline constexpr std::uint32_t RYM_STOPTHREAD = 0x2025;
inline constexpr std::uint32_t RYM_CLOSING = 0x2027;

// Codes of RySetBusy and RYM_BUSY.
inline constexpr std::uint32_t RY_BUSY_MORE = 0;  ///< one more busy
inline constexpr std::uint32_t RY_BUSY_LESS = 1;  ///< one less busy
inline constexpr std::uint32_t RY_BUSY_RESET = 2; ///< anything above 1: idle at once

// Frame creation flags.
inline constexpr std::uint32_t FCF_TITLEBAR = 0x00000001;
inline constexpr std::uint32_t FCF_SYSMENU = 0x00000002;
inline constexpr std::uint32_t FCF_MENU = 0x00000004;
inline constexpr std::uint32_t FCF_SIZEBORDER = 0x00000008;
inline constexpr std::uint32_t FCF_MINBUTTON = 0x00000010;
inline constexpr std::uint32_t FCF_MAXBUTTON = 0x00000020;
inline constexpr std::uint32_t FCF_MINMAX = 0x00000030;
inline constexpr std::uint32_t FCF_DLGBORDER = 0x00000100;
inline constexpr std::uint32_t FCF_BORDER = 0x00000200;
inline constexpr std::uint32_t FCF_SHELLPOSITION = 0x00000400;
inline constexpr std::uint32_t FCF_TASKLIST = 0x00000800;
inline constexpr std::uint32_t FCF_ICON = 0x00004000;
inline constexpr std::uint32_t FCF_HIDEBUTTON = 0x01000000;

/// The flags a framework frame is made with: a sizing border unless another border is asked
/// for, minimize and maximize buttons unless some window button is, always title bar and system
/// menu, and the desktop's placement when no layout record places it.
std::uint32_t RyCompleteFrameFlags(std::uint32_t flags, bool layoutGiven);

/// Prefix of the title while a frame waits for its workers to end.
inline constexpr const char* kClosingTitleFormat = "Fenster wird geschlossen - %s";
/// The old title keeps at most this many bytes behind the prefix.
inline constexpr std::size_t kClosingTitleKeep = 65;
/// How long the thread list's mutex is waited for.
inline constexpr std::uint32_t kThreadListTimeoutMs = 10000;
/// How long a worker waits before it tries a failed end report again.
inline constexpr std::uint32_t kThreadDoneRetryMs = 100;

class RyFrameContext;

/// The window operations the frame rules use. Window arguments are never null unless stated.
/// All calls except postThreadDone and findContext come from the thread that owns the windows.
/// A context belongs to its frame window: the window system finds it through the windows and
/// never keeps one of its own.
class RyWindowSystem {
public:
    virtual ~RyWindowSystem() = default;

    virtual bool isWindow(WindowRef window) = 0;
    /// The window this one lies in, nullptr for a top-level window.
    virtual WindowRef parent(WindowRef window) = 0;
    /// The context of the window itself (a frame's own, or its client's), not one of its
    /// parents'; nullptr for none. The window exists.
    virtual RyFrameContext* ownContext(WindowRef window) = 0;
    /// The context of the window or of the first window up its parent chain that has one. The
    /// default walks parent() and ownContext(); any thread may call it.
    virtual RyFrameContext* findContext(WindowRef window);
    /// The contexts of every frame that exists now, each owned by its frame.
    virtual std::vector<RyFrameContext*> frameContexts() = 0;

    virtual std::string windowText(WindowRef window) = 0;
    virtual void setWindowText(WindowRef window, const std::string& text) = 0;
    virtual void enableWindow(WindowRef window, bool enable) = 0;
    /// The frame's Close command (system menu, window button, keyboard).
    virtual void enableCloseItem(WindowRef frame, bool enable) = 0;
    /// From now on the client shows the wait pointer and ignores the mouse.
    virtual void enterClosingState(WindowRef client) = 0;

    /// RYM_BUSY to a client: its frame's busy state changed by code.
    virtual void sendBusy(WindowRef client, std::uint32_t code) = 0;
    /// RYM_CLOSING to a client: code is the RYM_BUSY code, or 0 when closing has begun.
    virtual void sendClosing(WindowRef client, std::uint32_t code) = 0;
    /// RYM_STOPTHREAD: the window must make that worker stop.
    virtual void sendStopThread(WindowRef window, RyThreadId thread) = 0;
    /// Posts RYM_THREADDONE to the window; false when the post failed. Any thread.
    virtual bool postThreadDone(WindowRef window, RyThreadId thread) = 0;
    /// Posts the quit request naming window, or none (nullptr) as the desktop's shut-down does.
    virtual void postQuit(WindowRef window) = 0;
    /// Asks the window to close (WM_CLOSE).
    virtual void sendClose(WindowRef window) = 0;
    virtual void destroyWindow(WindowRef window) = 0;
    /// Refuses the desktop session's shut-down that is in progress, if any.
    virtual void cancelShutdown() = 0;
};

/// Installs the window operations used from now on (nullptr restores the default, which has no
/// windows and accepts every post). Install before other threads use the framework.
void installWindowSystem(RyWindowSystem* windowSystem);
RyWindowSystem& windowSystem();

/// The close query: called with the close waiter before the frame closes; non-zero refuses.
using RyCloseQuery = std::function<std::uint32_t(WindowRef closeWaiter)>;

/// A registered worker thread and the window that is told to stop it.
struct RyThreadEntry {
    WindowRef window = nullptr;
    RyThreadId thread;
};

class RyFrameContext {
public:
    /// Over the application's names, which outlive the context.
    explicit RyFrameContext(RyContext& names);
    /// Over names of its own.
    explicit RyFrameContext(std::unique_ptr<RyContext> names);
    virtual ~RyFrameContext();
    RyFrameContext(const RyFrameContext&) = delete;
    RyFrameContext& operator=(const RyFrameContext&) = delete;

    /// Names, help file and profile of the window.
    RyContext& names() { return *names_; }
    const RyContext& names() const { return *names_; }
    /// The settings profile: a borrowed profile belongs to the parent context.
    Profile& profile();
    bool profileBorrowed() const { return borrowedProfile_ != nullptr; }

    /// The window's data (for the main window, the AppContext); nullptr when the context was
    /// made without data or with data of another type.
    template <class T>
    T* data() const;

    /// Resource id of the help table; 0 = no help.
    std::uint32_t helpTable() const { return helpTable_; }
    void setHelpTable(std::uint32_t table) { helpTable_ = table; }

    WindowRef frame() const { return frame_; }
    WindowRef client() const { return client_; }
    void setFrame(WindowRef frame) { frame_ = frame; }
    void setClient(WindowRef client) { client_ = client; }

    std::uint32_t busyCount() const { return busyCount_; }

    /// The frame this one registered with as a child; nullptr for none.
    WindowRef ownerFrame() const { return ownerFrame_; }
    void setOwnerFrame(WindowRef owner) { ownerFrame_ = owner; }
    /// Child frames, sorted by handle value.
    const std::vector<WindowRef>& children() const { return children_; }

    /// A copy of the registered workers, in the order they were registered; empty when the
    /// registry could not be locked in time.
    std::vector<RyThreadEntry> threads();
    /// The same into workers; false (and workers untouched) when the registry could not be
    /// locked in time, so that a caller can tell "none" from "unknown".
    bool readThreads(std::vector<RyThreadEntry>& workers);
    /// The window that is told when the last worker has ended; nullptr while no close waits.
    WindowRef closeWaiter() const { return closeWaiter_; }

private:
    friend std::unique_ptr<RyFrameContext>
    RyCreateContext(RyFrameContext& parent, std::string_view appName, std::string_view windowName);
    friend void RySetBusy(WindowRef frame, std::uint32_t code);
    friend bool RySetCloseQueryMsg(WindowRef window, std::uint32_t msg, RyCloseQuery query);
    friend std::uint32_t RyGetCloseQueryMsg(WindowRef window);
    friend std::uint32_t RyAddThread(WindowRef window, RyThreadId thread);
    friend std::uint32_t RyRemoveThread(WindowRef window, RyThreadId thread);
    friend void RyChildList(RyFrameContext& context, WindowRef child, bool add);
    friend bool RyCloseWindow(WindowRef frame, WindowRef closeWaiter, bool force);
    friend void RyFrameThreadDone(WindowRef window, RyThreadId thread);

    std::uint32_t removeThread(RyThreadId thread);
    bool holdsThread(RyThreadId thread);

    /// A further window's own names; the main window's belong to the application.
    std::unique_ptr<RyContext> ownNames_;
    RyContext* names_;
    /// The parent's profile, which outlives this context as the parent frame outlives its
    /// children; nullptr when the profile is this context's own.
    Profile* borrowedProfile_ = nullptr;
    std::uint32_t helpTable_ = 0;

    WindowRef frame_ = nullptr;
    WindowRef client_ = nullptr;
    WindowRef ownerFrame_ = nullptr;
    WindowRef closeWaiter_ = nullptr;

    std::uint32_t busyCount_ = 0;
    std::uint32_t closeQueryMsg_ = 0;
    RyCloseQuery closeQuery_;
    /// The close query is asking (its box may run a nested event loop).
    bool closeQueryAsking_ = false;

    std::vector<WindowRef> children_;

    MutexSem threadMutex_;
    std::vector<RyThreadEntry> threads_;
};

/// A context that carries the window's data. The data belong to the caller and outlive the
/// context.
template <class T>
class RyDataContext final : public RyFrameContext {
public:
    RyDataContext(RyContext& names, T& data)
        : RyFrameContext(names)
        , data_(data) {}

private:
    friend class RyFrameContext;
    T& data_;
};

template <class T>
T* RyFrameContext::data() const {
    const auto* typed = dynamic_cast<const RyDataContext<T>*>(this);
    return typed ? &typed->data_ : nullptr;
}

/// A context over the application's names, help file and profile, without data. Its owner is the
/// frame window that is made over it.
std::unique_ptr<RyFrameContext> RyCreateContext(RyContext& names);
/// The main window's context: as above, carrying data (the AppContext), which outlive it.
template <class T>
std::unique_ptr<RyFrameContext> RyCreateContext(RyContext& names, T& data) {
    return std::make_unique<RyDataContext<T>>(names, data);
}
/// A context for a further framework window: the help file and the profile come from the parent
/// (the profile borrowed, so it is never closed with this context). An empty appName keeps the
/// parent's application name.
std::unique_ptr<RyFrameContext> RyCreateContext(RyFrameContext& parent, std::string_view appName,
                                                std::string_view windowName);
/// The context of the window or of the first window up its parent chain that has one.
RyFrameContext* RyGetContext(WindowRef window);

/// RY_BUSY_MORE, RY_BUSY_LESS or RY_BUSY_RESET. Close is disabled while the count is above 0; the
/// change goes on to the owner frame (which becomes busy too) and to the client.
void RySetBusy(WindowRef frame, std::uint32_t code);
/// With wantCount the busy count; otherwise 1 when idle and 0 when busy. 0 without a context.
std::uint32_t RyQueryBusy(WindowRef frame, bool wantCount);
/// RYM_BUSY arriving at a framework frame: the client hears of it as RYM_CLOSING, then the
/// frame's busy count changes.
void RyFrameBusy(WindowRef frame, std::uint32_t code);

/// Registers the close query under its message id (0 with no query unregisters). false without
/// a context.
bool RySetCloseQueryMsg(WindowRef window, std::uint32_t msg, RyCloseQuery query);
std::uint32_t RyGetCloseQueryMsg(WindowRef window);

/// Registers a worker started for window; returns the number registered now. Any thread.
std::uint32_t RyAddThread(WindowRef window, RyThreadId thread);
/// Removes the first entry of that thread; returns the number registered now. Any thread.
std::uint32_t RyRemoveThread(WindowRef window, RyThreadId thread);
/// How long a worker's end report is retried before the worker gives up and ends unreported.
inline constexpr std::uint32_t kThreadDoneLimitMs = 120000;
/// The calling worker's last act: reports its end to window, trying again every 100 ms while the
/// report cannot be posted, for at most limitMs; false when it could not be posted in that time.
/// Never blocks on the window's thread.
bool RyThreadDone(WindowRef window, std::uint32_t limitMs = kThreadDoneLimitMs);
/// RYM_THREADDONE arriving for window: the worker leaves the registry of the context that holds
/// it (found through the window, or among the frames that still exist when the window is gone),
/// and a waiting close is tried again. An end whose frame has gone is dropped.
void RyFrameThreadDone(WindowRef window, RyThreadId thread);

/// Adds a child frame (kept sorted by handle value) or removes it.
void RyChildList(RyFrameContext& context, WindowRef child, bool add);

/// Whether the frame may close now. Busy refuses; the close query may refuse (and then the
/// desktop's shut-down is refused); running workers are told to stop and the frame enters the
/// closing state; children are closed. force skips the close query and resets the children's
/// busy counts. A window without a context may always close.
///
/// One close asks its query once: not again while the frame waits for its workers (the user has
/// agreed already), and a further request that arrives while the query is asking is refused.
bool RyCloseWindow(WindowRef frame, WindowRef closeWaiter, bool force);

/// What the message loop does with a quit request.
struct RyQuitDecision {
    /// Hand the quit to the window it names (a dialog frame then closes).
    bool dispatch = false;
    /// The loop ends and the program may end.
    bool end = false;
};

/// The message loop's decision for a quit request naming quitWindow (nullptr: the desktop's
/// shut-down). loopWindow is the loop's frame; it is forgotten (set to nullptr) once it is no
/// longer a window.
RyQuitDecision RyMessageLoopQuit(WindowRef& loopWindow, WindowRef quitWindow);

} // namespace orvel
