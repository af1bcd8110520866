/*
 * Builds a page with five buttons and the service windows they open, for calls, tones and three S0
 * ports. The page owns the one ServiceSession; each window joins it, an S0 window only after its
 * password, sends the steps of each choice, and on closing switches off and leaves. Answers arrive
 * through callbacks that hold a QPointer, because a window can be gone before its command is done.
 * For a connected window the close query holds the close back until the leave is through.
 */
#include "service/ui/ExtServicePage.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "link/LinkResult.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr int kCallsDialog = 2400;
constexpr int kTonesDialog = 2500;
constexpr int kS0Dialog = 2600;
constexpr int kFirstButtonId = 2301;
constexpr int kFirstChoiceId = 2410;
constexpr int kCallListDialog = 2700;
constexpr std::uint16_t kS0QuestionHelpId = 3400;
constexpr std::uint16_t kConnectFailedHelpId = 3500;
constexpr std::uint32_t kCloseQueryMsg = 0x100E;
/// The close query's answer while the exchange is still being switched off.
constexpr std::uint32_t kCloseLater = 1;

constexpr std::array<const char*, 5> kButtonTexts{"~Rufe", "~Hörtöne", "S0-Anschluß ~1",
                                                  "S0-Anschluß ~2", "S0-Anschluß ~3"};
// A text's position is the selection number given to ServiceSelectionSteps(): "Coderuf ~1" stands
// at 5 and goes out as 0x85. Position 0 is the off choice in all three tables, which the closing
// and switching code relies on.
constexpr std::array<const char*, 10> kCallTypes{
    "~Ruf aus",   "~Drängelruf", "~Internruf", "~Amtsruf",   "A~larmruf",
    "Coderuf ~1", "Coderuf ~2",  "Coderuf ~3", "Coderuf ~4", "~Hinweisruf"};
constexpr std::array<const char*, 11> kTones{"~Ton aus",
                                             "~Wählton",
                                             "~Dauerton",
                                             "~Freiton",
                                             "~Besetztton",
                                             "~Aufmerksamkeitston",
                                             "~Pos. Quittungston",
                                             "~Neg. Quittungston",
                                             "~Hinweiston",
                                             "~Sonderwählton",
                                             "~MFVton"};
constexpr std::array<const char*, 4> kS0Modes{"~Aus", "~Single Pulses", "~Continuous Pulses",
                                              "~Test Loop"};

struct WindowParams {
    AppContext* context;
    ExtServicePage* page;
    ServiceKind kind;
};

int dialogOf(ServiceKind kind) {
    return kind == ServiceKind::Calls   ? kCallsDialog
           : kind == ServiceKind::Tones ? kTonesDialog
                                        : kS0Dialog;
}

std::string titleOf(ServiceKind kind) {
    if (kind == ServiceKind::Calls)
        return "Rufe";
    if (kind == ServiceKind::Tones)
        return "Hörtöne";
    return "S0-Port " + std::to_string(S0PortIndex(kind) + 1);
}

const char* choiceText(ServiceKind kind, std::size_t i) {
    if (kind == ServiceKind::Calls)
        return kCallTypes[i];
    if (kind == ServiceKind::Tones)
        return kTones[i];
    return kS0Modes[i];
}

/// Closes a service window through its frame's rules, as its Close command does.
void closeFrameOf(QWidget* dialog) {
    if (auto* frame = qobject_cast<RyFrameWindow*>(dialog->window()))
        frame->closeAction()->trigger();
}

RyNotebook* notebookOf(const AppContext& context) {
    return qobject_cast<RyNotebook*>(RyWidget(context.notebook));
}

} // namespace

