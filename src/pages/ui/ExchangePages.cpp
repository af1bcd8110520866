/*
 * Builds three configuration pages: the operating mode with the exchange types, a single port, and
 * the exchange line with its area codes. They share cfg(), which opens the image for each access,
 * and radioGroup(), which ties a button's place in its group to a control id and an index. A
 * refresh fills the controls from the image and then lets updateControls() derive their enabling
 * from the selected buttons. A user's change is written back at once, and on the mode and port
 * pages a click on a radio button also asks for the page set to be rebuilt. Handlers of text
 * changes must check initialising(), since setting a text during a fill triggers them too.
 */
#include "pages/ui/ExchangePages.h"

#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/ExchangePageRules.h"
#include "pages/NumberRules.h"
#include "pages/PageTable.h"
#include "pages/ui/PageControls.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvel {
namespace {

// Each count must equal the number of texts given to radioGroup() for that group, because the
// selection is set and read over that many consecutive control ids.
constexpr int kModeButtons = 3;
constexpr int kSubExchangeButtons = 2;
constexpr int kTypeButtons = 3;
constexpr int kLineTypeButtons = 2;
// These limit what can be typed. The sizes of the slots in the image are separate constants, so
// raising a limit here does not make room there.
constexpr int kMainNumberLimit = 8;
constexpr int kMsnLimit = 8;
constexpr int kOwnNumberLimit = 10;
constexpr int kCountryCodeLimit = 2;
constexpr int kAreaCodeLimit = 5;

// Hands back the same pointer with its own type, so a control can get its id inside the expression
// that creates it.
template <typename T>
T* withId(T* widget, int id) {
    RySetWindowId(widget, id);
    return widget;
}

/// A label whose mnemonic gives the focus to buddy.
QLabel* labelFor(const char* text, QWidget* buddy, QWidget* parent, int id = 0) {
    auto* label = new QLabel(PageText(text), parent);
    label->setBuddy(buddy);
    // Only labels that are later disabled or hidden with their field need an id; 0 stands for
    // none.
    if (id != 0)
        RySetWindowId(label, id);
    return label;
}

QLineEdit* digitEntry(int id, int limit, QWidget* parent) {
    auto* entry = withId(new QLineEdit(parent), id);
    entry->setMaxLength(limit);
    return entry;
}

// Null when the id is absent or belongs to some other kind of control.
QLineEdit* entry(QWidget* page, int id) {
    return qobject_cast<QLineEdit*>(RyWindowFromId(page, id));
}

// Ids without a control are skipped, so a wrong id has no visible effect here.
void setEnabledIds(QWidget* page, std::initializer_list<int> ids, bool enabled) {
    for (const int id : ids) {
        if (QWidget* widget = RyWindowFromId(page, id))
            widget->setEnabled(enabled);
    }
}

// The length is passed along because a string view need not end in a zero byte.
QString slotText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// An absent or too short image gives nothing. The result is fetched for each use and not stored,
// since the data set's content can be replaced between two events.
std::optional<CfgImage> ExchangeConfigPage::cfg() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kCfgImageSize)
        return std::nullopt;
    return CfgImage(bytes);
}

// The order of the texts is part of the meaning: the text at place n gets control id firstId + n
// and group index n. For the port use, the fourth text becomes ID_PORT_USE + 3 with index 3.
// Inserting a text shifts all those after it, and the rules that interpret the index must follow.
QButtonGroup* ExchangeConfigPage::radioGroup(QLayout* layout, int firstId,
                                             std::initializer_list<const char*> texts) {
    auto* group = new QButtonGroup(this);
    int place = 0;
    for (const char* text : texts) {
        auto* button = withId(new QRadioButton(PageText(text), this), firstId + place);
        // The place is advanced only here, after the control id was formed from it, so id and
        // group index stay in step.
        group->addButton(button, place++);
        layout->addWidget(button);
    }
    return group;
}

// Operating mode ------------------------------------------------------------------------------

