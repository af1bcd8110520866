/*
 * Maps the framework's window operations onto Qt widgets and runs the program's message loops,
 * which may nest. A quit request is queued by postQuit and reaches handleQuit on the window
 * thread, where RyMessageLoopQuit decides for the innermost loop. Once endProgram has set ending_,
 * each further quit instead retries the forced close. Quits that come before a loop runs wait in
 * pendingQuits_ until runMessageLoop posts them again. The loop list and the ending state have no
 * lock, so they belong to the window thread; workers get there through queued or blocking calls.
 */
#include "RyWinLib/ui/RyWindow.h"

#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RySignals.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSessionManager>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace orvel {
namespace {

constexpr const char* kWindowIdProperty = "ryWindowId";

std::atomic<RyQtWindowSystem*> current{nullptr};

bool onThreadOf(const QObject* object) {
    return QThread::currentThread() == object->thread();
}

/// Swallows mouse moves over a closing client, so nothing under the wait pointer reacts.
class ClosingFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true keeps the event from the watched widget; clicks, keys and everything else
    // still pass.
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove;
    }
};

} // namespace

// The pointer is only compared with the live widgets, never followed, so a reference to a
// destroyed widget can be passed here.
bool RyIsWindow(WindowRef window) {
    return window != nullptr && QApplication::allWidgets().contains(RyWidget(window));
}

void RySetWindowId(QWidget* widget, int id) {
    widget->setProperty(kWindowIdProperty, id);
}

// A missing property converts to 0, so an id of 0 cannot be told from no id.
int RyWindowId(const QWidget* widget) {
    return widget ? widget->property(kWindowIdProperty).toInt() : 0;
}

QString RyMnemonicText(const QString& text) {
    QString shown = text;
    // Literal ampersands are doubled before the tildes are turned, or the new mnemonic marks would
    // be doubled as well: "~A & B" becomes "~A && B", then "&A && B".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    shown.replace(QLatin1Char('~'), QLatin1Char('&'));
    return shown;
}

// The parent's own id is not tested, only those of its descendants.
QWidget* RyWindowFromId(QWidget* parent, int id) {
    if (!parent)
        return nullptr;
    // Breadth first, so that the nearest descendant with the id wins.
    std::deque<QWidget*> queue{parent};
    while (!queue.empty()) {
        QWidget* widget = queue.front();
        queue.pop_front();
        for (QObject* child : widget->children()) {
            auto* childWidget = qobject_cast<QWidget*>(child);
            if (!childWidget)
                continue;
            if (RyWindowId(childWidget) == id)
                return childWidget;
            queue.push_back(childWidget);
        }
    }
    return nullptr;
}

RyQtWindowSystem::RyQtWindowSystem() {
    current.store(this);
    installWindowSystem(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The desktop session asks before it ends: a quit without a window, refused while busy.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
            // cancelShutdown can reach the session manager only while this call runs. handleQuit
            // is called directly, not posted, because a refusal must be given before the slot
            // returns.
            shutdown_ = &manager;
            handleQuit(nullptr);
            shutdown_ = nullptr;
        });
    }
}

RyQtWindowSystem::~RyQtWindowSystem() {
    installWindowSystem(nullptr);
    current.store(nullptr);
}

RyQtWindowSystem* RyQtWindowSystem::instance() {
    return current.load();
}

int RyQtWindowSystem::runMessageLoop(QWidget* frame) {
    QEventLoop loop;
    // The entry points at an event loop on this stack frame, so it must be popped before the
    // function returns.
    loops_.push_back({&loop, RyRef(frame)});
    if (ending_ && loops_.size() == 1) {
        // The end was asked for while the frame was being made.
        ending_ = false;
        // With ending_ still set, endProgram would take the call for a repeated one. The limit
        // counts from here, as the earlier call started no timer.
        endProgram(endLimitMs_);
    }
    // Quits that arrived before the loop ran are its first messages.
    std::deque<WindowRef> pending;
    // The reposted quits are queued too, so they are handled inside exec, when loops_ is no longer
    // empty.
    pending.swap(pendingQuits_);
    for (WindowRef window : pending)
        postQuit(window);
    loop.exec();
    loops_.pop_back();
    return 1;
}

