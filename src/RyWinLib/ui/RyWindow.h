#pragma once
// The framework's windows on Qt. A WindowRef handed to the GUI-free code is always a QWidget*
// (converted through RyRef, never from a derived pointer directly). This file holds the window
// operations the frame rules use, the program's message loop with its quit requests, window ids,
// and the small interfaces through which a client or a page hears the framework's messages.

#include "RyWinLib/RyFrame.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QEventLoop;
class QSessionManager;

namespace orvel {

inline WindowRef RyRef(QWidget* widget) {
    return static_cast<void*>(widget);
}
/// The widget behind a reference, without asking whether it still exists.
inline QWidget* RyWidget(WindowRef window) {
    return static_cast<QWidget*>(window);
}
/// Whether the reference names a widget that exists now. Window thread only.
bool RyIsWindow(WindowRef window);

/// The id of the client window of a frame.
inline constexpr int FID_CLIENT = 0x8008;

/// Window ids, as dialogs and help address controls.
void RySetWindowId(QWidget* widget, int id);
/// The widget's id, 0 when it has none.
int RyWindowId(const QWidget* widget);
/// The descendant of parent with that id (the nearest one), or nullptr.
QWidget* RyWindowFromId(QWidget* parent, int id);

/// A control text with its mnemonic marked by "~" as Qt shows it: "~" becomes "&", and a
/// literal "&" stays one.
QString RyMnemonicText(const QString& text);

/// What the client of a framework frame hears from it. All default to doing nothing.
class RyClient {
public:
    virtual ~RyClient() = default;
    /// RYM_NOPOSITION: no saved position was found; the client sizes its frame.
    virtual void noPosition(std::uint32_t /*flags*/) {}
    /// RYM_BUSY: the frame's busy state changed by code.
    virtual void busyChanged(std::uint32_t /*code*/) {}
    /// RYM_CLOSING: code is the busy code, or 0 when closing has begun while workers run.
    virtual void closing(std::uint32_t /*code*/) {}
};

/// A window that starts worker threads and registers them.
class RyThreadOwner {
public:
    virtual ~RyThreadOwner() = default;
    /// RYM_STOPTHREAD: make that worker stop.
    virtual void stopThread(RyThreadId thread) = 0;
    /// RYM_THREADDONE: the worker has ended (the framework books it with the frame afterwards).
    virtual void threadDone(RyThreadId /*thread*/) {}
};

/// The window operations of the frame rules on Qt widgets, and the program's message loop.
/// Create one on the window thread after the application object; it installs itself.
class RyQtWindowSystem final : public QObject, public RyWindowSystem {
    Q_OBJECT

public:
    RyQtWindowSystem();
    ~RyQtWindowSystem() override;

    /// The installed instance, or nullptr.
    static RyQtWindowSystem* instance();

    /// Runs the message loop for frame until a quit request lets the program end. Returns 1.
    int runMessageLoop(QWidget* frame);
    /// Whether a message loop runs now.
    bool loopRunning() const { return !loops_.empty(); }

    /// The system ends the program: no questions are asked and nothing may refuse. The program's
    /// frame is closed by force (its workers are told to stop, open boxes are answered) and the
    /// loop ends when the last worker has reported, or after limitMs whatever still runs. A
    /// further call while ending ends the loop at once. A call before the loop runs takes effect
    /// when it starts.
    void endProgram(std::uint32_t limitMs);
    /// endProgram was called.
    bool ending() const { return ending_; }

    bool isWindow(WindowRef window) override;
    WindowRef parent(WindowRef window) override;
    RyFrameContext* ownContext(WindowRef window) override;
    RyFrameContext* findContext(WindowRef window) override;
    std::vector<RyFrameContext*> frameContexts() override;
    std::string windowText(WindowRef window) override;
    void setWindowText(WindowRef window, const std::string& text) override;
    void enableWindow(WindowRef window, bool enable) override;
    void enableCloseItem(WindowRef frame, bool enable) override;
    void enterClosingState(WindowRef client) override;
    void sendBusy(WindowRef client, std::uint32_t code) override;
    void sendClosing(WindowRef client, std::uint32_t code) override;
    void sendStopThread(WindowRef window, RyThreadId thread) override;
    bool postThreadDone(WindowRef window, RyThreadId thread) override;
    void postQuit(WindowRef window) override;
    void sendClose(WindowRef window) override;
    void destroyWindow(WindowRef window) override;
    void cancelShutdown() override;

private:
    struct Loop {
        QEventLoop* loop;
        WindowRef window;
    };

    void handleQuit(WindowRef window);
    void tryForcedEnd();
    void exitLoops();
    void deliverThreadDone(WindowRef window, RyThreadId thread);
    void dispatchQuit(WindowRef window);

    std::vector<Loop> loops_;
    std::deque<WindowRef> pendingQuits_;
    QSessionManager* shutdown_ = nullptr;
    bool ending_ = false;
    std::uint32_t endLimitMs_ = 0;
};

/// RyMessageLoop: runs the program's message loop for the frame; returns 1 when the program may
/// end.
int RyMessageLoop(QWidget* frame);

/// Calls call on receiver's thread after delayMs, unless receiver is gone by then. Any thread.
bool RyPostDelayed(QObject* receiver, std::function<void()> call, std::uint32_t delayMs);

} // namespace orvel
