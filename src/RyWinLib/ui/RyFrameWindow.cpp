#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/RyText.h"

#include "RyWinLib/RyWindowPos.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyPresParams.h"
#include "RyWinLib/ui/RyWindow.h"
#include "platform/Process.h"
#include "platform/Profile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include <cstdio>
#include <filesystem>

namespace orvel {
namespace {

struct IconResource {
    std::uint32_t id;
    const char* path;
};
constexpr IconResource kIcons[] = {{1, ":/icons/orvel.png"}};
/// Space around the icon and title of a drawn title bar.
constexpr int kSnapshotPadding = 4;
/// Set on a frame once its sizing has been asked again for an unknown decoration.
constexpr const char* kSizingRetriedProperty = "rySizingRetried";

/// The screen a rectangle lies on mostly (its centre), else the primary screen.
QScreen* screenFor(const QRect& rect) {
    if (QScreen* screen = QGuiApplication::screenAt(rect.center()))
        return screen;
    return QGuiApplication::primaryScreen();
}

/// Whether the window system has told the frame's decoration yet: not before the frame is
/// shown, and not at all without a window manager.
bool decorationKnown(const QWidget* frame) {
    return frame->isVisible() && frame->frameGeometry() != frame->geometry();
}

/// The window manager's decoration around a frame. While Qt cannot tell it, the borders saved
/// with the position and the style's title height stand in.
QMargins decorations(const QWidget* frame, std::int32_t savedBorderCx, std::int32_t savedBorderCy) {
    const QRect outer = frame->frameGeometry();
    const QRect inner = frame->geometry();
    if (decorationKnown(frame))
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const int title = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {savedBorderCx, title + savedBorderCy, savedBorderCx, savedBorderCy};
}

/// Converts between the widget's top-down screen coordinates and the bottom-up coordinates of
/// the placing rules, relative to one screen.
struct ScreenAxes {
    QRect area;

    RyRect toRules(const QRect& rect) const {
        return {rect.x() - area.x(), area.y() + area.height() - (rect.y() + rect.height()),
                rect.width(), rect.height()};
    }
    QPoint topLeft(const RyRect& rect) const {
        return {rect.x + area.x(), area.y() + area.height() - (rect.y + rect.cy)};
    }
    RyScreenSize size() const { return {area.width(), area.height()}; }
};

/// The widget size of a frame is the outer size without the decoration.
QSize innerSize(const RyRect& outer, const QMargins& deco) {
    return {outer.cx - deco.left() - deco.right(), outer.cy - deco.top() - deco.bottom()};
}

std::vector<RyRect> otherFrames(const QWidget* frame, const ScreenAxes& axes) {
    std::vector<RyRect> others;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == frame || !widget->isVisible() || !qobject_cast<RyFrameWindow*>(widget))
            continue;
        others.push_back(axes.toRules(widget->frameGeometry()));
    }
    return others;
}

std::uint16_t word(int value) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

int fromWord(std::uint16_t value) {
    return static_cast<std::int16_t>(value);
}

/// The help file beside the program.
std::string helpPath(const std::string& helpFile) {
    const std::filesystem::path program(programPath());
    return (program.parent_path() / helpFile).string();
}

void applyFrameFlags(QWidget* frame, std::uint32_t flags) {
    Qt::WindowFlags hints = frame->windowFlags() | Qt::Window | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    hints.setFlag(Qt::WindowMinimizeButtonHint, (flags & FCF_MINBUTTON) != 0);
    hints.setFlag(Qt::WindowMaximizeButtonHint, (flags & FCF_MAXBUTTON) != 0);
    frame->setWindowFlags(hints);
}

} // namespace

RyFrameWindow::RyFrameWindow(std::unique_ptr<RyFrameContext> context, std::uint32_t frameFlags)
    : context_(std::move(context))
    , frameFlags_(frameFlags) {
    systemMenu_ = menuBar()->addMenu(QStringLiteral("&System"));
    closeAction_ = systemMenu_->addAction(QStringLiteral("&Schließen"));
    closeAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(closeAction_, &QAction::triggered, this, [this] { close(); });
    applyFrameFlags(this, frameFlags);
    context_->setFrame(RyRef(this));
}