bool RyQtWindowSystem::isWindow(WindowRef window) {
    return RyIsWindow(window);
}

WindowRef RyQtWindowSystem::parent(WindowRef window) {
    QWidget* widget = RyWidget(window);
    // A window's parent widget is its owner; the chain ends at the window, as at the desktop.
    return widget->isWindow() ? nullptr : RyRef(widget->parentWidget());
}

RyFrameContext* RyQtWindowSystem::ownContext(WindowRef window) {
    QWidget* widget = RyWidget(window);
    if (auto* frame = qobject_cast<RyFrameWindow*>(widget))
        return frame->context();
    // The client carries its frame's context too.
    auto* frame = qobject_cast<RyFrameWindow*>(widget->parentWidget());
    RyFrameContext* context = frame ? frame->context() : nullptr;
    // Another child of the frame has the same parent but is not the client, so it gets nullptr.
    return context && context->client() == window ? context : nullptr;
}

std::vector<RyFrameContext*> RyQtWindowSystem::frameContexts() {
    std::vector<RyFrameContext*> contexts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<RyFrameWindow*>(widget);
        if (frame && frame->context())
            contexts.push_back(frame->context());
    }
    return contexts;
}

RyFrameContext* RyQtWindowSystem::findContext(WindowRef window) {
    if (onThreadOf(this))
        return isWindow(window) ? RyWindowSystem::findContext(window) : nullptr;
    // Widgets are only walked on their own thread; a worker waits for the answer (the window
    // thread never waits for a worker, so this cannot deadlock).
    RyFrameContext* context = nullptr;
    // The lambda calls this method again on the window thread, where it takes the direct branch.
    // Capturing by reference works because the caller blocks until the lambda is done.
    QMetaObject::invokeMethod(
        this, [&] { context = findContext(window); }, Qt::BlockingQueuedConnection);
    return context;
}

std::string RyQtWindowSystem::windowText(WindowRef window) {
    return RyWidget(window)->windowTitle().toStdString();
}

void RyQtWindowSystem::setWindowText(WindowRef window, const std::string& text) {
    RyWidget(window)->setWindowTitle(QString::fromStdString(text));
}

void RyQtWindowSystem::enableWindow(WindowRef window, bool enable) {
    RyWidget(window)->setEnabled(enable);
}

void RyQtWindowSystem::enableCloseItem(WindowRef frame, bool enable) {
    if (auto* window = qobject_cast<RyFrameWindow*>(RyWidget(frame)))
        window->setCloseEnabled(enable);
}

void RyQtWindowSystem::enterClosingState(WindowRef client) {
    QWidget* widget = RyWidget(client);
    widget->setCursor(Qt::WaitCursor);
    // The client owns the filter, which therefore lives as long as the client; one filter serves
    // the client and all its present descendants.
    auto* filter = new ClosingFilter(widget);
    widget->installEventFilter(filter);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(filter);
}

void RyQtWindowSystem::sendBusy(WindowRef client, std::uint32_t code) {
    // RyClient is no QObject, so qobject_cast cannot find it; a widget that does not implement it
    // is passed over.
    if (auto* receiver = dynamic_cast<RyClient*>(RyWidget(client)))
        receiver->busyChanged(code);
}

void RyQtWindowSystem::sendClosing(WindowRef client, std::uint32_t code) {
    if (auto* receiver = dynamic_cast<RyClient*>(RyWidget(client)))
        receiver->closing(code);
}

void RyQtWindowSystem::sendStopThread(WindowRef window, RyThreadId thread) {
    if (auto* owner = dynamic_cast<RyThreadOwner*>(RyWidget(window)))
        owner->stopThread(thread);
}

// True means that the report was queued, not that the window received it.
bool RyQtWindowSystem::postThreadDone(WindowRef window, RyThreadId thread) {
    return QMetaObject::invokeMethod(
        this, [this, window, thread] { deliverThreadDone(window, thread); }, Qt::QueuedConnection);
}

