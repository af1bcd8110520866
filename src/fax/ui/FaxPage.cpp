/*
 * Shows the fax settings and writes each change straight into context_.fax. The constructor builds
 * the controls, fills them while the dialog is held as initialising, and shows the first view;
 * after that an edit goes through its handler to refreshRows(), which works out which controls
 * apply, and showView() puts that on screen. Tests and status reading need the link, which link()
 * fetches on first use together with an endpoint for notifications. Title capture works through a
 * pointer grab and uses the link only if there is one. Controls are found by their numeric ids
 * throughout.
 */
#include "fax/ui/FaxPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "fax/FaxHandover.h"
#include "fax/ui/FaxTitleGrab.h"
#include "pages/PageRules.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"
#include "platform/Cp850.h"
#include "platform/Profile.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace orvel {
namespace {

using S = FaxSettings;

constexpr int kHelpButtonId = 515;
constexpr const char* kCaptureText = "er~mitteln";
constexpr const char* kCaptureStopText = "~fertig";
constexpr const char* kCaptureInstruction =
    "Drücken sie auf der Titelzeile des FaxWorks-Fensters die rechte Maustaste";
constexpr const char* kCaptureUnavailable =
    "Das Ermitteln der Titelzeile durch Klicken auf das FaxWorks-Fenster steht nur unter X11 zur "
    "Verfügung. Geben Sie die Titelzeile bitte ein.";
// The messages registrations 100 and 101 watch: the mouse moving and the right button.
constexpr std::uint32_t kMouseMoveMsg = 0x70;
constexpr std::uint32_t kRightButtonDownMsg = 0x74;

// Ties a text field's id to the place of its text in the settings, so textChanged() can serve the
// three fields with one loop.
struct TextRow {
    int id;
    std::size_t offset;
};
// The order counts: build() pairs these rows by index with its labels, button ids and button
// texts.
constexpr TextRow kTextRows[] = {
    {ID_FAX_TITLE, S::kWindowTitle},
    {ID_FAX_WAITING, S::kWaitingText},
    {ID_FAX_IDLE, S::kIdleText},
};

/// One row of the "Kommunikation" group.
struct MessageRow {
    // The three ids of message and answer stand in the order msg, mp1, mp2, which is also the
    // column order in the grid.
    const char* label;
    std::array<int, 3> message;
    std::array<int, 3> answer;
    int active, test, waitLabel, wait, answerBox, result;
    std::uint8_t activeBit, answerBit;
    // Offset of msg in the settings; mp1 and mp2 follow 4 and 8 bytes later, and testMessage()
    // relies on that.
    std::size_t messageOffset;
    // The registration a test makes with the hook library, and the message by which its answer
    // reaches the endpoint. Both differ between the rows, so the two tests can be told apart.
    std::uint32_t hookId, notification;
};
// Reception off is row 0 and reception on is row 1. build(), showView(), testMessage() and
// testAnswered() choose by that position, so the rows must not change places.
constexpr MessageRow kRows[] = {
    {"Empfang ~aus",
     {ID_FAX_OFF_MSG, ID_FAX_OFF_MP1, ID_FAX_OFF_MP2},
     {ID_FAX_OFF_ANSWER_MSG, ID_FAX_OFF_ANSWER_MP1, ID_FAX_OFF_ANSWER_MP2},
     ID_FAX_OFF_ACTIVE,
     ID_FAX_OFF_TEST,
     ID_FAX_OFF_WAIT_LABEL,
     ID_FAX_OFF_WAIT,
     ID_FAX_OFF_WAIT_FOR_ANSWER,
     ID_FAX_OFF_RESULT,
     S::kReceptionOffActive,
     S::kWaitForOffAnswer,
     S::kOffMsg,
     kFaxOffTestHookId,
     kFaxOffTestMsg},
    {"Empfang ~ein",
     {ID_FAX_ON_MSG, ID_FAX_ON_MP1, ID_FAX_ON_MP2},
     {ID_FAX_ON_ANSWER_MSG, ID_FAX_ON_ANSWER_MP1, ID_FAX_ON_ANSWER_MP2},
     ID_FAX_ON_ACTIVE,
     ID_FAX_ON_TEST,
     ID_FAX_ON_WAIT_LABEL,
     ID_FAX_ON_WAIT,
     ID_FAX_ON_WAIT_FOR_ANSWER,
     ID_FAX_ON_RESULT,
     S::kReceptionOnActive,
     S::kWaitForOnAnswer,
     S::kOnMsg,
     kFaxOnTestHookId,
     kFaxOnTestMsg},
};

// Gives nullptr when the id is unknown or belongs to another widget type. Callers use the result
// unchecked, so a control they name must have been made by build() with that id and type.
template <typename T>
T* control(const QWidget* page, int id) {
    return qobject_cast<T*>(RyWindowFromId(const_cast<QWidget*>(page), id));
}

QLabel* label(QWidget* parent, const char* text, QWidget* buddy = nullptr) {
    auto* result = new QLabel(PageText(text), parent);
    if (buddy)
        result->setBuddy(buddy);
    return result;
}

// Hands the widget back, so that it can be created, numbered and placed in one expression.
template <typename T>
T* withId(T* widget, int id) {
    RySetWindowId(widget, id);
    return widget;
}

// The settings hold code page 850 while Qt takes UTF-8, so stored text passes through here before
// it is shown.
QString shown(const std::string& cp850) {
    return QString::fromStdString(cp850ToUtf8(cp850));
}

} // namespace

