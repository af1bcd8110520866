/*
 * Makes a dialog from a template and nests it three levels deep: holder, client area, dialog. The
 * constructor measures the dialog, puts it into the client and, unless the flags forbid them, adds
 * two scroll bars. From then on a resize runs place(), which divides the holder between client and
 * bars, limits the stored scroll positions, moves the dialog and lays out recorded controls again.
 * Scrolling takes a shorter path, from a bar's valueChanged through setPositions() to
 * moveDialog(). Control rectangles must be recorded at the size the holder will measure, because
 * growth is counted from that size.
 */
#include "RyWinLib/ui/RySecWindow.h"

#include "RyWinLib/ui/RyPresParams.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace orvel {
namespace {

/// The first handled size clamps this into the range, so that a dialog that does not fit at
/// first shows its bottom part, the end of the range.
constexpr int kInitialVerticalPos = 30000;
constexpr const char* kCreateDialogTitle = "RyCreateDlg";
// Both marks are dynamic properties of the dialog itself, so a template can set them before any
// holder exists.
constexpr const char* kInitialisingProperty = "ryDlgInitialising";
constexpr const char* kHoldInitProperty = "ryDlgHoldInit";

/// How many dialog templates run now on this thread (a template may make further holders).
thread_local int templatesRunning = 0;

/// Runs a template: the dialog it makes counts as initialising until it is handed to its holder.
QWidget* makeDialog(const RyDialogTemplate& dialogTemplate, void* createParams) {
    // A counter rather than a flag: when a template builds another holder inside itself, the inner
    // return must not end the outer one's initialising.
    ++templatesRunning;
    QWidget* dialog = dialogTemplate(createParams);
    --templatesRunning;
    return dialog;
}

int scrollBarThickness(const QWidget* widget) {
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

/// The rectangles of a dialog's controls as recorded when it was made, with the bottom edge
/// measured from the dialog's bottom, so that the rules read as "keep the bottom edge" and
/// "move with the top edge". It lives as a child of the dialog.
struct RecordedLayout final : QObject {
    struct Control {
        // Becomes null when the control is deleted after recording; applyLayout() then skips the
        // entry.
        QPointer<QWidget> widget;
        QRect rect; ///< x, y from the bottom, width, height
        std::uint32_t flags;
    };
    std::vector<Control> controls;
};

RecordedLayout* recordedLayoutOf(const QWidget* dialog) {
    for (QObject* child : dialog->children()) {
        // RecordedLayout has no Q_OBJECT, so qobject_cast could not tell it from other children;
        // dynamic_cast can.
        if (auto* recorded = dynamic_cast<RecordedLayout*>(child))
            return recorded;
    }
    return nullptr;
}

std::string profileKeyOf(const std::string& title, int dialogId) {
    char id[16];
    // At least four hex digits: title "Main" with id 300 gives "Main.012C". Eight digits, the most
    // a 32-bit id needs, still fit the buffer.
    std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(dialogId));
    return title + "." + id;
}

} // namespace

bool RyDlgInitialising(const QWidget* dialog) {
    if (!dialog)
        return false;
    // Covers a held dialog, whose mark outlasts its template and its move into the holder.
    if (dialog->property(kInitialisingProperty).toBool())
        return true;
    // A dialog still in the making has not reached its holder yet.
    return templatesRunning > 0 && !RySecWindowOf(dialog);
}

void RyDlgHoldInit(QWidget* dialog, bool hold) {
    if (!dialog)
        return;
    dialog->setProperty(kHoldInitProperty, hold);
    dialog->setProperty(kInitialisingProperty, hold);
}

RyResourceModule& RyResourceModule::program() {
    // Constructed on the first call, so templates can be registered even from static initialisers
    // in other source files.
    static RyResourceModule module;
    return module;
}

void RyResourceModule::addDialog(int dialogId, RyDialogTemplate dialogTemplate) {
    dialogs_[dialogId] = std::move(dialogTemplate);
}

bool RyResourceModule::addDialogIfAbsent(int dialogId, RyDialogTemplate dialogTemplate) {
    return dialogs_.try_emplace(dialogId, std::move(dialogTemplate)).second;
}

const RyDialogTemplate* RyResourceModule::dialog(int dialogId) const {
    // The pointer stays valid while further ids are added, since map nodes do not move;
    // addDialog() on the same id replaces the template behind it.
    const auto it = dialogs_.find(dialogId);
    return it == dialogs_.end() ? nullptr : &it->second;
}

