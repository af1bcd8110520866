/*
 * Builds the page for the subscribers' own records: features, wake-up time, ring time and call
 * forwarding. showSelection fills the controls from the first selected record, while edits go
 * through forEachRecord to the records of the whole selection. Because filling a control can emit
 * the same signal as typing, forwardTyped ignores calls during initialisation and holds that state
 * while it adjusts other controls. The page also leads to the permission and terminal pages with
 * the same subscriber selected, and passes the charge list as text to the save and print jobs it
 * was constructed with.
 */
#include "pages/ui/SubscriberDataPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "data/SubscriberList.h"
#include "pages/PageTable.h"
#include "pages/SubscriberPages.h"
#include "pages/ui/PageHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>

namespace orvel {
namespace {

constexpr int kForwardLimit = 24;
// The ring time is cast to one byte when stored, so this is the largest value that survives
// unchanged.
constexpr int kMaxRingTime = 255;
constexpr int kMaxHour = 23;
constexpr int kMaxMinute = 59;

/// A feature check box and the record bit it stands for.
struct FeatureBox {
    int id;
    const char* text;
    // Chooses the group of flags that bit belongs to: true means hasRingFlag and setRingFlag,
    // false means hasFeature and setFeature. The bit has no meaning without it.
    bool ringFlag;
    std::uint8_t bit;
};

// The constructor, showSelection and featureClicked all work from this table, so a new row is
// created, shown and stored without further code. The order of the rows decides each box's place
// in the grid.
constexpr FeatureBox kFeatureBoxes[] = {
    {1910, "An~klopfschutz", false, SubscriberRecord::kCallWaitingProtection},
    {908, "Au~fschaltschutz", false, SubscriberRecord::kIntrusionProtection},
    {1912, "An~rufschutz", false, SubscriberRecord::kCallProtection},
    {1913, "~Babyruf", false, SubscriberRecord::kBabyCall},
    {ID_ROOM_MONITORING, "R~aumüberwachung", false, SubscriberRecord::kRoomMonitoring},
    {1915, "C~LIR", false, SubscriberRecord::kClir},
    {1916, "C~OLR", false, SubscriberRecord::kColr},
    {103, "Zweitwecker ~1", true, SubscriberRecord::kSecondRinger1},
    {104, "Zweitwecker ~2", true, SubscriberRecord::kSecondRinger2},
    {1919, "Weckruf akti~v", true, SubscriberRecord::kWakeUpCall},
};

// Returns nullptr for an id that is not in the table; the caller has to test for it.
const FeatureBox* featureBox(int id) {
    for (const FeatureBox& box : kFeatureBoxes) {
        if (box.id == id)
            return &box;
    }
    return nullptr;
}

/// Minutes in two digits, as a clock shows them.
class TwoDigitSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Pads with a leading zero, so 5 shows as "05" while value() stays 5.
    QString textFromValue(int value) const override {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

// The caller creates the box, so that the minutes can pass in a TwoDigitSpinBox and still share
// this setup.
QSpinBox* spin(QSpinBox* box, int id, int maximum) {
    RySetWindowId(box, id);
    box->setRange(0, maximum);
    return box;
}

QLineEdit* digitField(QWidget* page, int id) {
    auto* field = new QLineEdit(page);
    RySetWindowId(field, id);
    // QLineEdit applies this limit to setText as well as to typing, so a longer text set by the
    // page would be cut at 24 characters.
    field->setMaxLength(kForwardLimit);
    return field;
}

// Any id other than the immediate and delayed ones counts as the busy field, so pass only the ids
// of the three forwarding fields.
ForwardField forwardFieldOf(int id) {
    if (id == ID_FORWARD_IMMEDIATE)
        return ForwardField::Immediate;
    return id == ID_FORWARD_DELAYED ? ForwardField::Delayed : ForwardField::Busy;
}

} // namespace

// Either job may be empty; saveCharges and printCharges test for that before calling. The signals
// are connected only after all controls exist, because the handlers use controls other than the
// sender.
SubscriberDataPage::SubscriberDataPage(AppContext& context, SaveTextJob saveText,
                                       PrintTextJob printText)
    : SubscriberListPage(context, DLG_SUBSCRIBERS, PageImage::Subscribers, false)
    , saveText_(std::move(saveText))
    , printText_(std::move(printText)) {
    makeListColumn("~Teilnehmer", "Er~weitert", "mehrere Teilnehmer");

    auto* info = new QGridLayout;
    port_ = new QLabel(this);
    RySetWindowId(port_, ID_PORT_TEXT);
    charge_ = new QLabel(this);
    RySetWindowId(charge_, ID_CHARGE_TEXT);
    info->addWidget(new QLabel(QStringLiteral("Anschluß:"), this), 0, 0);
    info->addWidget(port_, 0, 1);
    info->addWidget(new QLabel(QStringLiteral("Gebühren:"), this), 1, 0);
    info->addWidget(charge_, 1, 1);
    info->setColumnStretch(1, 1);
    settings()->addLayout(info);

    auto* features = new QGroupBox(QStringLiteral("Leistungsmerkmale"), this);
    auto* featureGrid = new QGridLayout(features);
    int place = 0;
    for (const FeatureBox& entry : kFeatureBoxes) {
        auto* box = new QCheckBox(PageText(entry.text), features);
        RySetWindowId(box, entry.id);
        // Fills columns of five from top to bottom: place 7, "Zweitwecker ~1", lands in row 2 of
        // column 1, counted from zero.
        featureGrid->addWidget(box, place % 5, place / 5);
        ++place;
        const int id = entry.id;
        // clicked does not fire for setChecked, so showSelection can tick boxes without writing
        // the first record's features to the rest of the selection.
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) { featureClicked(id, on); });
    }
    settings()->addWidget(features);