OperatingModePage::OperatingModePage(AppContext& context)
    : ExchangeConfigPage(context, DLG_OPERATING_MODE, PageImage::Configuration, true) {
    auto* layout = new QGridLayout(this);

    auto* modes = new QVBoxLayout;
    QButtonGroup* mode = radioGroup(
        modes, ID_MODE_SINGLE,
        {"VIZIVUV als ~Einzelanlage", "VIZIVUV als vernet~zte Anlage", "VIZIVUV als Un~teranlage"});
    auto* sub = new QVBoxLayout;
    sub->setContentsMargins(24, 0, 0, 0);
    QButtonGroup* near = radioGroup(sub, ID_SUB_NEAR, {"Unteranlage ~nah", "Unteranlage ~fern"});
    mainNumber_ = digitEntry(ID_MAIN_NUMBER, kMainNumberLimit, this);
    sub->addWidget(labelFor("Hauptanlagen~rufnummer", mainNumber_, this, ID_MAIN_NUMBER_LABEL));
    sub->addWidget(mainNumber_);
    modes->addLayout(sub);
    modes->addStretch();
    layout->addLayout(modes, 0, 0);

    auto* typesA = new QVBoxLayout;
    typesA->addWidget(new QLabel(QStringLiteral("Anlage A:"), this));
    QButtonGroup* typeA =
        radioGroup(typesA, ID_TYPE_A, {"VIZIVUV 180", "VIZIVUV 181", "VIZIVUV 182"});
    typesA->addStretch();
    layout->addLayout(typesA, 0, 1);

    auto* typesB = new QVBoxLayout;
    typesB->addWidget(withId(new QLabel(QStringLiteral("Anlage B:"), this), ID_TYPE_B_LABEL));
    QButtonGroup* typeB =
        radioGroup(typesB, ID_TYPE_B, {"VIZIVUV 180", "VIZIVUV 181", "VIZIVUV 182"});
    typesB->addStretch();
    layout->addLayout(typesB, 0, 2);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(1, 1);

    // One slot serves all four groups, as the buttons are stored together and the mode and type of
    // A also decide what the others offer.
    for (QButtonGroup* group : {mode, near, typeA, typeB})
        connect(group, &QButtonGroup::idClicked, this, &OperatingModePage::clicked);
    // Typing writes only the number, without the rebuild that a button click asks for. The number
    // belongs to exchange A's number plan, whichever types are selected.
    connect(mainNumber_, &QLineEdit::textChanged, this, [this] {
        if (initialising())
            return;
        if (const auto image = cfg()) {
            FilterDigits(
                this, ID_MAIN_NUMBER,
                image->numberPlan(Exchange::A)
                    .bytes()
                    .subspan(NumberPlan::kMainExchangeNumber, NumberPlan::kMainExchangeNumberSize),
                false);
        }
    });
}

// Without an image the result is empty, which matches an equally empty snapshot, so nothing is
// refilled for it.
std::vector<std::uint8_t> OperatingModePage::shownBytes() const {
    const auto image = cfg();
    return image ? OperatingModeShownBytes(*image) : std::vector<std::uint8_t>{};
}

void OperatingModePage::fill() {
    const auto image = cfg();
    if (!image)
        return;
    const ModeButtons buttons = ModeButtonsFromImage(*image);
    CheckRadioIndex(this, ID_MODE_SINGLE, kModeButtons, buttons.mode);
    CheckRadioIndex(this, ID_SUB_NEAR, kSubExchangeButtons, buttons.subExchange);
    CheckRadioIndex(this, ID_TYPE_A, kTypeButtons, buttons.typeA);
    CheckRadioIndex(this, ID_TYPE_B, kTypeButtons, buttons.typeB);
    // Setting the text runs the textChanged handler above; it returns early because the page
    // counts as initialising during a fill.
    mainNumber_->setText(slotText(image->numberPlan(Exchange::A).mainExchangeNumber()));
}

