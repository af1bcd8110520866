/*
 * Implements four configuration pages: three that edit settings per subscriber on top of
 * SubscriberListPage, and one with global settings built directly on ConfigPage. On the list pages
 * a click goes through forEachSelected, which applies the new value to the selected subscribers
 * and renews their flags; showSelection goes the other way and sets the controls from the image
 * when exactly one subscriber is selected. Button and box positions are cast directly to enum
 * values, so the order of the texts in the constructors is part of the data format.
 * RegisterSubscriberPages makes the pages available under their dialog ids.
 */
#include "pages/ui/SubscriberPages.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace orvel {
namespace {

// These counts have to match the number of texts given to radioGroup. kTerminalTypes also locates
// the four-wire button, which is the last one: ID_TERMINAL_TYPE + 5.
constexpr int kTerminalTypes = 6;
constexpr int kExternalClasses = 6;
constexpr int kMusicButtons = 3;
constexpr int kAutoDialLimit = 24;
constexpr int kRoomCodeLimit = 6;
constexpr int kSignalTextLimit = 32;

// Gives each button two numbers: the window id firstId + place, by which it can be looked up, and
// the group id place, which idClicked reports. The third text thus gets firstId + 2 and reports 2.
// The handlers cast that number to an enum, so texts must not be reordered on their own.
QButtonGroup* radioGroup(QWidget* page, QLayout* layout, int firstId,
                         std::initializer_list<const char*> texts) {
    auto* group = new QButtonGroup(page);
    int place = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(PageText(text), page);
        RySetWindowId(button, firstId + place);
        group->addButton(button, place++);
        layout->addWidget(button);
    }
    return group;
}

QCheckBox* checkBox(QWidget* page, QLayout* layout, int id, const char* text) {
    auto* box = new QCheckBox(PageText(text), page);
    RySetWindowId(box, id);
    layout->addWidget(box);
    return box;
}

// Returns the box for the page's layout and, through inner, the layout for its contents. Controls
// created with the page as parent move into the box once they are added to inner.
QGroupBox* groupBox(QWidget* page, const char* title, QVBoxLayout*& inner) {
    auto* box = new QGroupBox(PageText(title), page);
    inner = new QVBoxLayout(box);
    return box;
}

} // namespace

// Terminal page ----------------------------------------------------------------------------------

TerminalPage::TerminalPage(AppContext& context)
    : SubscriberListPage(context, DLG_TERMINALS, PageImage::Configuration, false) {
    makeListColumn("~Port", "Er~weitert", "mehrere Ports einstellen");
    QVBoxLayout* types = nullptr;
    settings()->addWidget(groupBox(this, "Gerätetyp", types));
    QButtonGroup* group = radioGroup(
        this, types, ID_TERMINAL_TYPE,
        {"~Telefon", "~Anrufbeantworter", "~Fax", "~Modem", "M~ultifunktional", "4-~Draht - TFE"});
    // idClicked is not emitted when code checks a button, so showing a subscriber's type does not
    // write it back to the image.
    connect(group, &QButtonGroup::idClicked, this, &TerminalPage::typeClicked);
    addBackButton();
}

// The list key comes first and the terminal types after it, so the result reflects both the listed
// subscribers and the values shown for them. It is empty while there is no complete configuration.
std::vector<std::uint8_t> TerminalPage::shownBytes() const {
    const auto cfg = configuration();
    if (!cfg)
        return {};
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::vector<std::uint8_t> types = TerminalShownBytes(*cfg);
    bytes.insert(bytes.end(), types.begin(), types.end());
    return bytes;
}

// The handle takes item.index, the slot within the exchange, and not the row. Later reads and
// writes of the image use that slot, so the two must not be confused.
void TerminalPage::addItems(const ConstCfgImage& cfg) {
    for (Exchange exchange : ListedExchanges(cfg)) {
        for (const SubscriberItem& item : TerminalItems(cfg, exchange).items)
            addItem({exchange, item.index}, item.text);
    }
}

std::string TerminalPage::flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const {
    return std::string(1, TerminalFlag(cfg, handle));
}