    auto* wake = new QHBoxLayout;
    wakeHour_ = spin(new QSpinBox(this), ID_WAKE_HOUR, kMaxHour);
    wakeMinute_ = spin(new TwoDigitSpinBox(this), ID_WAKE_MINUTE, kMaxMinute);
    auto* wakeLabel = new QLabel(PageText("Weck~zeit"), this);
    wakeLabel->setBuddy(wakeHour_);
    wake->addWidget(wakeLabel);
    wake->addWidget(wakeHour_);
    wake->addWidget(new QLabel(QStringLiteral(":"), this));
    wake->addWidget(wakeMinute_);
    wake->addStretch();
    settings()->addLayout(wake);

    auto* forwarding = new QGroupBox(QStringLiteral("Rufumleitung"), this);
    auto* forwardGrid = new QGridLayout(forwarding);
    immediate_ = digitField(forwarding, ID_FORWARD_IMMEDIATE);
    busyField_ = digitField(forwarding, ID_FORWARD_BUSY);
    delayed_ = digitField(forwarding, ID_FORWARD_DELAYED);
    ringTime_ = spin(new QSpinBox(forwarding), ID_RING_TIME, kMaxRingTime);
    auto* ringLabel = new QLabel(PageText("Ruf~zeit"), forwarding);
    ringLabel->setBuddy(ringTime_);
    forwardGrid->addWidget(new QLabel(QStringLiteral("sofort"), forwarding), 0, 0);
    forwardGrid->addWidget(immediate_, 0, 1);
    forwardGrid->addWidget(new QLabel(QStringLiteral("bei Besetzt"), forwarding), 1, 0);
    forwardGrid->addWidget(busyField_, 1, 1);
    forwardGrid->addWidget(new QLabel(QStringLiteral("nach Zeit"), forwarding), 2, 0);
    forwardGrid->addWidget(delayed_, 2, 1);
    forwardGrid->addWidget(ringLabel, 3, 0);
    forwardGrid->addWidget(ringTime_, 3, 1, Qt::AlignLeft);
    settings()->addWidget(forwarding);

    auto button = [this](int id, const char* text) {
        auto* pushButton = new QPushButton(PageText(text), this);
        RySetWindowId(pushButton, id);
        return pushButton;
    };
    toPermissions_ = button(ID_TO_PERMISSIONS, "B~erechtigung");
    toTerminal_ = button(ID_TO_TERMINAL, "E~ndgerät");
    QPushButton* print = button(ID_PRINT_CHARGES, "Gebühren ~drucken...");
    // Without a print job the button would have nothing to do, so it starts disabled.
    print->setEnabled(static_cast<bool>(printText_));
    save_ = button(ID_SAVE_CHARGES, "Gebühren ~sichern...");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {toPermissions_, toTerminal_, print, save_})
        buttons->addWidget(each);
    buttons->addStretch();
    settings()->addLayout(buttons);
    settings()->addStretch();

    connect(toPermissions_, &QPushButton::clicked, this, [this] { jump(PAGE_PERMISSIONS); });
    connect(toTerminal_, &QPushButton::clicked, this, [this] { jump(PAGE_TERMINALS); });
    connect(save_, &QPushButton::clicked, this, &SubscriberDataPage::saveCharges);
    connect(print, &QPushButton::clicked, this, &SubscriberDataPage::printCharges);
    for (QLineEdit* field : {immediate_, busyField_, delayed_}) {
        const int id = RyWindowId(field);
        // textChanged also fires for setText and clear, which is why forwardTyped has to tell
        // typing from filling. The id is captured by value because the loop variable is gone when
        // the signal arrives.
        connect(field, &QLineEdit::textChanged, this, [this, id] { forwardTyped(id); });
    }
    // valueChanged fires for setValue in code as well as for user input, hence the hold in
    // forwardTyped around its own change of the ring time.
    connect(ringTime_, &QSpinBox::valueChanged, this, [this](int value) {
        forEachRecord([value](const SubscriberRecord& record) {
            record.setRingTime(static_cast<std::uint8_t>(value));
        });
    });
    connect(wakeHour_, &QSpinBox::valueChanged, this, [this](int value) {
        forEachRecord([value](const SubscriberRecord& record) {
            record.setWakeHour(static_cast<unsigned>(value));
        });
    });
    connect(wakeMinute_, &QSpinBox::valueChanged, this, [this](int value) {
        forEachRecord([value](const SubscriberRecord& record) {
            record.setWakeMinute(static_cast<unsigned>(value));
        });
    });
    // The base could not ask this page's own busy rule while it was being made.
    updateEnabling();
}