bool RyRecordControlLayout(QWidget* dialog, std::span<const std::uint32_t> idWords) {
    if (!dialog)
        return false;
    // A second call adds to the same record instead of starting a new one. A control named twice
    // is laid out twice, and the later entry wins.
    RecordedLayout* recorded = recordedLayoutOf(dialog);
    if (!recorded) {
        recorded = new RecordedLayout;
        recorded->setParent(dialog);
    }
    const int height = dialog->height();
    bool found = false;
    for (const std::uint32_t word : idWords) {
        QWidget* control = RyWindowFromId(dialog, static_cast<int>(word & 0xFFFF));
        if (!control)
            continue;
        const QRect rect = control->geometry();
        // The vertical position is the gap below the control: in a dialog 100 high, a control at y
        // 20 with height 15 is stored with y 65.
        recorded->controls.push_back(
            {control,
             QRect(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height()),
             (word >> 16) & 0xFF});
        found = true;
    }
    return found;
}

RySecWindow::RySecWindow(QWidget* parent, std::uint32_t flags,
                         const RyDialogTemplate& dialogTemplate, int dialogId,
                         std::string profileKey, void* createParams)
    : QWidget(parent)
    , flags_(flags)
    , profileKey_(std::move(profileKey))
    , client_(new QWidget(this))
    , verticalPos_(kInitialVerticalPos) {
    client_->setAutoFillBackground(true);
    // An empty std::function would throw when called, so it is tested first and ends in the same
    // message as a template that returns nullptr.
    QWidget* dialog = dialogTemplate ? makeDialog(dialogTemplate, createParams) : nullptr;
    if (!dialog) {
        char text[96];
        std::snprintf(text, sizeof text, "Dialog wurde nicht erstellt.\nErrorID = 0x%08lX", 0ul);
        RyMessageBox(RyRef(parent), text, kCreateDialogTitle, 0, MB_OK | MB_ERROR);
        return;
    }
    // Has to be read before setGeometry() below, which marks the dialog as resized and would hide
    // whether the template chose a size.
    dialogSize_ = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
    dialog->setParent(client_);
    dialog->setGeometry(QRect(QPoint(0, 0), dialogSize_));
    RySetWindowId(dialog, dialogId);
    RyRestoreDialogLayout(dialog, profileKey_);
    // A template that called RyDlgHoldInit(dialog, true) keeps its dialog initialising past this
    // point, until the hold is ended.
    if (!dialog->property(kHoldInitProperty).toBool())
        dialog->setProperty(kInitialisingProperty, false);
    // The client paints whatever the dialog does not cover, so it takes over the dialog's colours
    // once they have been restored.
    client_->setPalette(dialog->palette());
    // setParent() hides a widget, so the dialog needs an explicit show() to appear together with
    // the holder.
    dialog->show();
    dialog_ = dialog;

    // Without bars both pointers stay null, which place() and scrollBy() take as the sign that the
    // dialog simply fills the client.
    if (!(flags_ & RY_SEC_NOSCROLLBARS)) {
        horizontal_ = new QScrollBar(Qt::Horizontal, this);
        vertical_ = new QScrollBar(Qt::Vertical, this);
        for (QScrollBar* bar : {horizontal_, vertical_}) {
            // An explicit hide keeps the bars from appearing with the holder before place() has
            // decided whether they are needed.
            bar->hide();
            bar->setSingleStep(1);
            bar->setFocusPolicy(Qt::NoFocus);
        }
        const int thickness = scrollBarThickness(this);
        connect(horizontal_, &QScrollBar::actionTriggered, this,
                [this, thickness](int action) { pageScroll(horizontal_, action, thickness); });
        connect(vertical_, &QScrollBar::actionTriggered, this,
                [this, thickness](int action) { pageScroll(vertical_, action, thickness); });
        connect(horizontal_, &QScrollBar::valueChanged, this,
                [this](int value) { setPositions(value, verticalPos_); });
        connect(vertical_, &QScrollBar::valueChanged, this,
                [this](int value) { setPositions(horizontalPos_, value); });
        // A control that gets the focus out of view is scrolled into it.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // The signal reports focus changes in the whole application. The ancestor test picks
            // out this dialog's controls and also guarantees that mapTo() below finds client_
            // among the parents.
            if (!now || !dialog_ || !dialog_->isAncestorOf(now))
                return;
            const QRect rect(now->mapTo(client_, QPoint(0, 0)), now->size());
            const QRect view = client_->rect();
            int dx = 0;
            int dy = 0;
            if (rect.right() > view.right())
                dx = rect.right() - view.right();
            // When a control is larger than the view, the left and top edges win over the right
            // and bottom ones. With a view of 0..199 and a control at 50..299, dx is first 100,
            // which would push the left edge to -50, so it becomes 50.
            if (rect.left() - dx < view.left())
                dx = rect.left() - view.left();
            if (rect.bottom() > view.bottom())
                dy = rect.bottom() - view.bottom();
            if (rect.top() - dy < view.top())
                dy = rect.top() - view.top();
            if (dx || dy)
                scrollBy(dx, dy);
        });
    }
    // At exactly the dialog's size no bar is needed; they come into play once the holder is made
    // smaller.
    resize(dialogSize_);
}

