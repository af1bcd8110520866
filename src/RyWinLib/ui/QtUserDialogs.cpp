/*
 * Shows message boxes and file dialogs with Qt and turns the user's choice back into the plain
 * results of UserDialogs. A request from any thread is first carried to the thread QtUserDialogs
 * lives on, where showBox or showFileDialog runs a modal dialog while the asking thread waits; a
 * beep is only queued. RyMessageDialog builds its buttons from the request's style and ends with
 * the pressed button's MBID value as its dialog code. Its help is created at the first press of
 * the help button and kept for later ones.
 */
#include "RyWinLib/ui/QtUserDialogs.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr int kIconSpacing = 16;

// SP_CustomBase serves as the "no icon" answer, for MB_NOICON and for unknown icon bits alike; the
// constructor then leaves out the icon label and its spacing.
QStyle::StandardPixmap iconFor(std::uint32_t style) {
    switch (style & MB_ICON_MASK) {
    case MB_QUERY:
        return QStyle::SP_MessageBoxQuestion;
    case MB_WARNING:
        return QStyle::SP_MessageBoxWarning;
    case MB_INFORMATION:
        return QStyle::SP_MessageBoxInformation;
    case MB_ERROR:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_CustomBase;
    }
}

/// Runs call on the object's thread and returns its result; a caller on another thread waits.
template <class Result, class Call>
Result onThreadOf(QObject* object, Call call) {
    // The direct call is needed, not just quicker: a blocking queued call to the caller's own
    // thread would deadlock.
    if (QThread::currentThread() == object->thread())
        return call();
    // The queued call may write to this local by reference because invokeMethod returns only after
    // it has run. Result must be default-constructible.
    Result result{};
    QMetaObject::invokeMethod(
        object, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

QWidget* RyVisibleOwner(WindowRef window) {
    if (!RyIsWindow(window))
        return nullptr;
    QWidget* widget = RyWidget(window);
    // A hidden child hands over to its parent; a hidden top-level window ends the walk with
    // nullptr, so the dialog gets no parent.
    while (widget && !widget->isVisible())
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    return widget;
}

RyMessageDialog::RyMessageDialog(const MessageBoxRequest& request, QWidget* owner)
    : QDialog(owner)
    , request_(request) {
    setObjectName(QStringLiteral("RyMessageBox"));
    setWindowTitle(QString::fromStdString(request.title));

    auto* body = new QHBoxLayout;
    if (const auto icon = iconFor(request.style); icon != QStyle::SP_CustomBase) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("icon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
        iconLabel->setAlignment(Qt::AlignTop);
        body->addWidget(iconLabel);
        body->addSpacing(kIconSpacing);
    }
    auto* text = new QLabel(QString::fromStdString(request.text), this);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long lines wrap at half the screen's width, as a box should not fill the screen.
    const int widest = fontMetrics().size(0, text->text()).width();
    // Without a screen the limit equals the text's own width, so nothing wraps. With 1920
    // available pixels the limit is 960: a widest line of 1200 wraps, one of 800 does not.
    const int limit = screen() ? screen()->availableGeometry().width() / 2 : widest;
    text->setWordWrap(widest > limit);
    // A wrapping label may ask for far less width than the limit, and the fixed-size layout would
    // follow it into a narrow, tall box.
    if (widest > limit)
        text->setMinimumWidth(limit);
    body->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (std::uint32_t result : messageBoxButtons(request.style)) {
        auto* button = new QPushButton(QString::fromUtf8(messageBoxButtonText(result)), this);
        // Push buttons in a QDialog are auto-default unless told otherwise, and the default would
        // then move with the focus; this keeps it on the button the style names.
        button->setAutoDefault(false);
        // The MBID value becomes the dialog code that exec() returns in run(). All of these values
        // are above 0, which run() depends on.
        connect(button, &QPushButton::clicked, this,
                [this, result] { done(static_cast<int>(result)); });
        buttons_[result] = button;
        buttons->addWidget(button);
    }
    // The help button stays out of buttons_, so reject() does not count it as an answer, and
    // pressing it leaves the box open.
    if (request.style & MB_HELP) {
        helpButton_ = new QPushButton(QStringLiteral("Hilfe"), this);
        helpButton_->setAutoDefault(false);
        connect(helpButton_, &QPushButton::clicked, this, &RyMessageDialog::showHelp);
        buttons->addWidget(helpButton_);
    }
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // Ties the box to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The lookup cannot miss: messageBoxDefaultButton picks from the same list that filled
    // buttons_ above.
    QPushButton* defaultButton = button(messageBoxDefaultButton(request.style));
    defaultButton->setDefault(true);
    defaultButton->setFocus();
}

std::uint32_t RyMessageDialog::run() {
    const int result = exec();
    // exec() returns 0 when the box is destroyed while open, for instance along with its owner;
    // that becomes MBID_ERROR. Only the local result is read here, as the object may be gone by
    // then.
    return result > 0 ? static_cast<std::uint32_t>(result) : MBID_ERROR;
}

QPushButton* RyMessageDialog::button(std::uint32_t result) const {
    const auto it = buttons_.find(result);
    return it == buttons_.end() ? nullptr : it->second;
}

// Does not call QDialog::reject(), so Escape never yields code 0. An OK box answers MBID_OK, a
// Yes/No box stays open.
void RyMessageDialog::reject() {
    // Escape and the window's close button mean Cancel where there is one, the only button of
    // a box with one button, and nothing otherwise: the user has to choose.
    if (buttons_.count(MBID_CANCEL))
        done(static_cast<int>(MBID_CANCEL));
    else if (buttons_.size() == 1)
        done(static_cast<int>(buttons_.begin()->first));
}

void RyMessageDialog::showHelp() {
    // Built once per box. It uses the help library of the frame around the owner, or the built-in
    // one when there is no such frame or the frame has no help.
    if (!help_) {
        RyFrameWindow* ownerFrame = RyFindFrameParent(parentWidget());
        RyHelpInstance* ownerHelp = ownerFrame ? ownerFrame->helpInstance() : nullptr;
        const RyFrameContext* context = ownerFrame ? ownerFrame->context() : nullptr;
        const std::string name = context ? context->names().applicationName : request_.title;
        help_ = new RyHelpInstance(
            this, ownerHelp ? ownerHelp->library() : RyHelpLibrary::builtIn(),
            QStringLiteral("Hilfe zu %1").arg(QString::fromStdString(name)), false);
        help_->setFallback(ownerHelp);
        help_->setDynamicHelp([this](const QString& panel, int place) -> std::optional<QString> {
            // Place 1 belongs to the box itself, but only when the request carries a return code;
            // otherwise it goes to the owner like other places.
            if (const std::uint32_t rc = request_.returnCode; rc != 0 && place == 1)
                return RyReturnCodeHelpHtml(this, request_.title, rc);
            // Other places are the owner's: the window the box was asked for, or one around it.
            QWidget* owner = RyIsWindow(request_.window) ? RyWidget(request_.window) : nullptr;
            for (; owner; owner = owner->parentWidget()) {
                // The nearest widget that offers dynamic help decides: its answer is final even
                // when it is empty.
                if (auto* dynamic = dynamic_cast<RyDynamicHelpOwner*>(owner))
                    return dynamic->ownerHelpText(panel, place);
            }
            return std::nullopt;
        });
    }
    help_->showMessageHelp(request_.helpId);
}

QtUserDialogs::QtUserDialogs() {
    // Requests run on the thread that creates this object, as that is the thread a QObject belongs
    // to.
    installUserDialogs(this);
}

QtUserDialogs::~QtUserDialogs() {
    // From here on requests go to the stderr dialogs again.
    installUserDialogs(nullptr);
}

std::uint32_t QtUserDialogs::messageBox(const MessageBoxRequest& request) {
    return onThreadOf<std::uint32_t>(this, [&] { return showBox(request); });
}

std::uint32_t QtUserDialogs::showBox(const MessageBoxRequest& request) {
    // On the heap: an owner destroyed while the box is open takes the box with it.
    QPointer<RyMessageDialog> box = new RyMessageDialog(request, RyVisibleOwner(request.window));
    const std::uint32_t result = box->run();
    // The QPointer is null if the owner already destroyed the box, and deleting a null pointer
    // does nothing; a raw pointer would be deleted twice.
    delete box.data();
    return result;
}

std::optional<std::string> QtUserDialogs::selectFile(const FileDialogRequest& request) {
    return onThreadOf<std::optional<std::string>>(this, [&] { return showFileDialog(request); });
}

std::optional<std::string> QtUserDialogs::showFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(RyVisibleOwner(request.owner), QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The program asks itself before it overwrites a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.okText.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.okText));
    // Load accepts only an existing file. Save and Select also take a name that does not exist yet
    // and differ in the accept mode.
    switch (request.kind) {
    case FileDialogKind::Load:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case FileDialogKind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    case FileDialogKind::Select:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    }
    const QFileInfo initial(QString::fromStdString(request.initialName));
    if (!request.initialName.empty()) {
        dialog.setDirectory(initial.absolutePath());
        // A wildcard name is the pattern to list; any other name is the proposed file.
        if (initial.fileName().contains(QLatin1Char('*')) ||
            initial.fileName().contains(QLatin1Char('?')))
            dialog.setNameFilter(initial.fileName());
        else
            dialog.selectFile(initial.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

// Queued without blocking, so the caller goes on at once. Frequency and duration are ignored, as
// QApplication::beep() takes neither.
void QtUserDialogs::beep(std::uint32_t, std::uint32_t) {
    QMetaObject::invokeMethod(
        this, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

} // namespace orvel