// The four-wire button is updated before the early return, because its state depends on the
// selection as a whole, including an empty or a multiple one. The radio buttons are set only for a
// single subscriber; with none or several selected they keep their last state.
void TerminalPage::showSelection() {
    const std::vector<SubscriberHandle> selected = selectedSubscribers();
    if (QWidget* fourWire = RyWindowFromId(this, ID_TERMINAL_TYPE + kTerminalTypes - 1))
        fourWire->setEnabled(FourWireAllowed(selected));
    const auto cfg = configuration();
    if (!cfg || selected.size() != 1)
        return;
    const SubscriberHandle handle = selected.front();
    CheckRadioIndex(this, ID_TERMINAL_TYPE, kTerminalTypes,
                    static_cast<int>(cfg->permissions(handle.exchange).terminalType(handle.index)));
    // With one subscriber selected, the first selected row is that subscriber's row.
    rewriteFlags(NextSelected(this, -1));
}

// The index is the button's place in the group and at the same time the TerminalType value. With
// several subscribers selected, all of them get the same type.
void TerminalPage::typeClicked(int index) {
    forEachSelected([index](const CfgImage& cfg, SubscriberHandle handle) {
        cfg.permissions(handle.exchange)
            .setTerminalType(handle.index, static_cast<TerminalType>(index));
    });
}

// Permission page --------------------------------------------------------------------------------

PermissionPage::PermissionPage(AppContext& context)
    : SubscriberListPage(context, DLG_PERMISSIONS, PageImage::Configuration, false) {
    makeListColumn("~Teilnehmer", "Er~weitert", "mehrer Teilnehmer einstellen");
    QVBoxLayout* classes = nullptr;
    settings()->addWidget(groupBox(this, "Externberechtigung", classes));
    QButtonGroup* group =
        radioGroup(this, classes, ID_EXTERNAL_CLASS,
                   {"~Keine", "~Halbamtsberechtigt", "~Ortsberechtigt", "~Nahberechtigt",
                    "~Inlandsberechtigt", "~Vollamtsberechtigt"});
    connect(group, &QButtonGroup::idClicked, this, &PermissionPage::classClicked);
    QVBoxLayout* masks = nullptr;
    settings()->addWidget(groupBox(this, "Berechtigung für:", masks));
    // Ties each box id to its mask. A new box needs an entry here and a matching SetCheckFromMask
    // call in showSelection, or it would not follow the selection.
    const struct {
        int id;
        const char* text;
        PermissionMask mask;
    } boxes[] = {{ID_MAY_INTRUDE, "~Aufschalten", PermissionMask::Intrusion},
                 {ID_INTRUSION_PROTECT, "A~ufschaltschutz", PermissionMask::IntrusionProtect},
                 {ID_MASTER, "~Master", PermissionMask::Master}};
    for (const auto& entry : boxes) {
        // Copied for the lambda to capture by value: entry refers to an array that is gone once
        // the constructor returns, while the click comes later.
        const PermissionMask mask = entry.mask;
        connect(checkBox(this, masks, entry.id, entry.text), &QCheckBox::clicked, this,
                [this, mask](bool on) { maskClicked(mask, on); });
    }
    addBackButton();
}

std::vector<std::uint8_t> PermissionPage::shownBytes() const {
    const auto cfg = configuration();
    if (!cfg)
        return {};
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::vector<std::uint8_t> own = PermissionShownBytes(*cfg);
    bytes.insert(bytes.end(), own.begin(), own.end());
    return bytes;
}

// The value returned by AddSubscriberListItems is not needed here; the distribution page uses it
// to decide which door intercom boxes are enabled.
void PermissionPage::addItems(const ConstCfgImage& cfg) {
    for (Exchange exchange : ListedExchanges(cfg))
        AddSubscriberListItems(this, cfg, exchange, false);
}

std::string PermissionPage::flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const {
    return PermissionFlags(cfg, handle);
}