FaxPage::FaxPage(AppContext& context, FaxPageLinkSource linkSource, bool profileHasKey)
    : context_(context)
    , linkSource_(std::move(linkSource)) {
    RySetWindowId(this, DLG_FAXWORKS);
    // Filling the controls is the page's own doing, not the user's.
    RyDlgHoldInit(this, true);
    // The controls must exist before fill(), which looks them up by id. InitFaxPage() runs in
    // between, as it sets the fields that fill() shows and the first view.
    build();
    FaxPageFields fields = FaxDialogFields();
    view_ = InitFaxPage(context_.fax, profileHasKey, fields);
    fill(fields);
    RyDlgHoldInit(this, false);
}

// Returns nullptr while no binding can be had. A failure is not remembered, so the next use asks
// again; a success is kept for the life of the page.
FaxPageLink* FaxPage::link() {
    if (link_ || !linkSource_)
        return link_ ? &*link_ : nullptr;
    // The binding is found through the window the page stands in, so it is asked for only once
    // the page is in use.
    const std::optional<FaxPageLink> found = linkSource_(this);
    if (!found)
        return nullptr;
    link_.emplace(*found);
    // The hook library reports the fax program's answer to a test on the endpoint thread; the
    // page takes it on its own thread, if it is still there.
    const QPointer<FaxPage> self(this);
    endpoint_ = link_->endpoints.createEndpoint(
        [self](std::uint32_t msg, std::uint32_t mp1, std::uint32_t) -> std::uint32_t {
            // Only the two test notifications are passed on to the page. Others that reach this
            // endpoint, such as those of the mouse registrations made during title capture, are
            // answered with 0.
            if (msg != kFaxOffTestMsg && msg != kFaxOnTestMsg)
                return 0;
            QMetaObject::invokeMethod(
                self.data(),
                [self, msg, mp1] {
                    if (self)
                        self->testAnswered(msg == kFaxOnTestMsg, mp1);
                },
                Qt::QueuedConnection);
            return 0;
        });
    return &*link_;
}

// The order matters: stopping the capture still needs the endpoint for releasing its hooks and the
// child controls for resetting their texts, and both exist at this point. The capture flag lives
// in the context and would otherwise stay set after the page has gone.
FaxPage::~FaxPage() {
    if (titleCaptureRunning())
        stopTitleCapture();
    if (link_ && endpoint_ != 0) {
        // A test still waiting for its answer must not report to a window that is gone.
        link_->hook.releaseHook(endpoint_, kFaxOffTestHookId, 0);
        link_->hook.releaseHook(endpoint_, kFaxOnTestHookId, 0);
        link_->endpoints.destroyEndpoint(endpoint_);
    }
}