bool SubscriberDataPage::busy() const {
    return SubscriberDataBusy(context());
}

QLineEdit* SubscriberDataPage::forwardField(int id) const {
    // The const_cast is there because the lookup is given a non-const widget. The result is
    // nullptr when the control found is not a line edit.
    return qobject_cast<QLineEdit*>(RyWindowFromId(const_cast<SubscriberDataPage*>(this), id));
}

// The size test comes before the image is wrapped, so callers get either a view of at least
// kTlnImageSize bytes or nothing, and must handle both.
std::optional<TlnImage> SubscriberDataPage::tln() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kTlnImageSize)
        return std::nullopt;
    return TlnImage(bytes);
}

// Appends the entire record image rather than the displayed fields, so a change to any
// subscriber's record changes the result, even one that is not selected.
std::vector<std::uint8_t> SubscriberDataPage::shownBytes() const {
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::span<std::uint8_t> records = image();
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
}

void SubscriberDataPage::addItems(const ConstCfgImage& cfg) {
    for (Exchange exchange : ListedExchanges(cfg))
        AddSubscriberListItems(this, cfg, exchange, true);
}

// With several subscribers selected the page shows the first one, yet a later edit applies to the
// whole selection.
void SubscriberDataPage::showSelection() {
    const std::vector<SubscriberHandle> selected = selectedSubscribers();
    const auto records = tln();
    // Without a selection or a complete image, only the two labels are cleared and the two jump
    // buttons disabled; the other controls keep their contents.
    if (selected.empty() || !records) {
        port_->clear();
        charge_->clear();
        for (QPushButton* button : {toPermissions_, toTerminal_})
            button->setEnabled(false);
        return;
    }
    const SubscriberHandle first = selected.front();
    const ConstSubscriberRecord record = records->record(first.exchange, first.index);
    port_->setText(QString::fromStdString(PortText(record)));
    charge_->setText(QString::fromStdString(record.chargeDisplayText()));

    // What may be used depends on both the number of selected subscribers and the first one's
    // record.
    const SubscriberDataEnabling enabling = SubscriberDataControls(selected.size(), record);
    for (const FeatureBox& entry : kFeatureBoxes) {
        auto* box = qobject_cast<QCheckBox*>(RyWindowFromId(this, entry.id));
        box->setChecked(entry.ringFlag ? record.hasRingFlag(entry.bit)
                                       : record.hasFeature(entry.bit));
        // Room monitoring is switched on at the telephone; the page can only switch it off.
        box->setEnabled(enabling.features && (entry.id != ID_ROOM_MONITORING || box->isChecked()));
    }
    toPermissions_->setEnabled(enabling.permission);
    toTerminal_->setEnabled(enabling.terminal);

    ringTime_->setValue(record.ringTime());
    // An unset wake-up time shows as 0:00 and stays unset until the user changes it.
    wakeHour_->setValue(record.wakeHour());
    wakeMinute_->setValue(record.wakeMinute());

    // Each setText here that alters a field emits textChanged and so reaches forwardTyped, whose
    // initialising test keeps the shown text from being treated as typed.
    const ForwardingFields forwarding = ShownForwarding(record);
    immediate_->setText(QString::fromLatin1(forwarding.immediate.c_str()));
    busyField_->setText(QString::fromLatin1(forwarding.busy.c_str()));
    delayed_->setText(QString::fromLatin1(forwarding.delayed.c_str()));
    ringTime_->setEnabled(forwarding.ringTimeEnabled);
}

// Uses forEachSelected only for its walk over the selection: the configuration it passes is
// ignored, and the change goes to the record with the same exchange and index in the subscriber
// image. Nothing happens when that image is too short.
void SubscriberDataPage::forEachRecord(const std::function<void(const SubscriberRecord&)>& change) {
    const auto records = tln();
    if (!records)
        return;
    forEachSelected([&records, &change](const CfgImage&, SubscriberHandle handle) {
        change(records->record(handle.exchange, handle.index));
    });
}