// Sets the controls for a single selected subscriber and leaves them alone for none or several.
// The class and the three masks are read from the block of the subscriber's own exchange, because
// both exchanges use the same slot numbers.
void PermissionPage::showSelection() {
    const std::vector<SubscriberHandle> selected = selectedSubscribers();
    const auto cfg = configuration();
    if (!cfg || selected.size() != 1)
        return;
    const SubscriberHandle handle = selected.front();
    const ConstPermissionBlock block = cfg->permissions(handle.exchange);
    CheckRadioIndex(this, ID_EXTERNAL_CLASS, kExternalClasses,
                    static_cast<int>(block.externalClass(handle.index)));
    SetCheckFromMask(this, ID_MAY_INTRUDE, block.intrusionMask(), handle.index, 'A');
    SetCheckFromMask(this, ID_INTRUSION_PROTECT, block.intrusionProtectMask(), handle.index, 'u');
    SetCheckFromMask(this, ID_MASTER, block.masterMask(), handle.index, 'M');
    rewriteFlags(NextSelected(this, -1));
}

void PermissionPage::classClicked(int index) {
    forEachSelected([index](const CfgImage& cfg, SubscriberHandle handle) {
        cfg.permissions(handle.exchange)
            .setExternalClass(handle.index, static_cast<ExternalClass>(index));
    });
}

// Serves all three boxes. The state clicked is applied to every selected subscriber, so
// subscribers that differed before agree in this one permission afterwards.
void PermissionPage::maskClicked(PermissionMask mask, bool on) {
    forEachSelected([mask, on](const CfgImage& cfg, SubscriberHandle handle) {
        SetPermissionBit(cfg, handle, mask, on);
    });
}

// Distribution page ------------------------------------------------------------------------------

DistributionPage::DistributionPage(AppContext& context)
    : SubscriberListPage(context, DLG_DISTRIBUTION, PageImage::Configuration, false) {
    makeListColumn("Teil~nehmer", "Erwe~itert", "mehrer Teilnehmer einstellen");
    const struct {
        const char* title;
        const char* first;
        const char* second;
    } groups[] = {{"Anrufvariante (AVA)", "~AVA 1", "A~VA 2"},
                  {"Zweitwecker", "~Wecker 1", "W~ecker 2"},
                  {"Türfreisprecheinrichtung", "~TFE 1", "T~FE 2"}};
    // The id runs on across the groups, and its distance from ID_DISTRIBUTION_BOX becomes the
    // DistributionBox value. The three pairs take offsets 0 to 5, so "~TFE 1" has offset 4, the
    // one showSelection uses for it. Inserting a box in the middle would shift all later ones.
    int id = ID_DISTRIBUTION_BOX;
    auto connectBox = [this](QCheckBox* box, int boxId) {
        const auto which = static_cast<DistributionBox>(boxId - ID_DISTRIBUTION_BOX);
        connect(box, &QCheckBox::clicked, this, [this, which](bool on) { boxClicked(which, on); });
    };
    for (const auto& group : groups) {
        QVBoxLayout* inner = nullptr;
        settings()->addWidget(groupBox(this, group.title, inner));
        for (const char* text : {group.first, group.second}) {
            connectBox(checkBox(this, inner, id, text), id);
            ++id;
        }
    }
    auto* forwarding = new QVBoxLayout;
    // After the three pairs id stands at ID_DISTRIBUTION_BOX + 6, the offset of this last box.
    connectBox(checkBox(this, forwarding, id, "~Rufweiterschaltung (RWS)"), id);
    time_ = new QSpinBox(this);
    RySetWindowId(time_, ID_FORWARDING_TIME);
    // The range also protects the cast in timeChanged: values arrive there between 0 and the
    // maximum, which has to fit into a byte.
    time_->setRange(0, DistributionBlock::kMaxForwardingTime);
    auto* timeLabel = new QLabel(PageText("RWS-~Zeit (global)"), this);
    timeLabel->setBuddy(time_);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(time_);
    timeRow->addStretch();
    forwarding->addLayout(timeRow);
    settings()->addLayout(forwarding);
    settings()->addStretch();
    connect(time_, &QSpinBox::valueChanged, this, &DistributionPage::timeChanged);
}

std::vector<std::uint8_t> DistributionPage::shownBytes() const {
    const auto cfg = configuration();
    if (!cfg)
        return {};
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::vector<std::uint8_t> own = DistributionShownBytes(*cfg);
    bytes.insert(bytes.end(), own.begin(), own.end());
    return bytes;
}