void RyQtWindowSystem::deliverThreadDone(WindowRef window, RyThreadId thread) {
    // The window may have been destroyed between posting and delivery. The owner is then skipped,
    // but the worker is still booked as done.
    if (isWindow(window)) {
        if (auto* owner = dynamic_cast<RyThreadOwner*>(RyWidget(window)))
            owner->threadDone(thread);
    }
    RyFrameThreadDone(window, thread);
}

void RyQtWindowSystem::postQuit(WindowRef window) {
    QMetaObject::invokeMethod(
        this, [this, window] { handleQuit(window); }, Qt::QueuedConnection);
}

void RyQtWindowSystem::endProgram(std::uint32_t limitMs) {
    // Done ahead of the ending_ test, so a repeated call also closes boxes opened since the first.
    RyCloseModalWindows();
    if (ending_) {
        if (!loops_.empty())
            exitLoops();
        return;
    }
    // Set before the forced close is tried, so that quits handled from now on retry it instead of
    // asking RyMessageLoopQuit.
    ending_ = true;
    endLimitMs_ = limitMs;
    if (loops_.empty())
        return;
    // The fallback for workers that never report. If the loops have ended by then, exitLoops finds
    // an empty list and does nothing.
    QTimer::singleShot(static_cast<int>(limitMs), this, [this] { exitLoops(); });
    tryForcedEnd();
}

void RyQtWindowSystem::tryForcedEnd() {
    if (loops_.empty())
        return;
    // The program's own frame is the one of the outermost loop.
    WindowRef& frame = loops_.front().window;
    // The reference clears the stored entry itself, so later tries also see that the frame is
    // gone.
    if (frame && !isWindow(frame))
        frame = nullptr;
    if (frame && RyQueryBusy(frame, true) > 0)
        RySetBusy(frame, RY_BUSY_RESET);
    // A false result leaves the loops running; the next quit or the time limit brings the end.
    if (RyCloseWindow(frame, frame, true))
        exitLoops();
}

// Every loop is told to exit, since an outer exec can return only after the inner ones have.
void RyQtWindowSystem::exitLoops() {
    for (Loop& loop : loops_)
        loop.loop->exit(0);
}

void RyQtWindowSystem::handleQuit(WindowRef window) {
    if (loops_.empty()) {
        pendingQuits_.push_back(window);
        return;
    }
    if (ending_) {
        // Every quit now is a worker that has ended (or a window asking to close): the forced
        // close is tried again.
        tryForcedEnd();
        return;
    }
    Loop& loop = loops_.back();
    const RyQuitDecision decision = RyMessageLoopQuit(loop.window, window);
    // Dispatching and ending are separate answers. The window is checked again because it may have
    // gone since the quit was posted, and it is null for a quit without a window.
    if (decision.dispatch && window && isWindow(window))
        dispatchQuit(window);
    if (decision.end)
        loop.loop->exit(0);
}

void RyQtWindowSystem::dispatchQuit(WindowRef window) {
    if (auto* frame = qobject_cast<RyFrameWindow*>(RyWidget(window)))
        frame->quitDispatched();
}

void RyQtWindowSystem::sendClose(WindowRef window) {
    RyWidget(window)->close();
}

// Deletes at once, child widgets included, so any reference to them may afterwards only be tested
// with isWindow.
void RyQtWindowSystem::destroyWindow(WindowRef window) {
    delete RyWidget(window);
}

void RyQtWindowSystem::cancelShutdown() {
    if (shutdown_)
        shutdown_->cancel();
}

int RyMessageLoop(QWidget* frame) {
    RyQtWindowSystem* system = RyQtWindowSystem::instance();
    return system ? system->runMessageLoop(frame) : 1;
}

bool RyPostDelayed(QObject* receiver, std::function<void()> call, std::uint32_t delayMs) {
    if (!receiver)
        return false;
    const QPointer<QObject> guard(receiver);
    // The queued step moves to the receiver's thread, where the timer then starts, so the delay
    // counts from the moment that thread takes the call. The receiver is also the timer's context,
    // so its destruction during the wait drops the call.
    return QMetaObject::invokeMethod(
        receiver,
        [guard, call = std::move(call), delayMs] {
            if (guard)
                QTimer::singleShot(static_cast<int>(delayMs), guard.data(), call);
        },
        Qt::QueuedConnection);
}

} // namespace orvel