RySecWindow::~RySecWindow() = default;

RySecWindow* RyCreateSecWin(QWidget* parent, std::uint32_t flags,
                            const RyDialogTemplate& dialogTemplate, int dialogId,
                            const std::string& title, void* createParams) {
    return new RySecWindow(parent, flags, dialogTemplate, dialogId, profileKeyOf(title, dialogId),
                           createParams);
}

RySecWindow* RySecWindowOf(const QWidget* dialog) {
    if (!dialog || !dialog->parentWidget())
        return nullptr;
    // Goes up exactly two levels, over the client to the holder. A control inside the dialog
    // therefore yields nullptr, not the holder.
    return qobject_cast<RySecWindow*>(dialog->parentWidget()->parentWidget());
}

QPoint RySecWindow::dialogOffset() const {
    return dialog_ ? dialog_->pos() : QPoint();
}

void RySecWindow::noPosition(std::uint32_t flags) {
    if (!topLevelClient_ || !dialog_)
        return;
    RySizeFrameToClient(window(), dialogSize_.width(), dialogSize_.height(), flags);
}

void RySecWindow::busyChanged(std::uint32_t code) {
    // A cross cast from the widget to the RyClient interface: a dialog that does not implement it,
    // or no dialog at all, gives null and the call is dropped.
    if (auto* receiver = dynamic_cast<RyClient*>(dialog_.data()))
        receiver->busyChanged(code);
}

void RySecWindow::closing(std::uint32_t code) {
    if (auto* receiver = dynamic_cast<RyClient*>(dialog_.data()))
        receiver->closing(code);
}

void RySecWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void RySecWindow::place() {
    // Calls that arrive while the geometry is being set are dropped, so every way out below must
    // reset the flag or later resizes would be ignored.
    if (placing_)
        return;
    placing_ = true;
    const QSize full = size();
    QSize clientSize = full;
    const bool bars = horizontal_ != nullptr && dialog_;
    const int thickness = scrollBarThickness(this);
    if (bars) {
        // Room for the bars: a vertical one when the dialog is higher, then a horizontal one
        // when it is wider than what is left, which may in turn call for the vertical one.
        bool narrowed = false;
        // Example with bars 16 thick: a 290 x 250 dialog in a 300 x 200 holder is too high, which
        // leaves a width of 284. That is now too narrow for 290, so the height drops to 184 and
        // both bars are shown.
        if (clientSize.height() < dialogSize_.height()) {
            clientSize.rwidth() -= thickness;
            narrowed = true;
        }
        if (clientSize.width() < dialogSize_.width()) {
            clientSize.rheight() -= thickness;
            if (clientSize.height() < dialogSize_.height() && !narrowed)
                clientSize.rwidth() -= thickness;
        }
        // A holder thinner than a bar would give a negative size, for instance 10 - 16 = -6.
        clientSize = clientSize.expandedTo(QSize(0, 0));
    }
    // Must come before moveDialog(), which reads the client's size back to choose the offsets.
    client_->setGeometry(QRect(QPoint(0, 0), clientSize));

    if (!bars) {
        if (dialog_)
            dialog_->setGeometry(QRect(QPoint(0, 0), clientSize));
        placing_ = false;
        return;
    }

    // The end of a range is the hidden part: 290 - 284 = 6 across and 250 - 184 = 66 down. It is 0
    // when the dialog fits.
    const int horizontalEnd = std::max(0, dialogSize_.width() - clientSize.width());
    const int verticalEnd = std::max(0, dialogSize_.height() - clientSize.height());
    horizontalPos_ = std::clamp(horizontalPos_, 0, horizontalEnd);
    verticalPos_ = std::clamp(verticalPos_, 0, verticalEnd);

    const bool showHorizontal = clientSize.width() < dialogSize_.width();
    const bool showVertical = clientSize.height() < dialogSize_.height();
    {
        // Changing range and value would emit valueChanged and move the dialog halfway through the
        // update; the single moveDialog() below does it instead.
        const QSignalBlocker blockH(horizontal_);
        const QSignalBlocker blockV(vertical_);
        horizontal_->setRange(0, horizontalEnd);
        horizontal_->setPageStep(std::max(1, clientSize.width()));
        horizontal_->setValue(horizontalPos_);
        vertical_->setRange(0, verticalEnd);
        vertical_->setPageStep(std::max(1, clientSize.height()));
        vertical_->setValue(verticalPos_);
    }
    horizontal_->setGeometry(0, clientSize.height(), clientSize.width(), thickness);
    vertical_->setGeometry(clientSize.width(), 0, thickness, clientSize.height());

    moveDialog();
    horizontal_->setVisible(showHorizontal);
    vertical_->setVisible(showVertical);
    applyLayout(clientSize);
    placing_ = false;
}