// Works from the selected buttons and not from the image, so clicked() can call it before anything
// is stored. Only the mode and the type of exchange A are consulted.
void OperatingModePage::updateControls() {
    const ModeEnabling enabling =
        OperatingModeEnabling(RadioGroupIndex(this, ID_MODE_SINGLE, kModeButtons),
                              RadioGroupIndex(this, ID_TYPE_A, kTypeButtons));
    // Only the first type of exchange A can be disabled; the other two stay available in every
    // mode.
    setEnabledIds(this, {ID_TYPE_A}, enabling.typeA180);
    setEnabledIds(this, {ID_TYPE_B_LABEL, ID_TYPE_B, ID_TYPE_B + 1, ID_TYPE_B + 2},
                  enabling.exchangeB);
    setEnabledIds(this, {ID_SUB_NEAR, ID_SUB_NEAR + 1, ID_MAIN_NUMBER_LABEL, ID_MAIN_NUMBER},
                  enabling.subExchange);
    setEnabledIds(this, {ID_MODE_SINGLE + 1}, enabling.networked);
}

// Adjusts the enabling, stores all four groups together, shows the result and asks for a new page
// set. The enabling is refreshed even when nothing may be stored.
void OperatingModePage::clicked() {
    updateControls();
    const auto image = cfg();
    if (initialising() || !image)
        return;
    ModeButtons buttons;
    buttons.mode = RadioGroupIndex(this, ID_MODE_SINGLE, kModeButtons);
    buttons.subExchange = RadioGroupIndex(this, ID_SUB_NEAR, kSubExchangeButtons);
    buttons.typeA = RadioGroupIndex(this, ID_TYPE_A, kTypeButtons);
    buttons.typeB = RadioGroupIndex(this, ID_TYPE_B, kTypeButtons);
    const ModeButtons stored = StoreModeButtons(*image, buttons);
    // StoreModeButtons returns the selection it has settled on, which may differ from the one
    // passed in. The near or far choice is set again from it, so the buttons agree with the image.
    CheckRadioIndex(this, ID_SUB_NEAR, kSubExchangeButtons, stored.subExchange);
    updateControls();
    // The rebuild is only queued here, so the page still exists until this slot has returned.
    layoutChanged();
}

// Ports ---------------------------------------------------------------------------------------

PortPage::PortPage(AppContext& context, std::size_t pageIndex)
    : ExchangeConfigPage(context, DLG_PORT, PageImage::Configuration, true)
    , pageIndex_(pageIndex) {
    auto* layout = new QGridLayout(this);

    auto* useBox = new QGroupBox(QStringLiteral("Betriebsart"), this);
    auto* useLayout = new QVBoxLayout(useBox);
    QButtonGroup* use = radioGroup(useLayout, ID_PORT_USE,
                                   {"als ~interner Anschluß", "als ~externer Anschluß",
                                    "als ~vernetzter Anschluß", "nicht ~konfiguriert"});
    layout->addWidget(useBox, 0, 0);

    auto* lineBox = new QGroupBox(QStringLiteral("Anschlußart"), this);
    auto* lineLayout = new QVBoxLayout(lineBox);
    QButtonGroup* line =
        radioGroup(lineLayout, ID_LINE_TYPE, {"~Anlagenanschluß", "~Mehrgeräteanschluß"});
    layout->addWidget(lineBox, 1, 0);

    auto* msnBox = withId(new QGroupBox(PageText("Mehr~fachrufnummern"), this), ID_MSN_GROUP);
    auto* msnLayout = new QGridLayout(msnBox);
    for (int i = 0; i < static_cast<int>(kMsnCount); ++i) {
        QLineEdit* entry = digitEntry(ID_MSN + i, kMsnLimit, msnBox);
        auto* label = withId(new QLabel(QStringLiteral("MSN %1").arg(i), msnBox), ID_MSN_LABEL + i);
        label->setBuddy(entry);
        watchDuplicate(entry, ID_MSN + i);
        // Five numbers per column, each taking a label and an entry column: MSN 7 lands in row 2,
        // with its label in column 2 and its entry in column 3.
        msnLayout->addWidget(label, i % 5, (i / 5) * 2);
        msnLayout->addWidget(entry, i % 5, (i / 5) * 2 + 1);
        connect(entry, &QLineEdit::textChanged, this, [this, i] {
            if (const auto record = port(); record && !initialising()) {
                // Slots follow each other without gaps: MSN 3 starts three slot sizes after kMsn.
                // Only this slot is handed on, so its neighbours are not touched.
                const std::size_t slot = static_cast<std::size_t>(i);
                FilterDigits(this, ID_MSN + i,
                             record->bytes().subspan(PortRecord::kMsn + PortRecord::kMsnSize * slot,
                                                     PortRecord::kMsnSize),
                             false);
            }
        });
    }
    msnGroup_ = msnBox;
    layout->addWidget(msnBox, 0, 1, 3, 1);

    ownNumber_ = digitEntry(ID_OWN_NUMBER, kOwnNumberLimit, this);
    ownNumberLabel_ =
        labelFor("Eigene Ru~fnummer ohne Vorwahl", ownNumber_, this, ID_OWN_NUMBER_LABEL);
    layout->addWidget(ownNumberLabel_, 2, 0);
    layout->addWidget(ownNumber_, 3, 0);
    watchDuplicate(ownNumber_, ID_OWN_NUMBER);
    connect(ownNumber_, &QLineEdit::textChanged, this, [this] {
        if (const auto record = port(); record && !initialising()) {
            FilterDigits(
                this, ID_OWN_NUMBER,
                record->bytes().subspan(PortRecord::kOwnNumber, PortRecord::kOwnNumberSize), false);
        }
    });
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(2, 1);

    // The order matters: updateControls() asks the image which uses are possible, so the click has
    // to be stored first. Both groups share one handler because they are stored in the same flags.
    for (QButtonGroup* group : {use, line}) {
        connect(group, &QButtonGroup::idClicked, this, [this] {
            storeGroups();
            updateControls();
            if (!initialising())
                layoutChanged();
        });
    }
}