// The door intercom bits of all listed exchanges are combined before the boxes are worked out, so
// an intercom found on either exchange counts. fill calls this before showSelection, which reads
// doorBoxes_.
void DistributionPage::addItems(const ConstCfgImage& cfg) {
    std::uint32_t doorIntercoms = 0;
    for (Exchange exchange : ListedExchanges(cfg))
        doorIntercoms |= AddSubscriberListItems(this, cfg, exchange, true);
    doorBoxes_ = DoorIntercomBoxes(cfg, doorIntercoms);
}

std::string DistributionPage::flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const {
    return DistributionFlags(cfg, handle);
}

// fill does not hold the initialising state around this call itself, so the blocker keeps setValue
// from reaching timeChanged and writing to the image. The time applies globally and is read from
// exchange A.
void DistributionPage::fillSettings(const ConstCfgImage& cfg) {
    const QSignalBlocker quiet(time_);
    time_->setValue(cfg.distribution(Exchange::A).forwardingTime());
}

// The two door intercom boxes, offsets 4 and 5, are enabled by what addItems found and not by the
// selection. They are therefore set before the return for an empty or multiple selection.
void DistributionPage::showSelection() {
    RyWindowFromId(this, ID_DISTRIBUTION_BOX + 4)
        ->setEnabled((doorBoxes_ & SubscriberItems::kDoorIntercom1) != 0);
    RyWindowFromId(this, ID_DISTRIBUTION_BOX + 5)
        ->setEnabled((doorBoxes_ & SubscriberItems::kDoorIntercom2) != 0);
    const std::vector<SubscriberHandle> selected = selectedSubscribers();
    const auto cfg = configuration();
    if (!cfg || selected.size() != 1)
        return;
    for (std::size_t i = 0; i < kDistributionBoxCount; ++i) {
        auto* box = qobject_cast<QCheckBox*>(
            RyWindowFromId(this, ID_DISTRIBUTION_BOX + static_cast<int>(i)));
        // setChecked emits toggled but not clicked, so boxClicked does not run while a subscriber
        // is being shown.
        box->setChecked(DistributionBit(*cfg, selected.front(), static_cast<DistributionBox>(i)));
    }
    rewriteFlags(NextSelected(this, -1));
}

void DistributionPage::boxClicked(DistributionBox box, bool on) {
    forEachSelected([box, on](const CfgImage& cfg, SubscriberHandle handle) {
        SetDistributionBit(cfg, handle, box, on);
    });
}

// The time belongs to no subscriber, so this bypasses forEachSelected and works with nothing
// selected. It has to repeat the tests for a missing image and for initialising itself.
void DistributionPage::timeChanged(int seconds) {
    const auto cfg = configuration();
    if (!cfg || initialising())
        return;
    SetForwardingTime(*cfg, static_cast<std::uint8_t>(seconds));
}

// Page "Anderes" ---------------------------------------------------------------------------------

OtherPage::OtherPage(AppContext& context)
    : ConfigPage(context, DLG_OTHER, PageImage::Configuration, false) {
    auto* layout = new QVBoxLayout(this);
    QVBoxLayout* music = nullptr;
    layout->addWidget(groupBox(this, "Wartemusik", music));
    music_ = radioGroup(this, music, ID_HOLD_MUSIC,
                        {"~Aus", "~interne Wartemusik", "~externe Wartemusik"});
    connect(music_, &QButtonGroup::idClicked, this, &OtherPage::musicClicked);

    // Builds one titled group with a single entry field and returns the field. The limit counts
    // characters typed, and the id is what digitsTyped later passes on to name the field.
    auto entryGroup = [this, layout](const char* title, const char* label, int id, int limit) {
        QVBoxLayout* inner = nullptr;
        layout->addWidget(groupBox(this, title, inner));
        auto* entry = new QLineEdit(this);
        RySetWindowId(entry, id);
        entry->setMaxLength(limit);
        // Without a label the group's title carries the mnemonic, which gives the field the focus.
        if (label) {
            auto* text = new QLabel(PageText(label), this);
            text->setBuddy(entry);
            inner->addWidget(text);
        }
        inner->addWidget(entry);
        return entry;
    };
    autoDial_ = entryGroup("Automatische Wahl", "~Rufnummer", ID_AUTO_DIAL, kAutoDialLimit);
    roomCode_ = entryGroup("Raumüberwachung", "~Codenummer", ID_ROOM_MONITOR_CODE, kRoomCodeLimit);
    signalText_ = entryGroup("Teilnehmer-zu-Teilnehmer ~Zeichengabe", nullptr, ID_USER_SIGNAL_TEXT,
                             kSignalTextLimit);
    layout->addStretch();
    // textChanged is also emitted for setText, which fill uses. That is why the handlers test
    // initialising() before they write anything.
    connect(autoDial_, &QLineEdit::textChanged, this, [this] { digitsTyped(ID_AUTO_DIAL); });
    connect(roomCode_, &QLineEdit::textChanged, this,
            [this] { digitsTyped(ID_ROOM_MONITOR_CODE); });
    AcceptCp850Only(signalText_);
    connect(signalText_, &QLineEdit::textChanged, this, &OtherPage::signalTextTyped);
}