void RySecWindow::moveDialog() {
    if (!dialog_)
        return;
    const QSize clientSize = client_->size();
    // A scroll position of 30 puts the dialog at -30. A direction in which the dialog fits is
    // pinned to 0, whatever position is stored.
    const int x = clientSize.width() < dialogSize_.width() ? -horizontalPos_ : 0;
    const int y = clientSize.height() < dialogSize_.height() ? -verticalPos_ : 0;
    if (dialog_->pos() != QPoint(x, y))
        dialog_->move(x, y);
}

void RySecWindow::setPositions(int horizontal, int vertical) {
    if (horizontal == horizontalPos_ && vertical == verticalPos_)
        return;
    horizontalPos_ = horizontal;
    verticalPos_ = vertical;
    moveDialog();
}

void RySecWindow::pageScroll(QScrollBar* bar, int action, int thickness) {
    // A page is one scroll bar's thickness, not a window's width or height.
    int step = 0;
    // The bar emits actionTriggered before its value changes, so value() is still the old one and
    // the position set here replaces the full page step. From 40 with a thickness of 16, a page
    // down goes to 56. Other actions leave step at 0 and keep the bar's own behaviour.
    if (action == QAbstractSlider::SliderPageStepAdd)
        step = thickness;
    else if (action == QAbstractSlider::SliderPageStepSub)
        step = -thickness;
    if (step)
        bar->setSliderPosition(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
}

void RySecWindow::scrollBy(int dx, int dy) {
    if (!horizontal_)
        return;
    // setValue() limits the result to the range, and its valueChanged moves the dialog. Hidden
    // bars are left alone, so nothing scrolls before the holder is on screen.
    if (dx && horizontal_->isVisible())
        horizontal_->setValue(horizontal_->value() + dx);
    if (dy && vertical_->isVisible())
        vertical_->setValue(vertical_->value() + dy);
}

void RySecWindow::standardLayout() {
    if (!dialog_)
        return;
    RyDialogStandardLayout(dialog_, profileKey_);
    // The client holds its own copy of the palette, which has to follow the dialog's.
    client_->setPalette(dialog_->palette());
}

void RySecWindow::applyLayout(const QSize& clientSize) {
    const RecordedLayout* recorded = dialog_ ? recordedLayoutOf(dialog_) : nullptr;
    if (!recorded || recorded->controls.empty())
        return;
    // Never smaller than the dialog's own size: a smaller client scrolls the dialog instead of
    // squeezing its controls.
    const QSize laid = clientSize.expandedTo(dialogSize_);
    dialog_->resize(laid);
    const int dx = clientSize.width() - dialogSize_.width();
    const int dy = clientSize.height() - dialogSize_.height();
    for (const RecordedLayout::Control& control : recorded->controls) {
        if (!control.widget)
            continue;
        // Works on a copy, so each layout starts from the recorded rectangle and repeated resizes
        // do not add up.
        QRect rect = control.rect;
        if (dx >= 0) {
            if (control.flags & RY_ANCHOR_RIGHT) {
                // Moving by the growth keeps the distance to the right edge: with 40 more pixels
                // of width, x 10 becomes 50.
                rect.moveLeft(rect.x() + dx);
                if (control.flags & RY_SIZE_X)
                    rect.setWidth(rect.width() + dx);
            } else if ((control.flags & RY_ANCHOR_LEFT) && (control.flags & RY_SIZE_X)) {
                rect.setWidth(rect.width() + dx);
            }
        }
        // Since y counts from the bottom, an unflagged control keeps its bottom gap. If the dialog
        // grows from 100 to 140, the control stored with y 65 and height 15 goes from top 20 to
        // 140 - 65 - 15 = 60. With RY_ANCHOR_TOP alone y becomes 105 and the top stays at 20.
        if (dy >= 0) {
            if (control.flags & RY_ANCHOR_TOP) {
                rect.moveTop(rect.y() + dy);
                if (control.flags & RY_SIZE_Y)
                    rect.setHeight(rect.height() + dy);
            } else if ((control.flags & RY_ANCHOR_BOTTOM) && (control.flags & RY_SIZE_Y)) {
                // The bottom gap stays and the height takes the growth: y 65 and height 55 give a
                // top of 140 - 65 - 55 = 20, as before.
                rect.setHeight(rect.height() + dy);
            }
        }
        // Back from "from the bottom" to the widget's own coordinates.
        control.widget->setGeometry(rect.x(), laid.height() - rect.y() - rect.height(),
                                    rect.width(), rect.height());
    }
}

} // namespace orvel