RyFrameWindow::~RyFrameWindow() {
    if (WindowRef owner = context_->ownerFrame(); owner && RyIsWindow(owner)) {
        if (RyFrameContext* ownerContext = RyGetContext(owner))
            RyChildList(*ownerContext, RyRef(this), false);
    }
    RyCloseWindow(RyRef(this), RyRef(this), true);
    delete help_;
    help_ = nullptr;
    // Before the client and the other children go: from now on no window finds the context.
    context_.reset();
}

void RyFrameWindow::setCloseEnabled(bool enable) {
    closeAction_->setEnabled(enable);
}

bool RyFrameWindow::closeEnabled() const {
    return closeAction_->isEnabled();
}

void RyFrameWindow::setHelpInstance(RyHelpInstance* help) {
    if (help_ != help)
        delete help_;
    help_ = help;
}

void RyFrameWindow::closeEvent(QCloseEvent* event) {
    // The frame never closes by itself: Close asks the message loop, which applies the rules.
    event->ignore();
    if (closeEnabled())
        windowSystem().postQuit(RyRef(this));
}

void RySetUpFrame(RyFrameWindow* frame, const std::string& title, int frameId,
                  const std::string& helpFile, std::uint32_t helpTable, std::uint32_t helpFlags) {
    RyFrameContext* frameContext = frame->context();
    RySetWindowId(frame, frameId);
    frame->setWindowTitle(QString::fromStdString(title));
    if (!helpFile.empty()) {
        frameContext->names().helpFile = helpPath(helpFile);
        frameContext->setHelpTable(helpTable);
    }
    if (frameContext->helpTable() != 0)
        frame->setHelpInstance(
            RyCreateHelp(frame, frameContext->helpTable(),
                         QStringLiteral("Hilfe zu %1").arg(QString::fromStdString(title)),
                         frameContext->names().helpFile, helpFlags));
    RyAddLayoutMenuItems(frame);
}

RyFrameWindow* RyCreateFrame(std::uint32_t& frameFlags, const std::string& title, int frameId,
                             const std::string& helpFile, std::uint32_t helpTable,
                             std::uint32_t helpFlags, std::unique_ptr<RyFrameContext> context) {
    if (!context)
        return nullptr;
    frameFlags = RyCompleteFrameFlags(frameFlags, false);
    auto* frame = new RyFrameWindow(std::move(context), frameFlags);
    RySetUpFrame(frame, title, frameId, helpFile, helpTable, helpFlags);
    return frame;
}

RyFrameWindow* RyCreateMainFrame(RyMainFrameParams params) {
    std::uint32_t flags = params.frameFlags;
    RyFrameWindow* frame =
        RyCreateFrame(flags, params.title, params.frameId, params.helpFile, params.helpTable,
                      params.helpFlags, std::move(params.context));
    if (!frame)
        return nullptr;
    RyFrameContext* context = frame->context();

    QWidget* client = params.client ? params.client(*frame) : nullptr;
    if (!client) {
        // Qt keeps no error number for a widget that could not be made.
        RyMessageBox(
            nullptr,
            RyFormat("Das Fenster '%s' konnte nicht erstellt werden.\n Fehlernummer = 0x%08X",
                     params.title.c_str(), 0u),
            context->names().applicationName, 0, MB_OK | MB_ERROR);
        windowSystem().postQuit(RyRef(frame));
    } else {
        RySetWindowId(client, FID_CLIENT);
        frame->setCentralWidget(client);
        context->setClient(RyRef(client));
    }

    RyPlaceNewFrame(frame, params.iconId, params.owner, [client] {
        if (auto* receiver = dynamic_cast<RyClient*>(client))
            receiver->noPosition(0);
    });
    return frame;
}

void RyPlaceNewFrame(RyFrameWindow* frame, std::uint32_t iconId, QWidget* owner,
                     const std::function<void()>& noPosition) {
    RyFrameContext* context = frame->context();
    frame->setWindowIcon(RyLoadIcon(iconId));
    if (!RyRestoreWindowPos(frame, context->names().applicationName, context->names().windowName))
        noPosition();
    RyRestoreLayout(frame, context->names().windowName);
    frame->show();
    frame->raise();
    frame->activateWindow();

    if (owner) {
        if (RyFrameWindow* ownerFrame = RyFindFrameParent(owner)) {
            context->setOwnerFrame(RyRef(ownerFrame));
            RyChildList(*ownerFrame->context(), RyRef(frame), true);
        }
    }
}

