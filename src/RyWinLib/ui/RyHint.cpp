/*
 * Shows a short text in a window that takes no focus and closes by timer or double click.
 * RyShowHint makes it on the application's thread, passing a worker's call over, and can wait
 * until the hint is destroyed. The constructor finds control and frame, sizes and places the
 * window, starts the timer and joins the frame's child list. Closing leaves that list and leads to
 * deletion, and the destructor tells the owner.
 */
#include "RyWinLib/ui/RyHint.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Semaphores.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>

namespace orvel {
namespace {

/// Where the text lies in the hint; the margins around it are twice this.
constexpr int kTextOffset = 4;
/// The smallest text area, as the hint's template gives it.
constexpr int kMinTextWidth = 40;

// Atomic, so that it can be set from another thread than the one making hints.
std::atomic<std::uint32_t> timeDivisor{1};

// The cut moves back over UTF-8 continuation bytes so that no character is split. If a two-byte
// character fills bytes 4059 and 4060, end goes from 4060 to 4059 and the whole character is
// dropped.
QString limitedText(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) <= kHintTextLimit)
        return text;
    qsizetype end = static_cast<qsizetype>(kHintTextLimit);
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.truncate(end);
    return QString::fromUtf8(utf8);
}

QRect screenArea(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

} // namespace

// Zero becomes 1, since the constructor divides by this value.
void RySetHintTimeDivisor(std::uint32_t divisor) {
    timeDivisor.store(std::max<std::uint32_t>(divisor, 1));
}

RyHintWindow::RyHintWindow(QWidget* owner, int controlId, const QString& text)
    : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
    , owner_(owner) {
    setObjectName(QStringLiteral("RyHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing must destroy the hint: the owner's notice and the waiting callers depend on its
    // destruction.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    if (owner) {
        QWidget* control = controlId != 0 ? RyWindowFromId(owner, controlId) : nullptr;
        control_ = control ? control : owner;
        context_ = RyGetContext(RyRef(owner));
        if (context_ && context_->frame())
            frame_ = RyWidget(context_->frame());
    }

    label_ = new QLabel(limitedText(text), this);
    RySetWindowId(label_, kHintTextId);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setFocusPolicy(Qt::NoFocus);
    // Counted from the shortened text. layOut has to run before place, which needs the final size.
    lifetimeMs_ = RyHintLifetimeMs(RyCharacterCount(label_->text().toStdString()));
    layOut();
    place();

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("RyHintTimer"));
    timer_->setSingleShot(true);
    // With divisor 100, a life of 5000 ms becomes 50 ms; lifetimeMs() still tells 5000.
    timer_->setInterval(static_cast<int>(lifetimeMs_ / timeDivisor.load()));
    connect(timer_, &QTimer::timeout, this, &QWidget::close);
    timer_->start();

    if (frame_ && context_)
        RyChildList(*context_, RyRef(this), true);
}

// A hint can be destroyed without a close event, so the frame is left here too. Receivers get a
// pointer to a window already being destroyed and should only use it to tell which hint it was.
RyHintWindow::~RyHintWindow() {
    leaveFrame();
    emit hintClosed(this);
    if (owner_) {
        if (auto* receiver = dynamic_cast<RyHintOwner*>(owner_.data()))
            receiver->hintClosed(this);
        if (auto* receiver = dynamic_cast<RyHintOwner*>(owner_->parentWidget()))
            receiver->hintClosed(this);
    }
}

QString RyHintWindow::text() const {
    return label_->text();
}

// With an average character width of 6, a is 7, and a longest line of 10 characters gives 3 + 70 =
// 73, unless the measured width is larger.
void RyHintWindow::layOut() {
    const QFontMetrics metrics = label_->fontMetrics();
    const int a = metrics.averageCharWidth() + 1;
    const QStringList lines = label_->text().split(QLatin1Char('\n'));
    int longest = 0;
    int widest = 0;
    for (const QString& line : lines) {
        longest = std::max(longest, static_cast<int>(line.size()));
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The width by characters; a proportional font can need more, and no line may be cut.
    int width = std::max({a / 2 + a * longest, a / 2 + widest, kMinTextWidth});
    int height =
        std::max(metrics.lineSpacing() * static_cast<int>(lines.size()), metrics.lineSpacing());

    const QRect area = screenArea(control_ ? control_->mapToGlobal(QPoint()) : QPoint());
    const int room = area.width() - 2 * kTextOffset;
    if (width > room) {
        // Too wide for the screen: as many characters as fit, the text wrapped at words.
        const int fit = std::max((room - a / 2) / a, 1);
        // With room 792 and a 7, 112 characters fit and the width is 3 + 784 = 787. The height is
        // then measured anew, because wrapping adds lines.
        width = a / 2 + a * fit;
        height =
            metrics.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, label_->text())
                .height();
    }
    height = std::min(height, area.height() - 2 * kTextOffset);
    label_->setGeometry(kTextOffset, kTextOffset, width, height);
    resize(width + 2 * kTextOffset, height + 2 * kTextOffset);
}

// Puts the hint's top left corner on the middle of the control, then moves it back onto the
// screen.
void RyHintWindow::place() {
    QPoint at;
    QRect area;
    if (control_) {
        at = control_->mapToGlobal(QPoint(control_->width() / 2, control_->height() / 2));
        area = screenArea(at);
    } else {
        area = screenArea(QPoint());
        at = area.center() - QPoint(width() / 2, height() / 2);
    }
    // On an area from 0 to 799, a hint 200 wide gets x of at most 600. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    move(at);
}

// Clearing context_ makes a second call do nothing. frame_ turns null when the frame is destroyed,
// which keeps a context that went with it from being used.
void RyHintWindow::leaveFrame() {
    if (frame_ && context_)
        RyChildList(*context_, RyRef(this), false);
    context_ = nullptr;
}

void RyHintWindow::mouseDoubleClickEvent(QMouseEvent*) {
    close();
}

void RyHintWindow::closeEvent(QCloseEvent* event) {
    leaveFrame();
    timer_->stop();
    event->accept();
}

QPointer<RyHintWindow> RyShowHint(QWidget* owner, int controlId, std::uint32_t waitMs,
                                  const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return {};
    if (QThread::currentThread() != app->thread()) {
        // A worker: the hint is made on the window thread; the worker waits for it there.
        QPointer<RyHintWindow> hint;
        // Shared, because the hint may outlive the worker's wait and still post when it is
        // destroyed.
        auto closed = std::make_shared<EventSem>();
        QMetaObject::invokeMethod(
            app,
            [&] {
                // The wait is 0 here so that the worker is released at once and does its waiting
                // on the semaphore. Capturing by reference works because the worker stands still
                // until this has run.
                hint = RyShowHint(owner, controlId, 0, text);
                if (hint)
                    QObject::connect(hint, &QObject::destroyed, [closed] { closed->post(); });
                else
                    closed->post();
            },
            Qt::BlockingQueuedConnection);
        if (waitMs != 0)
            closed->wait(waitMs);
        return hint;
    }

    QPointer<RyHintWindow> hint = new RyHintWindow(owner, controlId, text);
    hint->show();
    if (waitMs != 0) {
        // The nested loop keeps timer and input events running, without which the hint could not
        // close during the wait.
        QEventLoop wait;
        QObject::connect(hint, &QObject::destroyed, &wait, &QEventLoop::quit);
        QTimer::singleShot(static_cast<int>(std::min<std::uint32_t>(waitMs, INT_MAX)), &wait,
                           &QEventLoop::quit);
        wait.exec();
    }
    // Null if the hint was destroyed during the wait.
    return hint;
}

} // namespace orvel