// Makes the controls once and connects them. With row counting up, the title takes grid row 0 and
// its instruction row 1, the two status texts rows 2 and 3, the message group row 4 and the help
// button row 5.
void FaxPage::build() {
    auto* layout = new QGridLayout(this);

    int row = 0;
    const char* textLabels[] = {"~FaxWorks-Titelzeile  ", "~warten auf Empfang  ", "Fax ~untätig"};
    const int captureIds[] = {ID_FAX_CAPTURE_TITLE, ID_FAX_WAITING_CAPTURE, ID_FAX_IDLE_CAPTURE};
    const char* captureTexts[] = {kCaptureText, "erm~itteln", "ermi~tteln"};
    for (std::size_t i = 0; i < 3; ++i) {
        const int id = kTextRows[i].id;
        auto* entry = withId(new QLineEdit(this), id);
        entry->setMaxLength(static_cast<int>(kFaxTextChars));
        AcceptCp850Only(entry);
        layout->addWidget(label(this, textLabels[i], entry), row, 0);
        layout->addWidget(entry, row, 1, 1, 4);
        auto* capture = withId(new QPushButton(PageText(captureTexts[i]), this), captureIds[i]);
        layout->addWidget(capture, row, 5);
        // The connection is live from here on, so the texts that fill() sets later also raise it;
        // textChanged() ignores them during initialisation.
        connect(entry, &QLineEdit::textChanged, this,
                [this, id](const QString& text) { textChanged(id, text); });
        if (id == ID_FAX_TITLE) {
            // Taking the title by a click needs a pointer grab of the X server; elsewhere the
            // title is typed.
            if (!FaxTitleGrab::available()) {
                capture->setEnabled(false);
                capture->setToolTip(QString::fromUtf8(kCaptureUnavailable));
            }
            connect(capture, &QPushButton::clicked, this, [this] {
                if (titleCaptureRunning())
                    stopTitleCapture();
                else
                    startTitleCapture();
            });
            ++row;
            layout->addWidget(withId(new QLabel(this), ID_FAX_INSTRUCTION), row, 1, 1, 5);
        } else {
            const int target = id;
            connect(capture, &QPushButton::clicked, this,
                    [this, target] { captureStatus(target); });
        }
        ++row;
    }

    auto* group = new QGroupBox(PageText("~Kommunikation"), this);
    auto* grid = new QGridLayout(group);
    const char* heads[] = {"msg", "mp1", "mp2"};
    for (int column = 0; column < 3; ++column)
        grid->addWidget(new QLabel(QString::fromLatin1(heads[column]), group), 0, column + 1);
    int groupRow = 1;
    // Taken by reference on purpose: the test button below recognises its row by comparing
    // addresses with kRows, and a copy would never match.
    for (const MessageRow& messageRow : kRows) {
        QLabel* rowLabel = label(group, messageRow.label);
        grid->addWidget(rowLabel, groupRow, 0);
        // Set 0 is the message and set 1 the answer one grid row below it, so one loop makes the
        // six hexadecimal fields of a row.
        const std::array<int, 3>* idSets[] = {&messageRow.message, &messageRow.answer};
        for (int set = 0; set < 2; ++set) {
            for (int column = 0; column < 3; ++column) {
                // The lookup is used unchecked, so the ids in kRows must have an entry in the
                // field table. The lambda below keeps a reference to that entry, which therefore
                // has to outlive the page.
                const FaxHexField& field = *FindFaxHexField((*idSets[set])[column]);
                auto* entry = withId(new QLineEdit(group), field.id);
                entry->setMaxLength(field.digits);
                if (set == 0 && column == 0)
                    rowLabel->setBuddy(entry);
                grid->addWidget(entry, groupRow + set, column + 1);
                connect(entry, &QLineEdit::textChanged, this,
                        [this, &field, entry] { hexChanged(field, entry); });
            }
        }
        auto* active = withId(new QCheckBox(QStringLiteral("aktiv"), group), messageRow.active);
        grid->addWidget(active, groupRow, 4);
        // Connected to clicked and not to toggled, because setChecked() in fill() and showView()
        // does not raise clicked. Only the user's own click changes an option bit.
        connect(active, &QCheckBox::clicked, this,
                [this, bit = messageRow.activeBit](bool on) { optionClicked(bit, on); });
        auto* test = withId(new QPushButton(QStringLiteral("Test"), group), messageRow.test);
        grid->addWidget(test, groupRow, 5);
        const bool onRow = &messageRow == &kRows[1];
        connect(test, &QPushButton::clicked, this, [this, onRow] { testMessage(onRow); });

        // The answer fields and the wait time share their place; the label says which shows.
        grid->addWidget(withId(new QLabel(QStringLiteral("Antwort"), group), messageRow.waitLabel),
                        groupRow + 1, 0);
        // Placed in the same grid cell as the first answer field; showView() shows one of the two
        // at a time.
        auto* wait = withId(new QSpinBox(group), messageRow.wait);
        wait->setRange(0, kFaxWaitMax);
        grid->addWidget(wait, groupRow + 1, 1);
        // The initialising state is passed along here, where the other handlers test it
        // themselves.
        connect(wait, &QSpinBox::valueChanged, this, [this, id = messageRow.wait](int value) {
            FaxWaitChanged(context_.fax, id, value, RyDlgInitialising(this));
        });
        auto* answerBox =
            withId(new QCheckBox(QStringLiteral("Antwort"), group), messageRow.answerBox);
        grid->addWidget(answerBox, groupRow + 1, 4);
        connect(answerBox, &QCheckBox::clicked, this,
                [this, bit = messageRow.answerBit](bool on) { optionClicked(bit, on); });
        grid->addWidget(withId(new QLabel(group), messageRow.result), groupRow + 1, 5);
        // A row takes two grid rows below the heading: reception off uses 1 and 2, reception on 3
        // and 4.
        groupRow += 2;
    }
    layout->addWidget(group, row++, 0, 1, 6);

    auto* help = withId(new QPushButton(QStringLiteral("Hilfe"), this), kHelpButtonId);
    connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
    layout->addWidget(help, row, 0);

    // Kept from the dialog but not used: an interval and a button that shows the status text.
    auto* intervalLabel = new QLabel(PageText("~Intervall:"), this);
    auto* interval = withId(new QSpinBox(this), ID_FAX_INTERVAL);
    interval->setRange(0, kFaxIntervalMax);
    intervalLabel->setBuddy(interval);
    auto* minutes = new QLabel(QStringLiteral("Minuten"), this);
    auto* set1 = withId(new QPushButton(PageText("~Set1"), this), ID_FAX_SET1);
    connect(set1, &QPushButton::clicked, this, [this] {
        // The number shown after the text is its length in code page 850, where one byte is one
        // character.
        const std::string status = context_.fax.text(S::kWaitingText);
        control<QLabel>(this, ID_FAX_INSTRUCTION)
            ->setText(QStringLiteral("%1, %2").arg(shown(status)).arg(status.size()));
    });
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{intervalLabel, interval, minutes, set1}) {
        layout->addWidget(hidden, row, 5);
        hidden->hide();
    }
    // The empty row and column after the last controls take up the spare space, so the controls
    // stay together at the top left when the page grows.
    layout->setRowStretch(row + 1, 1);
    layout->setColumnStretch(6, 1);
}