// The page index alone selects the record; it is translated into an exchange and a port number
// there.
std::optional<PortRecord> PortPage::port() const {
    const auto image = cfg();
    if (!image)
        return std::nullopt;
    return image->port(PortPageExchange(pageIndex_), PortPageNumber(pageIndex_));
}

std::vector<std::uint8_t> PortPage::shownBytes() const {
    const auto image = cfg();
    return image ? PortShownBytes(*image, pageIndex_) : std::vector<std::uint8_t>{};
}

// Selects the buttons first, then sets the texts. The setText calls trigger the writing handlers,
// which the initialising state holds back.
void PortPage::fill() {
    const auto record = port();
    if (!record)
        return;
    const PortButtons buttons = PortButtonsFromFlags(record->flags());
    CheckRadioIndex(this, ID_PORT_USE, kPortUseButtons, buttons.use);
    CheckRadioIndex(this, ID_LINE_TYPE, kLineTypeButtons, buttons.lineType);
    for (std::size_t i = 0; i < kMsnCount; ++i) {
        if (auto* entry =
                qobject_cast<QLineEdit*>(RyWindowFromId(this, ID_MSN + static_cast<int>(i))))
            entry->setText(slotText(record->msn(i)));
    }
    ownNumber_->setText(slotText(record->ownNumber()));
}

// Works in three steps that build on each other: enable the uses this port can have, let
// FixRadioGroup adjust the selection to them, then set up the fields from the selection that
// results. Reading the selection earlier could show the fields of a use that is no longer
// selected.
void PortPage::updateControls() {
    const auto image = cfg();
    if (!image)
        return;
    const std::array<bool, kPortUseButtons> useEnabled = PortUseEnabling(pageIndex_, *image);
    for (int i = 0; i < kPortUseButtons; ++i)
        setEnabledIds(this, {ID_PORT_USE + i}, useEnabled[static_cast<std::size_t>(i)]);
    // The image keeps a use the page cannot offer until the user clicks.
    FixRadioGroup(this, ID_PORT_USE, kPortUseButtons);
    const PortFieldsEnabling fields =
        PortFieldsEnablingFor(RadioGroupIndex(this, ID_PORT_USE, kPortUseButtons),
                              RadioGroupIndex(this, ID_LINE_TYPE, kLineTypeButtons));
    // The line type stays visible when it does not apply and is only disabled, while the number
    // fields are hidden altogether.
    setEnabledIds(this, {ID_LINE_TYPE, ID_LINE_TYPE + 1}, fields.lineType);
    msnGroup_->setVisible(fields.msnShown);
    ownNumberLabel_->setVisible(fields.ownNumberShown);
    ownNumber_->setVisible(fields.ownNumberShown);
}