ServiceWindow::ServiceWindow(AppContext& context, ExtServicePage* page, ServiceKind kind)
    : context_(context)
    , page_(page)
    , kind_(kind) {
    RySetWindowId(this, dialogOf(kind));
    auto* layout = new QVBoxLayout(this);
    if (IsS0Kind(kind)) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QGridLayout(row);
        rowLayout->addWidget(new QLabel(QStringLiteral("Service-Passwort:"), row), 0, 0);
        password_ = new QLineEdit(row);
        password_->setEchoMode(QLineEdit::Password);
        password_->setMaxLength(static_cast<int>(kServicePasswordMaxLength));
        passwordOk_ = new QPushButton(QStringLiteral("OK"), row);
        rowLayout->addWidget(password_, 0, 1);
        rowLayout->addWidget(passwordOk_, 0, 2);
        layout->addWidget(row);
        connect(passwordOk_, &QPushButton::clicked, this, &ServiceWindow::checkPassword);
        connect(password_, &QLineEdit::returnPressed, this, &ServiceWindow::checkPassword);
    }
    modes_ = new QWidget(this);
    auto* modesLayout = new QVBoxLayout(modes_);
    choices_ = new QButtonGroup(this);
    for (std::size_t i = 0; i < ServiceSelectionCount(kind); ++i) {
        auto* radio = new QRadioButton(PageText(choiceText(kind, i)), modes_);
        RySetWindowId(radio, kFirstChoiceId + static_cast<int>(i));
        choices_->addButton(radio, static_cast<int>(i));
        modesLayout->addWidget(radio);
    }
    choices_->button(0)->setChecked(true);
    connect(choices_, &QButtonGroup::idClicked, this, &ServiceWindow::select);
    layout->addWidget(modes_);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    if (IsS0Kind(kind)) {
        // The window is made at the size that holds the password row and the modes together, so
        // that the modes it shows after the connect fit in it.
        resize(sizeHint());
        modes_->hide();
    }

    // The start flags hold the number of open service windows, raised here and lowered in the
    // destructor. After either change the pages are told to work out their enabling again.
    const std::uint8_t open = context_.startFlags.field(SF_SERVICE_CALL_WINDOWS);
    context_.startFlags.setField(SF_SERVICE_CALL_WINDOWS, static_cast<std::uint8_t>(open + 1));
    notifyPages();
    updateControls();
    // Left to the event loop, since join() can answer at once and a failure closes the frame,
    // which does not hold this window yet while its constructor runs. An S0 window connects from
    // checkPassword() instead.
    if (!IsS0Kind(kind))
        QTimer::singleShot(0, this, &ServiceWindow::connectSession);
}

ServiceWindow::~ServiceWindow() {
    if (page_) {
        ServiceSession& session = page_->session();
        if (connected_ && !leaving_) {
            // Only a window destroyed without its close (the program's frame going down) gets
            // here connected: its off command and the disconnect still go out behind what is
            // queued, though nobody waits for them any more.
            session.leave(ServiceOffStep(kind_));
        } else if (connecting_) {
            // connectResult() will not run for this window any more, so the page's count of
            // connecting windows is taken back here; otherwise its buttons would stay disabled.
            session.abandon(ticket_);
            page_->setConnecting(false);
        }
    }
    const std::uint8_t open = context_.startFlags.field(SF_SERVICE_CALL_WINDOWS);
    context_.startFlags.setField(SF_SERVICE_CALL_WINDOWS,
                                 static_cast<std::uint8_t>(open > 0 ? open - 1 : 0));
    notifyPages();
}

QString ServiceWindow::status() const {
    return status_->text();
}

void ServiceWindow::notifyPages() {
    RyNotebook* book = notebookOf(context_);
    for (const int dialog : {int{DLG_EXCHANGE}, int{DLG_SERVICE}, kCallListDialog}) {
        RySendToPage(book, dialog, [](QWidget* widget) -> std::intptr_t {
            if (MainPage* page = AsMainPage(widget))
                page->updateEnabling();
            return 0;
        });
    }
}

void ServiceWindow::connectSession() {
    // A second join would count this window twice as a user of the session.
    if (!page_ || connected_ || connecting_)
        return;
    status_->setText(QStringLiteral("warte auf Verbindung"));
    connecting_ = true;
    page_->setConnecting(true);
    // Another window holds the session already when the answer comes during the join.
    joining_ = true;
    // The answer can come inside join(), before ticket_ is assigned, or later, when the window may
    // be gone. joining_ is read on arrival, so it is true only for an immediate answer.
    ticket_ = page_->session().join([self = QPointer<ServiceWindow>(this)](const ServiceResult& r) {
        if (self)
            self->connectResult(r, self->joining_);
    });
    joining_ = false;
}

void ServiceWindow::connectResult(const ServiceResult& result, bool atOnce) {
    connecting_ = false;
    if (page_)
        page_->setConnecting(false);
    if (result.result != LINK_OK) {
        RyMessageBox(RyRef(this), "Die Verbindung zur Anlage konnte nicht etabliert werden.",
                     "Service - Rufe", kConnectFailedHelpId, MB_OK | MB_ERROR);
        closeFrameOf(this);
        return;
    }
    connected_ = true;
    status_->setText(atOnce ? QStringLiteral("Verbindung besteht")
                            : QStringLiteral("Verbindung hergestellt"));
    if (password_) {
        password_->parentWidget()->hide();
        modes_->show();
    }
    // Installed only once connected: a window that closes earlier has no off command to send, and
    // its destructor withdraws a join still waiting.
    RySetCloseQueryMsg(RyRef(this), kCloseQueryMsg,
                       [self = QPointer<ServiceWindow>(this)](WindowRef closeWaiter) {
                           return self ? self->closeQuery(closeWaiter) : 0u;
                       });
    updateControls();
}