// Must run while initialisation is held: the setters raise the change signals, and without the
// hold each field would be written back and the rows refreshed while the others are still empty.
void FaxPage::fill(const FaxPageFields& fields) {
    control<QLineEdit>(this, ID_FAX_TITLE)->setText(shown(fields.title));
    control<QLineEdit>(this, ID_FAX_WAITING)->setText(shown(fields.waiting));
    control<QLineEdit>(this, ID_FAX_IDLE)->setText(shown(fields.idle));
    // fields.hex runs parallel to kFaxHexFields, so the index alone links a value to its control.
    for (std::size_t i = 0; i < kFaxHexFields.size(); ++i)
        control<QLineEdit>(this, kFaxHexFields[i].id)
            ->setText(QString::fromStdString(fields.hex[i]));
    control<QSpinBox>(this, ID_FAX_OFF_WAIT)->setValue(static_cast<int>(fields.offWait));
    control<QSpinBox>(this, ID_FAX_ON_WAIT)->setValue(static_cast<int>(fields.onWait));
    control<QCheckBox>(this, ID_FAX_OFF_ACTIVE)->setChecked(fields.offActive);
    control<QCheckBox>(this, ID_FAX_ON_ACTIVE)->setChecked(fields.onActive);
    control<QCheckBox>(this, ID_FAX_OFF_WAIT_FOR_ANSWER)->setChecked(fields.offWaitForAnswer);
    control<QCheckBox>(this, ID_FAX_ON_WAIT_FOR_ANSWER)->setChecked(fields.onWaitForAnswer);
    // The initialisation has refreshed already; another refresh now could untick the answer
    // boxes it has just checked.
    showView();
}