// Compares the text now in the field with the numbers of this port's record. Without a record or a
// field there is nothing to compare, and the answer is no.
bool PortPage::duplicateNumber(int controlId) {
    const auto record = port();
    const QLineEdit* field = entry(this, controlId);
    if (!record || !field)
        return false;
    // Tells DuplicateMsn which MSN the text came from, as typing has already written it to the
    // record: control ID_MSN + 4 gives slot 4. The own number is not an MSN and passes no slot.
    std::optional<std::size_t> ownSlot;
    if (controlId >= ID_MSN && controlId < ID_MSN + static_cast<int>(kMsnCount))
        ownSlot = static_cast<std::size_t>(controlId - ID_MSN);
    return DuplicateMsn(*record, ownSlot, field->text().toStdString());
}

// Checks a number when its field is left, not while it is typed, since a half-typed number may
// equal another for a moment. All watched fields share pendingField_, so after a hint the next
// leave of any of them only clears the mark. For example, leaving MSN 3 with a duplicate brings
// the hint, the next leave passes unchecked and the one after that is checked again.
void PortPage::watchDuplicate(QLineEdit* field, int controlId) {
    OnFieldLeft(field, [this, field, controlId] {
        if (pendingField_ != 0) {
            pendingField_ = 0;
            return;
        }
        if (initialising() || !duplicateNumber(controlId))
            return;
        PostPageError(
            context(), field, pageIndex_, true, [] { return true; },
            [this, controlId] {
                // Set when the error is actually shown and not when it is posted, so an error that
                // never gets shown does not cost the next check.
                pendingField_ = controlId;
                RyShowHint(this, controlId, 0,
                           QString::fromUtf8(NumberFaultHint(NumberFault::Duplicate)));
            });
    });
}

// The new flags are derived from the old ones together with both selections, so the current flags
// must be read from the record right before they are set.
void PortPage::storeGroups() {
    const auto record = port();
    if (!record)
        return;
    PortButtons buttons;
    buttons.use = RadioGroupIndex(this, ID_PORT_USE, kPortUseButtons);
    buttons.lineType = RadioGroupIndex(this, ID_LINE_TYPE, kLineTypeButtons);
    record->setFlags(StorePortButtons(record->flags(), buttons));
}

// Exchange line -------------------------------------------------------------------------------