void SubscriberDataPage::featureClicked(int id, bool on) {
    const FeatureBox* entry = featureBox(id);
    if (!entry)
        return;
    forEachRecord([entry, on](const SubscriberRecord& record) {
        if (entry->ringFlag)
            record.setRingFlag(entry->bit, on);
        else
            record.setFeature(entry->bit, on);
    });
    // Repeats the rule of showSelection at once: after the box is unticked it is disabled, so it
    // cannot be ticked again here.
    if (id == ID_ROOM_MONITORING)
        RyWindowFromId(this, id)->setEnabled(on);
}

// Stores a typed forwarding number in the selected records, then brings the other forwarding
// controls into line with the result. The early return matters because the page's own setText
// calls arrive here too.
void SubscriberDataPage::forwardTyped(int id) {
    if (initialising())
        return;
    // Starts as all zeros, so no stray bytes follow a number shorter than the slot when SlotText
    // reads it.
    std::array<std::uint8_t, SubscriberRecord::kForwardSize> digits{};
    FilterDigits(this, id, digits, false);
    const std::string text = SlotText(digits);
    // Overwritten for each selected record, so with several selected the controls below follow the
    // last one. It stays empty when no record was changed, and the controls are then left alone.
    std::optional<ForwardingEdit> edit;
    forEachRecord([&edit, &text, id](const SubscriberRecord& record) {
        edit = EditForwarding(record, forwardFieldOf(id), text);
    });
    if (!edit)
        return;
    // What the page sets in its other controls now follows from the change just stored; it is
    // not a change of the user, and writing it back would undo the typed number.
    const bool held = RyDlgInitialising(this);
    RyDlgHoldInit(this, true);
    // Typing an immediate number clears the delayed field; typing a busy or delayed number clears
    // the immediate field. This happens only when the edit asks for it.
    if (edit->clearOther)
        (id == ID_FORWARD_IMMEDIATE ? delayed_ : immediate_)->clear();
    if (edit->ringTime)
        ringTime_->setValue(*edit->ringTime);
    // Puts back the earlier state instead of simply ending the hold, so a hold that was already in
    // force stays in force.
    RyDlgHoldInit(this, held);
    if (edit->ringTimeEnabled)
        ringTime_->setEnabled(*edit->ringTimeEnabled);
}

// Takes the handle before turning the page, while this page's selection is at hand. The index must
// lead to a SubscriberListPage, as the subscriber is selected through that class.
void SubscriberDataPage::jump(std::size_t pageIndex) {
    const std::optional<SubscriberHandle> handle = FirstSelectedHandle(this);
    if (!handle)
        return;
    // Set before the turn so that it is already in place when the new page appears, and withdrawn
    // below if the turn yields no subscriber list page.
    context().returnPage = PAGE_SUBSCRIBERS;
    auto* page = qobject_cast<SubscriberListPage*>(TurnToPageIndex(context(), pageIndex));
    if (!page) {
        context().returnPage.reset();
        return;
    }
    // Refreshing comes first, so that the subscriber is selected in the list as it now stands.
    page->refresh();
    page->selectSubscriber(*handle);
}

void SubscriberDataPage::saveCharges() {
    // A reference into the context rather than a local copy, so the name belongs to the context
    // and not to this page.
    std::string& name = context().callFileName(CallFileName::SubscriberChargeText);
    // The busy test stands first, so no file dialog opens while the page is busy. Any result other
    // than 0 from the dialog ends the save without building the list.
    if (busy() || SelectFile(RyRef(this), name, "*.txt", FileDialogKind::Save) != 0)
        return;
    // The list is made once the name is chosen: a transfer cannot have begun in between, as the
    // file dialog is modal, and the page is checked again all the same.
    const auto cfg = configuration();
    const auto records = tln();
    if (busy() || !cfg || !records || !saveText_)
        return;
    saveText_(name, RyRef(this), ChargeListText(*cfg, *records));
}

// No dialog comes between the checks and the job here, so a single round of checks is enough,
// unlike in saveCharges.
void SubscriberDataPage::printCharges() {
    const auto cfg = configuration();
    const auto records = tln();
    if (busy() || !cfg || !records || !printText_)
        return;
    printText_(this, ChargeListText(*cfg, *records));
}

void RegisterSubscriberDataPage(AppContext& context, SaveTextJob saveText, PrintTextJob printText) {
    RyResourceModule::program().addDialog(
        DLG_SUBSCRIBERS, [&context, saveText, printText](void*) -> QWidget* {
            // The jobs are copied for each page, which leaves the factory's own copies intact for
            // the next time the dialog is created. The context is held by reference and must
            // outlive the registration.
            return new SubscriberDataPage(context, saveText, printText);
        });
}

} // namespace orvel
