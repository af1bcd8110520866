/*
 * Builds the page that shows and edits the charge settings of the selected subscribers. Edits flow
 * from a control's signal to its handler, which hands forEachSelected a small function that stores
 * the new value in the configuration image. Display goes the other way: showSelection reads the
 * settings block of a single selected subscriber into the controls. The two directions find the
 * same controls by window id or member pointer, so the ids set in the constructor must match those
 * used when showing.
 */
#include "pages/ui/SubscriberChargePage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvel {
namespace {

// Must equal the number of style texts in the constructor, since showSelection addresses the
// buttons as this many consecutive ids from ID_NUMBER_STYLE.
constexpr int kStyleButtons = 3;
// The largest value that fits the single byte factorChanged casts to.
constexpr int kMaxFactor = 255;

} // namespace

SubscriberChargePage::SubscriberChargePage(AppContext& context)
    : SubscriberListPage(context, DLG_SUBSCRIBER_CHARGES, PageImage::Configuration, false) {
    makeListColumn("~Teilnehmer", "Er~weitert", "mehrere Teilnehmer einstellen");
    const struct {
        int id;
        const char* text;
        ChargeMask mask;
    } boxes[] = {{ID_PRINT_TO_PRINTER, "Ausdruck zum ~Drucker", ChargeMask::Print},
                 {ID_CHARGE_INFO, "~Gebühreninfo zum Teilnehmer", ChargeMask::ChargeInfo}};
    for (const auto& entry : boxes) {
        auto* box = new QCheckBox(PageText(entry.text), this);
        RySetWindowId(box, entry.id);
        settings()->addWidget(box);
        const ChargeMask mask = entry.mask;
        // clicked is emitted for the user's clicks but not for setChecked, so showing a subscriber
        // does not store anything through this path.
        connect(box, &QCheckBox::clicked, this, [this, mask](bool on) { maskClicked(mask, on); });
    }

    auto* styleBox = new QGroupBox(PageText("Ausdrucksart der Zielrufnummer"), this);
    auto* styles = new QVBoxLayout(styleBox);
    style_ = new QButtonGroup(this);
    int place = 0;
    // The running place serves as both id offset and group index: "Ge~kürzt" gets window id 1203
    // and group id 2, and 2 is what styleClicked receives.
    for (const char* text : {"~Aus", "~Ein", "Ge~kürzt"}) {
        auto* button = new QRadioButton(PageText(text), this);
        RySetWindowId(button, ID_NUMBER_STYLE + place);
        style_->addButton(button, place++);
        styles->addWidget(button);
    }
    settings()->addWidget(styleBox);
    connect(style_, &QButtonGroup::idClicked, this, &SubscriberChargePage::styleClicked);

    factor_ = new QSpinBox(this);
    RySetWindowId(factor_, ID_CHARGE_FACTOR);
    factor_->setRange(0, kMaxFactor);
    auto* factorLabel = new QLabel(PageText("Einstellbarer ~Faktor"), this);
    factorLabel->setBuddy(factor_);
    auto* factorRow = new QHBoxLayout;
    factorRow->addWidget(factorLabel);
    factorRow->addWidget(factor_);
    factorRow->addWidget(new QLabel(QStringLiteral("Pf."), this));
    factorRow->addStretch();
    settings()->addLayout(factorRow);
    settings()->addStretch();
    // Unlike clicked, valueChanged also fires when showSelection calls setValue; the value it
    // carries then is the one just read for the one selected subscriber.
    connect(factor_, &QSpinBox::valueChanged, this, &SubscriberChargePage::factorChanged);
}

std::vector<std::uint8_t> SubscriberChargePage::shownBytes() const {
    const auto cfg = configuration();
    if (!cfg)
        return {};
    std::vector<std::uint8_t> bytes = listKeyBytes();
    const std::vector<std::uint8_t> own = SubscriberChargeShownBytes(*cfg);
    bytes.insert(bytes.end(), own.begin(), own.end());
    return bytes;
}

void SubscriberChargePage::addItems(const ConstCfgImage& cfg) {
    for (Exchange exchange : ListedExchanges(cfg))
        AddSubscriberListItems(this, cfg, exchange, false);
}

std::string SubscriberChargePage::flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const {
    return SubscriberChargeFlags(cfg, handle);
}

void SubscriberChargePage::showSelection() {
    const std::vector<SubscriberHandle> selected = selectedSubscribers();
    const auto cfg = configuration();
    // With none or several selected there is no single state to show, so the controls keep what
    // they showed before.
    if (!cfg || selected.size() != 1)
        return;
    const SubscriberHandle handle = selected.front();
    const ConstChargeSettingsBlock block = cfg->chargeSettings(handle.exchange);
    SetCheckFromMask(this, ID_PRINT_TO_PRINTER, block.printMask(), handle.index, 'D');
    SetCheckFromMask(this, ID_CHARGE_INFO, block.chargeInfoMask(), handle.index, 'G');
    CheckRadioIndex(this, ID_NUMBER_STYLE, kStyleButtons, NumberStyleIndex(*cfg, handle));
    factor_->setValue(block.factor(handle.index));
    rewriteFlags(NextSelected(this, -1));
}

// With several subscribers selected, they are given the same new state, not each the opposite of
// its own.
void SubscriberChargePage::maskClicked(ChargeMask mask, bool on) {
    forEachSelected([mask, on](const CfgImage& cfg, SubscriberHandle handle) {
        SetChargeMaskBit(cfg, handle, mask, on);
    });
}

void SubscriberChargePage::styleClicked(int index) {
    forEachSelected([index](const CfgImage& cfg, SubscriberHandle handle) {
        SetNumberStyleIndex(cfg, handle, index);
    });
}

// The spin box range of 0 to 255 keeps the cast to a byte from losing anything.
void SubscriberChargePage::factorChanged(int value) {
    forEachSelected([value](const CfgImage& cfg, SubscriberHandle handle) {
        cfg.chargeSettings(handle.exchange)
            .setFactor(handle.index, static_cast<std::uint8_t>(value));
    });
}

// The factory keeps a reference to the context, so the context must outlive the registration.
void RegisterSubscriberChargePage(AppContext& context) {
    RyResourceModule::program().addDialog(DLG_SUBSCRIBER_CHARGES, [&context](void*) -> QWidget* {
        return new SubscriberChargePage(context);
    });
}

} // namespace orvel