// The first query starts the leave. If that completes inside the call, the answer is 0 and the
// close goes on; otherwise it is kCloseLater, and sessionLeft() later posts the quit that asks for
// the close again, this time with left_ set. Queries in between only replace the waiter and are
// held back too.
std::uint32_t ServiceWindow::closeQuery(WindowRef closeWaiter) {
    closeWaiter_ = closeWaiter;
    if (!leaving_) {
        askingToClose_ = true;
        leaveSession();
        askingToClose_ = false;
    }
    if (!left_)
        return kCloseLater;
    RySetCloseQueryMsg(RyRef(this), 0, nullptr);
    return 0;
}

void ServiceWindow::leaveSession() {
    leaving_ = true;
    if (!page_) {
        left_ = true;
        return;
    }
    choices_->button(0)->setChecked(true);
    last_ = 0;
    // Balances the commandDone() that the off command will bring.
    ++running_;
    updateControls();
    const QPointer<ServiceWindow> self(this);
    // The second callback does not look at its result, so a failed disconnect does not keep the
    // window open.
    page_->session().leave(
        ServiceOffStep(kind_),
        [self](const ServiceResult& result) {
            if (self)
                self->commandDone(result);
        },
        [self](const ServiceResult&) {
            if (self)
                self->sessionLeft();
        });
}

void ServiceWindow::sessionLeft() {
    left_ = true;
    connected_ = false;
    updateControls();
    // A leave that is through while the query still asks is its answer; otherwise the close
    // that was held back is asked for again, now with nothing left on the line.
    if (askingToClose_)
        return;
    // The waiter may have been destroyed while the off command was under way; the quit then goes
    // to this window's own top-level window.
    const WindowRef waiter =
        closeWaiter_ && RyIsWindow(closeWaiter_) ? closeWaiter_ : RyRef(window());
    windowSystem().postQuit(waiter);
}

// The gate answers the first three wrong entries with Wrong, which clears the field, and the
// fourth with Exhausted, which closes the window. After a correct entry the field and button are
// disabled, so that the user cannot submit it again while the connect runs.
void ServiceWindow::checkPassword() {
    switch (gate_.check(context_, password_->text().toStdString())) {
    case ServicePasswordGate::Result::Accepted:
        password_->setEnabled(false);
        passwordOk_->setEnabled(false);
        connectSession();
        return;
    case ServicePasswordGate::Result::Wrong:
        password_->clear();
        return;
    case ServicePasswordGate::Result::Exhausted:
        RyMessageBox(RyRef(this), "DasPassword war falsch", "Service - S0", 0, MB_OK | MB_ERROR);
        closeFrameOf(this);
        return;
    }
}

void ServiceWindow::select(int selection) {
    if (!connected_ || leaving_ || !page_ || selection < 0)
        return;
    const auto chosen = static_cast<std::uint32_t>(selection);
    // A call and a tone never sound at once: the other window is switched off first.
    if (chosen != 0 && (kind_ == ServiceKind::Calls || kind_ == ServiceKind::Tones)) {
        // switchOff() ends in the other window's select(0), which skips this block, so the two
        // windows do not call each other in a circle. Its off command enters the shared queue
        // ahead of the steps below and therefore runs first.
        const ServiceKind other =
            kind_ == ServiceKind::Calls ? ServiceKind::Tones : ServiceKind::Calls;
        if (ServiceWindow* window = page_->serviceWindow(other))
            window->switchOff();
    }
    const std::vector<ServiceStep> steps = ServiceSelectionSteps(kind_, chosen, last_);
    // last_ records what was asked for, not what the exchange confirmed; a failed step does not
    // set it back.
    last_ = chosen;
    for (const ServiceStep& step : steps) {
        // Raised before send(), because a job that cannot start reports back inside that call.
        // Going from "~Continuous Pulses" to "~Single Pulses" makes three steps, each counted here
        // and taken off in commandDone().
        ++running_;
        page_->session().send(step, [self = QPointer<ServiceWindow>(this)](const ServiceResult& r) {
            if (self)
                self->commandDone(r);
        });
    }
    updateControls();
}

void ServiceWindow::commandDone(const ServiceResult& result) {
    --running_;
    status_->setText(result.result == LINK_OK ? QStringLiteral("Kommando gesendet")
                                              : QStringLiteral("Fehler"));
    updateControls();
}

void ServiceWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window as its Close does, through the frame and its close query.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeFrameOf(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ServiceWindow::switchOff() {
    if (choices_->checkedId() == 0 && last_ == 0)
        return;
    // Checking a button from code does not emit idClicked, so select() has to be called as well.
    choices_->button(0)->setChecked(true);
    select(0);
}

// The choices are locked while a command of this window is outstanding, so the user's next choice
// follows a finished sequence. switchOff() does not go through the buttons and works even while
// they are disabled.
void ServiceWindow::updateControls() {
    const bool enabled = connected_ && !leaving_ && running_ == 0;
    for (QAbstractButton* button : choices_->buttons())
        button->setEnabled(enabled);
}

ExtServicePage::ExtServicePage(AppContext& context)
    : context_(context)
    , session_(std::make_unique<ServiceSession>(context, RyRef(this))) {
    RySetWindowId(this, DLG_EXTENDED_SERVICE);
    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i] = new QPushButton(PageText(kButtonTexts[i]), this);
        RySetWindowId(buttons_[i], kFirstButtonId + static_cast<int>(i));
        layout->addWidget(buttons_[i], 0, Qt::AlignLeft);
        connect(buttons_[i], &QPushButton::clicked, this,
                [this, i] { openWindow(static_cast<ServiceKind>(i)); });
    }
    layout->addStretch();
}

// The frames are deleted in the body, while session_ and the buttons still exist, because a
// window's destructor calls session() and setConnecting() on this page. Frames already destroyed
// are null here, and deleting null does nothing.
ExtServicePage::~ExtServicePage() {
    // The windows leave the session before it goes.
    for (QPointer<RyDialogFrame>& frame : frames_)
        delete frame;
}

ServiceWindow* ExtServicePage::serviceWindow(ServiceKind kind) const {
    RyDialogFrame* frame = frames_[static_cast<std::size_t>(kind)];
    return frame && frame->secWindow() ? qobject_cast<ServiceWindow*>(frame->secWindow()->dialog())
                                       : nullptr;
}

void ExtServicePage::openWindow(ServiceKind kind) {
    QPointer<RyDialogFrame>& frame = frames_[static_cast<std::size_t>(kind)];
    if (frame) {
        frame->raise();
        frame->activateWindow();
        return;
    }
    if (IsS0Kind(kind)) {
        const std::string question = "Bitte stellen Sie sicher, daß S0-Port " +
                                     std::to_string(S0PortIndex(kind) + 1) +
                                     " nicht mit dem Amt verbunden ist";
        if (RyMessageBox(RyRef(this), question, "Service - S0", kS0QuestionHelpId,
                         MB_OKCANCEL | MB_WARNING) != MBID_OK)
            return;
    }
    auto* owner = qobject_cast<RyFrameWindow*>(window());
    WindowParams params{&context_, this, kind};
    RyDialogWindowParams window;
    window.owner = owner;
    window.title = titleOf(kind);
    window.dialogId = dialogOf(kind);
    // Each kind gets a context name of its own, from "Service0" for calls to "Service4" for the
    // third S0 port. Without an owner frame that has a context, one is made from the program's
    // frame context.
    window.context = owner && owner->context()
                         ? RyCreateContext(*owner->context(), "",
                                           "Service" + std::to_string(static_cast<int>(kind)))
                         : RyCreateContext(context_.frame);
    // params lives on this function's stack, so the dialog factory has to read it before
    // openWindow() returns.
    window.createParams = &params;
    frame = RyCreateDialogWindow(std::move(window));
    // Destroying the closed frame clears its QPointer in frames_, so the next click opens a new
    // window and does not try to raise the old one.
    if (frame)
        frame->setAttribute(Qt::WA_DeleteOnClose);
}

// A count, not a flag, because two S0 windows opened earlier can be connecting together: from 2,
// the first answer leaves 1 and the buttons stay disabled until the second brings it to 0.
void ExtServicePage::setConnecting(bool connecting) {
    connecting_ += connecting ? 1 : -1;
    if (connecting_ < 0)
        connecting_ = 0;
    updateEnabling();
}

void ExtServicePage::updateEnabling() {
    for (QPushButton* button : buttons_)
        button->setEnabled(connecting_ == 0);
}

bool ExtServicePage::event(QEvent* event) {
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

void RegisterExtServicePage(AppContext& context) {
    RyResourceModule& resources = RyResourceModule::program();
    resources.addDialog(DLG_EXTENDED_SERVICE,
                        [&context](void*) -> QWidget* { return new ExtServicePage(context); });
    for (const int dialog : {kCallsDialog, kTonesDialog, kS0Dialog}) {
        // One factory serves all three dialog ids, since the kind comes with the parameters and
        // the S0 ports share an id. Without parameters no window is made.
        resources.addDialog(dialog, [](void* params) -> QWidget* {
            const auto* p = static_cast<const WindowParams*>(params);
            return p ? new ServiceWindow(*p->context, p->page, p->kind) : nullptr;
        });
    }
}

} // namespace orvel