// Stores the text and refreshes the rows. It also runs when titleClicked() or captureStatus() sets
// a field, and that is how a captured text gets into the settings.
void FaxPage::textChanged(int id, const QString& text) {
    if (RyDlgInitialising(this))
        return;
    for (const TextRow& row : kTextRows) {
        if (row.id == id)
            context_.fax.setText(row.offset, utf8ToCp850(text.toStdString()));
    }
    refreshRows();
}

// Stores a hexadecimal entry, or puts a corrected text into the control when the typed one is not
// accepted as it stands.
void FaxPage::hexChanged(const FaxHexField& field, QLineEdit* entry) {
    if (RyDlgInitialising(this))
        return;
    const FaxHexStep step = FaxHexChanged(context_.fax, field, entry->text().toStdString());
    // The position is read before setText(), which moves the cursor to the end. One step back
    // makes up for the character just typed: a cursor at 2 after a refused key returns to 1.
    if (step.controlText) {
        // The control's change filters the rest.
        const int cursor = std::max(0, entry->cursorPosition() - 1);
        entry->setText(QString::fromStdString(*step.controlText));
        entry->setCursorPosition(cursor);
        // setText() has already run this handler again with the corrected text, so that inner pass
        // has done the refresh.
        return;
    }
    refreshRows();
}

// Changes one bit and leaves the rest: with bit 0x04, options of 0x01 become 0x05 when switched on
// and 0x01 again when switched off.
void FaxPage::optionClicked(std::uint8_t bit, bool on) {
    std::uint8_t& options = context_.fax.bytes[S::kOptionBits];
    options = static_cast<std::uint8_t>(on ? options | bit : options & ~bit);
    refreshRows();
}

// Without a new view the last one stays in force, but the controls are still brought in line with
// the option bits, which the click may just have changed.
void FaxPage::refreshRows() {
    if (const std::optional<FaxPageView> shownView = RefreshFaxPage(context_.fax))
        view_ = *shownView;
    showView();
}

// Carries view_ over to the controls without writing to the settings.
void FaxPage::showView() {
    control<QLineEdit>(this, ID_FAX_WAITING)->setEnabled(view_.waitingEnabled);
    for (const MessageRow& row : kRows) {
        const FaxRowView& rowView = &row == &kRows[0] ? view_.off : view_.on;
        control<QCheckBox>(this, row.active)->setEnabled(rowView.activeEnabled);
        control<QCheckBox>(this, row.answerBox)->setEnabled(rowView.answerBoxEnabled);
        // A box stays ticked only if its bit is set and it was ticked before, so this step can
        // remove a tick but not add one. Ticks come from fill() or from the user.
        control<QCheckBox>(this, row.active)
            ->setChecked(context_.fax.has(S::kOptionBits, row.activeBit) &&
                         control<QCheckBox>(this, row.active)->isChecked());
        control<QCheckBox>(this, row.answerBox)
            ->setChecked(context_.fax.has(S::kOptionBits, row.answerBit) &&
                         control<QCheckBox>(this, row.answerBox)->isChecked());
        // The wait time and the three answer fields exclude each other, since the first answer
        // field lies in the same cell.
        control<QSpinBox>(this, row.wait)->setVisible(rowView.showWait);
        for (int id : row.answer)
            control<QLineEdit>(this, id)->setVisible(!rowView.showWait);
        control<QLabel>(this, row.waitLabel)->setText(QString::fromUtf8(rowView.label));
    }
}