void RyDestroyMainFrame(QWidget* window) {
    if (!window)
        return;
    auto* frame = RyFindFrameParent(window);
    if (!frame) {
        delete window;
        return;
    }
    const RyContext& names = frame->context()->names();
    RySaveWindowPos(frame, names.applicationName, names.windowName);
    RySaveLayout(frame, names.windowName);
    frame->setHelpInstance(nullptr);
    delete frame;
}

RyFrameWindow* RyFindFrameParent(QWidget* window) {
    for (QWidget* widget = window; widget; widget = widget->parentWidget()) {
        if (auto* frame = qobject_cast<RyFrameWindow*>(widget))
            return frame;
    }
    return nullptr;
}

namespace {

/// The decoration is told by the window system only some time after the frame is shown; until
/// then the sizing used stand-in values. The client sizes the frame once more, later; a frame
/// whose decoration never becomes known (no window manager) must not be sized over and over.
void retrySizingOnce(QWidget* frame) {
    if (frame->property(kSizingRetriedProperty).toBool())
        return;
    frame->setProperty(kSizingRetriedProperty, true);
    const QPointer<QWidget> guard(frame);
    // A frame that was moved or sized meanwhile (by the user or a restored layout) keeps that.
    QTimer::singleShot(0, frame, [guard, sized = frame->geometry()] {
        if (!guard || guard->geometry() != sized)
            return;
        RyFrameContext* context = RyGetContext(RyRef(guard.data()));
        if (!context || !context->client() || !RyIsWindow(context->client()))
            return;
        if (auto* client = dynamic_cast<RyClient*>(RyWidget(context->client())))
            client->noPosition(0);
    });
}

} // namespace

bool RySizeFrameToClient(QWidget* frame, int clientCx, int clientCy, std::uint32_t flags) {
    auto* mainWindow = qobject_cast<QMainWindow*>(frame);
    const bool known = decorationKnown(frame);
    const QMargins deco = decorations(frame, 0, 0);
    RyFrameMetrics metrics;
    metrics.borderCx = deco.left();
    metrics.borderCy = deco.bottom();
    metrics.titleCy = deco.top() - deco.bottom();
    if (mainWindow) {
        QWidget* menu = mainWindow->menuWidget();
        if (menu && !menu->isHidden())
            metrics.menuCy += menu->sizeHint().height();
        if (QStatusBar* status = mainWindow->findChild<QStatusBar*>();
            status && !status->isHidden())
            metrics.menuCy += status->sizeHint().height();
    }
    const RyRect size = RyFrameSizeForClient(clientCx, clientCy, metrics);

    // A client that cannot shrink to the size asked for makes the frame larger than that: the
    // rules place the size the frame really gets, which its layout tells once it has run.
    frame->resize(innerSize(size, deco));
    if (QLayout* layout = frame->layout())
        layout->activate();
    frame->resize(frame->size().expandedTo(frame->minimumSizeHint()));
    const QSize real =
        frame->size() + QSize(deco.left() + deco.right(), deco.top() + deco.bottom());

    // The frame keeps its top left corner while it changes size; the rules then keep it on the
    // screen with the title bar first.
    const QPoint oldTopLeft = frame->pos();
    const ScreenAxes axes{screenFor(frame->frameGeometry())->availableGeometry()};
    const RyRect outer = axes.toRules(QRect(oldTopLeft, real));
    const bool split = (flags & 1) != 0;
    const RyAxisFit x = RyFitFrameAxis(outer.x, outer.cx, axes.size().cx, split);
    const RyAxisFit y = RyFitFrameAxis(outer.y, outer.cy, axes.size().cy, split);
    const QPoint topLeft = axes.topLeft({x.pos, y.pos, outer.cx, outer.cy});

    // Always placed by hand: a frame left where it is would be placed by the window system
    // when it is first shown, where these rules no longer hold.
    frame->move(topLeft);
    frame->show();
    frame->raise();
    frame->activateWindow();
    if (!known)
        retrySizingOnce(frame);
    return x.pushed || y.pushed;
}