// Works on the image the page was created for, taken from ConfigPage. One that is too short gives
// nothing, and the callers then leave the controls and the data as they are.
std::optional<CfgImage> OtherPage::cfg() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kCfgImageSize)
        return std::nullopt;
    return CfgImage(bytes);
}

std::vector<std::uint8_t> OtherPage::shownBytes() const {
    const auto image = cfg();
    return image ? OtherShownBytes(*image) : std::vector<std::uint8_t>{};
}

void OtherPage::fill() {
    const auto image = cfg();
    if (!image)
        return;
    const ConstSignallingBlock signalling = image->signalling();
    CheckRadioIndex(this, ID_HOLD_MUSIC, kMusicButtons, static_cast<int>(signalling.holdMusic()));
    // The two numbers are converted as Latin-1, whereas the signal text below comes as UTF-8,
    // which fromStdString expects. Swapping the conversions would garble umlauts in the text.
    autoDial_->setText(QString::fromLatin1(signalling.autoDialNumber().c_str()));
    roomCode_->setText(QString::fromLatin1(signalling.roomMonitorCode().c_str()));
    signalText_->setText(QString::fromStdString(signalling.userSignalTextUtf8()));
}

void OtherPage::musicClicked(int index) {
    const auto image = cfg();
    if (!image || initialising())
        return;
    image->signalling().setHoldMusic(static_cast<HoldMusic>(index));
}

// Handles both number fields. The span passed to FilterDigits covers just the bytes of the field
// concerned, by its offset and size in the signalling block. Any id other than ID_AUTO_DIAL is
// treated as the room code, so a third number field would need its own branch.
void OtherPage::digitsTyped(int id) {
    const auto image = cfg();
    if (!image || initialising())
        return;
    const auto bytes = image->signalling().bytes();
    if (id == ID_AUTO_DIAL)
        FilterDigits(
            this, id,
            bytes.subspan(SignallingBlock::kAutoDialNumber, SignallingBlock::kAutoDialNumberSize),
            false);
    else
        FilterDigits(
            this, id,
            bytes.subspan(SignallingBlock::kRoomMonitorCode, SignallingBlock::kRoomMonitorCodeSize),
            false);
}

// Unlike the number fields, the text is passed on whole, as UTF-8, each time it changes.
void OtherPage::signalTextTyped() {
    const auto image = cfg();
    if (!image || initialising())
        return;
    image->signalling().setUserSignalTextUtf8(signalText_->text().toStdString());
}

// Nothing is built here; a page is created when its factory is called. The factories hold context
// by reference, so it has to outlive them and the pages they make.
void RegisterSubscriberPages(AppContext& context) {
    auto& resources = RyResourceModule::program();
    resources.addDialog(DLG_TERMINALS,
                        [&context](void*) -> QWidget* { return new TerminalPage(context); });
    resources.addDialog(DLG_PERMISSIONS,
                        [&context](void*) -> QWidget* { return new PermissionPage(context); });
    resources.addDialog(DLG_DISTRIBUTION,
                        [&context](void*) -> QWidget* { return new DistributionPage(context); });
    resources.addDialog(DLG_OTHER,
                        [&context](void*) -> QWidget* { return new OtherPage(context); });
}

} // namespace orvel