// The flag, the hooks and the changed texts come after a successful start of the grab, so a
// refused start leaves the page as it was.
void FaxPage::startTitleCapture() {
    if (titleCaptureRunning())
        return;
    if (!FaxTitleGrab::available()) {
        RefuseInput();
        return;
    }
    // The grab object is made on the first capture and used again for later ones.
    if (!grab_) {
        FaxTitleGrab::Handlers handlers;
        handlers.titleClicked = [this](const std::string& title) { titleClicked(title); };
        handlers.refused = [] { RefuseInput(); };
        handlers.ended = [this] {
            // The check makes the end of a grab harmless when the capture has been stopped
            // already.
            if (titleCaptureRunning())
                stopTitleCapture();
        };
        grab_ = std::make_unique<FaxTitleGrab>(std::move(handlers));
    }
    if (!grab_->start()) {
        RefuseInput();
        return;
    }
    context_.startFlags.set(SF_FAX_TITLE_CAPTURE);
    // The link is optional here: without it the capture runs on the grab alone.
    if (FaxPageLink* fax = link()) {
        // The hook library learns of the mouse only where it passes through a program's own
        // dispatch; the grab sees everything else.
        fax->hook.setHook(endpoint_, kMouseMoveMsg, 0, kFaxMouseMoveMsg, kFaxMouseMoveHookId, 0);
        fax->hook.setHook(endpoint_, kRightButtonDownMsg, 0, kFaxRightButtonMsg,
                          kFaxRightButtonHookId, 0);
    }
    control<QPushButton>(this, ID_FAX_CAPTURE_TITLE)->setText(PageText(kCaptureStopText));
    control<QLabel>(this, ID_FAX_INSTRUCTION)->setText(QString::fromUtf8(kCaptureInstruction));
}

// Also serves when no grab was ever made. It uses link_ and not link(), so that stopping does not
// set up a binding just to release something.
void FaxPage::stopTitleCapture() {
    if (grab_)
        grab_->stop();
    if (link_ && endpoint_ != 0 && titleCaptureRunning()) {
        link_->hook.releaseHook(endpoint_, kFaxMouseMoveHookId, 0);
        link_->hook.releaseHook(endpoint_, kFaxRightButtonHookId, 0);
    }
    // Cleared after the hooks are released, because the release above depends on the flag still
    // being set.
    context_.startFlags.clear(SF_FAX_TITLE_CAPTURE);
    control<QPushButton>(this, ID_FAX_CAPTURE_TITLE)->setText(PageText(kCaptureText));
    control<QLabel>(this, ID_FAX_INSTRUCTION)->clear();
}

bool FaxPage::titleCaptureRunning() const {
    return context_.startFlags.test(SF_FAX_TITLE_CAPTURE);
}

void FaxPage::titleClicked(const std::string& title) {
    // The title is kept in code page 850; one it cannot hold would name no window.
    const QString text = QString::fromStdString(title);
    // Checked by whole code points, so a character outside the 16-bit range is judged once and not
    // as two surrogate halves.
    for (const char32_t c : text.toUcs4()) {
        if (!Cp850TextAccepted(c)) {
            RefuseInput();
            return;
        }
    }
    // Setting the field also stores the title through textChanged(). After a refused title the
    // function has returned above, so the capture goes on and the user can click another window.
    control<QLineEdit>(this, ID_FAX_TITLE)->setText(text);
    stopTitleCapture();
}