ApiRet RySaveWindowPos(QWidget* frame, const std::string& appName, const std::string& windowName) {
    RyFrameContext* context = RyGetContext(RyRef(frame));
    if (!context)
        return NO_ERROR;
    RyWindowPosRecord record;
    record.swpFlags = SWP_SIZE | SWP_MOVE | (frame->isVisible() ? SWP_SHOW : 0);
    if (frame->isMaximized())
        record.swpFlags |= SWP_MAXIMIZE;
    if (frame->isMinimized())
        record.swpFlags |= SWP_MINIMIZE;
    record.rect = {frame->x(), frame->y(), frame->width(), frame->height()};
    const QMargins deco = decorations(frame, 0, 0);
    record.borderCx = deco.left();
    record.borderCy = deco.bottom();
    const QRect normal =
        frame->normalGeometry().isValid() ? frame->normalGeometry() : frame->geometry();
    record.windowWords[kRestoreX] = word(normal.x());
    record.windowWords[kRestoreY] = word(normal.y());
    record.windowWords[kRestoreCx] = word(normal.width());
    record.windowWords[kRestoreCy] = word(normal.height());
    record.presParams = RySavePresParams(frame);
    return context->profile().writeData(appName, RyFramePositionKey(windowName),
                                        RyEncodeWindowPos(record));
}

bool RyRestoreWindowPos(QWidget* frame, const std::string& appName, const std::string& windowName) {
    RyFrameContext* context = RyGetContext(RyRef(frame));
    if (!context)
        return false;
    const auto bytes = context->profile().queryData(appName, RyFramePositionKey(windowName));
    const auto record = bytes ? RyDecodeWindowPos(*bytes) : std::nullopt;
    if (!record)
        return false;

    if (record->swpFlags & (SWP_MAXIMIZE | SWP_MINIMIZE)) {
        // The restore rectangle is where the window goes when it is restored.
        const QRect normal(
            fromWord(record->windowWords[kRestoreX]), fromWord(record->windowWords[kRestoreY]),
            fromWord(record->windowWords[kRestoreCx]), fromWord(record->windowWords[kRestoreCy]));
        frame->setGeometry(normal);
        frame->setWindowState(record->swpFlags & SWP_MAXIMIZE ? Qt::WindowMaximized
                                                              : Qt::WindowMinimized);
        return true;
    }

    const QMargins deco = decorations(frame, record->borderCx, record->borderCy);
    const QRect saved(record->rect.x, record->rect.y, record->rect.cx + deco.left() + deco.right(),
                      record->rect.cy + deco.top() + deco.bottom());
    const ScreenAxes axes{screenFor(saved)->availableGeometry()};
    const std::vector<RyRect> others = otherFrames(frame, axes);
    const int titleBar = deco.top() - deco.bottom();
    const RyRect defaultPos =
        axes.toRules(QRect(axes.area.topLeft() + QPoint(titleBar, titleBar), saved.size()));
    const RyRect placed =
        RyPlaceRestoredFrame(axes.toRules(saved), others, titleBar, record->borderCx,
                             record->borderCy, axes.size(), defaultPos);
    frame->resize(innerSize(placed, deco));
    frame->move(axes.topLeft(placed));
    return true;
}

QImage RyFrameSnapshot(QWidget* frame) {
    const QPixmap content = frame->grab();
    const QFontMetrics metrics(frame->font());
    const int title = metrics.height() + 2 * kSnapshotPadding;
    const int border = 1;
    QImage image(content.width() + 2 * border, content.height() + title + 2 * border,
                 QImage::Format_ARGB32);
    image.fill(frame->palette().color(QPalette::Dark));
    QPainter painter(&image);
    const QRect bar(border, border, content.width(), title);
    painter.fillRect(bar, frame->palette().color(QPalette::Highlight));
    const int iconSize = title - 2 * kSnapshotPadding;
    frame->windowIcon().paint(&painter, QRect(bar.left() + kSnapshotPadding,
                                              bar.top() + kSnapshotPadding, iconSize, iconSize));
    painter.setPen(frame->palette().color(QPalette::HighlightedText));
    painter.setFont(frame->font());
    painter.drawText(bar.adjusted(iconSize + 3 * kSnapshotPadding, 0, 0, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, frame->windowTitle());
    painter.drawPixmap(border, border + title, content);
    return image;
}

QIcon RyLoadIcon(std::uint32_t iconId) {
    for (const IconResource& icon : kIcons) {
        if (icon.id == iconId)
            return QIcon(QString::fromLatin1(icon.path));
    }
    return {};
}

} // namespace orvel