ExchangeLinePage::ExchangeLinePage(AppContext& context)
    : ExchangeConfigPage(context, DLG_EXTERNAL_LINE, PageImage::Configuration, false) {
    auto* layout = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral("Amtsspezifikation"), this);
    auto* boxLayout = new QVBoxLayout(box);
    auto* codes = new QGroupBox(QStringLiteral("Vorwahlrufnummern"), box);
    auto* codeLayout = new QGridLayout(codes);
    QLineEdit* country = digitEntry(ID_COUNTRY_CODE, kCountryCodeLimit, codes);
    QLineEdit* area = digitEntry(ID_AREA_CODE, kAreaCodeLimit, codes);
    codeLayout->addWidget(labelFor("~Landeskennziffer", country, codes), 0, 0);
    codeLayout->addWidget(country, 0, 1);
    codeLayout->addWidget(labelFor("~Ortskennziffer", area, codes), 1, 0);
    codeLayout->addWidget(area, 1, 1);
    boxLayout->addWidget(codes);

    // Ties each check box to its label and to the field it stores. A further box also needs a line
    // in fill(), and its bytes must be among those that ExchangeLineShownBytes returns.
    struct Box {
        int id;
        const char* text;
        ExchangeLineBox field;
    };
    constexpr Box kBoxes[] = {
        {ID_AUTO_LINE_SEIZURE, "~Automatische Amtsholung", ExchangeLineBox::AutoLineSeizure},
        {ID_CALL_TRANSFER, "~Rufweitergabe", ExchangeLineBox::CallTransfer},
        {ID_PRIVATE_CALLS, "~Privatgespräch", ExchangeLineBox::PrivateCalls},
    };
    for (const Box& check : kBoxes) {
        auto* button = withId(new QCheckBox(PageText(check.text), box), check.id);
        boxLayout->addWidget(button);
        // The field is copied into the handler because the table is local to the constructor and
        // gone by the time of a click. clicked is not emitted by setChecked, so a fill does not
        // come through here.
        connect(button, &QCheckBox::clicked, this, [this, field = check.field](bool checked) {
            if (const auto image = cfg(); image && !initialising())
                StoreExchangeLineCheck(*image, field, checked);
        });
    }
    layout->addWidget(box);
    layout->addStretch();

    // Shared by both code entries. It captures only the page, so the handlers below can keep their
    // own copies after the constructor has ended.
    const auto filterInto = [this](int id, std::size_t offset, std::size_t size) {
        if (const auto image = cfg(); image && !initialising())
            FilterDigits(this, id, image->signalling().bytes().subspan(offset, size), false);
    };
    connect(country, &QLineEdit::textChanged, this, [filterInto] {
        filterInto(ID_COUNTRY_CODE, SignallingBlock::kCountryCode,
                   SignallingBlock::kCountryCodeSize);
    });
    connect(area, &QLineEdit::textChanged, this, [filterInto] {
        filterInto(ID_AREA_CODE, SignallingBlock::kAreaCode, SignallingBlock::kAreaCodeSize);
    });
}

std::vector<std::uint8_t> ExchangeLinePage::shownBytes() const {
    const auto image = cfg();
    return image ? ExchangeLineShownBytes(*image) : std::vector<std::uint8_t>{};
}

// Finds the controls by id and uses them without a test, so the ids here must match those given in
// the constructor.
void ExchangeLinePage::fill() {
    const auto image = cfg();
    if (!image)
        return;
    const ConstSignallingBlock signalling = image->signalling();
    // Setting either code fires textChanged, and the check in filterInto keeps it from being
    // written back.
    qobject_cast<QLineEdit*>(RyWindowFromId(this, ID_COUNTRY_CODE))
        ->setText(slotText(signalling.countryCode()));
    qobject_cast<QLineEdit*>(RyWindowFromId(this, ID_AREA_CODE))
        ->setText(slotText(signalling.areaCode()));
    const ExchangeLineChecks checks = ExchangeLineChecksFromImage(*image);
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_AUTO_LINE_SEIZURE))
        ->setChecked(checks.autoLineSeizure);
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_CALL_TRANSFER))
        ->setChecked(checks.callTransfer);
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_PRIVATE_CALLS))
        ->setChecked(checks.privateCalls);
}

// The factories hold a reference to the context, which must therefore outlive their registration.
// Each call makes a new page without a parent.
void RegisterExchangePages(AppContext& context) {
    RyResourceModule& resources = RyResourceModule::program();
    resources.addDialog(DLG_OPERATING_MODE,
                        [&context](void*) -> QWidget* { return new OperatingModePage(context); });
    resources.addDialog(DLG_PORT, [&context](void* createParams) -> QWidget* {
        // Only the port page depends on creation parameters, as one dialog serves all ports. They
        // must point to a MainPageData; null gives the page of PAGE_PORT_A1.
        const auto* data = static_cast<const MainPageData*>(createParams);
        return new PortPage(context, data ? data->index : PAGE_PORT_A1);
    });
    resources.addDialog(DLG_EXTERNAL_LINE,
                        [&context](void*) -> QWidget* { return new ExchangeLinePage(context); });
}

} // namespace orvel