// Reads the fax program's current status text into the field targetId. When there is no link or no
// status list, the field keeps its old text.
void FaxPage::captureStatus(int targetId) {
    FaxPageLink* fax = link();
    if (!fax)
        return;
    const std::string title = context_.fax.text(S::kWindowTitle);
    // One deadline covers both finding the list and reading it, so a slow search leaves less time
    // for the reading and the page is not held up twice.
    const FaxDeadline deadline = std::chrono::steady_clock::now() + kStatusReadLimit;
    const FaxWindow list = FindFaxStatusList(fax->windows, title, deadline);
    if (list == 0)
        return;
    const std::string status = ReadFaxStatus(fax->sender, list, deadline);
    control<QLineEdit>(this, targetId)->setText(QString::fromStdString(status));
}

// Sends the stored message and reports in the row's result label: "Fehler" at once when sending
// fails, "OK" later from testAnswered(). Until an answer comes the label stays empty.
void FaxPage::testMessage(bool on) {
    const MessageRow& row = kRows[on ? 1 : 0];
    auto* result = control<QLabel>(this, row.result);
    result->clear();
    const FaxSettings& fax = context_.fax;
    const std::string title = fax.text(S::kWindowTitle);
    // Zero means sent. Starting from 1 makes a missing link show as an error without a branch of
    // its own.
    std::uint32_t sent = 1;
    if (FaxPageLink* faxLink = link()) {
        // The answer the fax program gives to the message is what the test waits for.
        const std::size_t answerOffset = on ? S::kOnAnswerMsg : S::kOffAnswerMsg;
        // Registered before the message is sent, as the answer could otherwise come before anyone
        // watches for it. After a successful send the registration stays until testAnswered() or
        // the destructor releases it.
        faxLink->hook.setHook(endpoint_, fax.value(answerOffset),
                              FaxProcessId(faxLink->windows, title), row.notification, row.hookId,
                              0);
        sent = SendToFaxWindow(faxLink->windows, title, fax.value(row.messageOffset),
                               fax.value(row.messageOffset + 4), fax.value(row.messageOffset + 8));
        if (sent != 0)
            faxLink->hook.releaseHook(endpoint_, row.hookId, 0);
    }
    if (sent != 0)
        result->setText(QStringLiteral("Fehler"));
}

// Runs on the page's own thread, queued by the endpoint's handler. "OK" appears only if the record
// can be opened; its content is not looked at, since the registration already watches for the
// configured answer message.
void FaxPage::testAnswered(bool on, std::uint32_t record) {
    if (!link_)
        return;
    RhMsgTyp* answer = link_->hook.openHookData(record);
    if (!answer)
        return;
    link_->hook.freeHookData(answer);
    link_->hook.releaseHook(endpoint_, kFaxOffTestHookId, 0);
    link_->hook.releaseHook(endpoint_, kFaxOnTestHookId, 0);
    control<QLabel>(this, kRows[on ? 1 : 0].result)->setText(QStringLiteral("OK"));
}

void FaxPage::showHelp() {
    ShowPageHelp(this, QString::fromLatin1(kFaxPageHelpPanel));
}

// The help key is tried first, and an event it takes does not go on to QWidget.
bool FaxPage::event(QEvent* event) {
    return HandlePageHelpKey(this, event, kFaxPageHelpPanel) || QWidget::event(event);
}

// The page factory keeps a reference to context, which must therefore outlive the registration,
// and its own copy of the link source, from which each page gets a copy.
void RegisterFaxPage(AppContext& context, FaxPageLinkSource link) {
    RyResourceModule::program().addDialog(
        DLG_FAXWORKS, [&context, link = std::move(link)](void*) -> QWidget* {
            // Asked each time a page is made, so it reflects the profile at that moment; without a
            // profile it is false.
            const bool profileHasKey =
                context.frame.profile &&
                context.frame.profile->querySize(context.frame.applicationName, "Fax").has_value();
            return new FaxPage(context, link, profileHasKey);
        });
}

} // namespace orvel
