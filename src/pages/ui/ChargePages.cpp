/*
 * Builds the page for the global charge settings and ties its controls to the charge block of
 * exchange A. The constructor creates the controls and gives them window ids; fill later finds
 * them by those ids and shows the stored values. Each user change fetches the block again and
 * writes straight into the image, unless the image is too short or the page is initialising.
 * RegisterChargePages makes the page available under its dialog id.
 */
#include "pages/ui/ChargePages.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/ChargePagesRules.h"
#include "pages/PageTable.h"
#include "pages/ui/ContactPages.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvel {

GlobalChargePage::GlobalChargePage(AppContext& context)
    : ConfigPage(context, DLG_CHARGES, PageImage::Configuration, false) {
    auto* layout = new QGridLayout(this);

    auto* portBox = new QGroupBox(QStringLiteral("VIZIVUV-Port"), this);
    auto* portLayout = new QVBoxLayout(portBox);
    auto* port = new QButtonGroup(this);
    const char* portTexts[] = {"V24 ~2", "V24 ~1"};
    // The button gets i both as its group id, which the click handler receives, and as an offset
    // to ID_CHARGE_PORT. The window ids must stay consecutive for CheckRadioIndex in fill.
    for (int i = 0; i < kChargePortButtons; ++i) {
        auto* button = new QRadioButton(PageText(portTexts[i]), portBox);
        RySetWindowId(button, ID_CHARGE_PORT + i);
        port->addButton(button, i);
        portLayout->addWidget(button);
    }
    connect(port, &QButtonGroup::idClicked, this, [this](int index) {
        // The new byte is worked out from the current flags together with the button index, so the
        // flags have to be read at the time of the click.
        if (const auto charges = block(); charges && !initialising())
            charges->bytes()[ConstChargeSettingsBlock::kChargeFlags] =
                StoreChargePortButton(charges->chargeFlags(), index);
    });
    layout->addWidget(portBox, 0, 0);

    auto* recordBox = new QGroupBox(QStringLiteral("Erfassung kommender Gespräche"), this);
    auto* recordLayout = new QVBoxLayout(recordBox);
    struct Check {
        int id;
        const char* text;
        // The setters are const because the block is a view: they change the image bytes, not the
        // view object.
        void (ChargeSettingsBlock::*set)(bool) const;
    };
    const Check checks[] = {
        {ID_RECORD_INCOMING, "~Kommend", &ChargeSettingsBlock::setRecordIncoming},
        {ID_RECORD_CALL, "~Gespräch", &ChargeSettingsBlock::setRecordCall}};
    for (const Check& check : checks) {
        auto* box = new QCheckBox(PageText(check.text), recordBox);
        RySetWindowId(box, check.id);
        recordLayout->addWidget(box);
        // The setter is captured by value since the checks array is gone once the constructor
        // returns. The clicked signal, unlike toggled, is not emitted by setChecked, so fill does
        // not write back.
        connect(box, &QCheckBox::clicked, this, [this, set = check.set](bool checked) {
            if (const auto charges = block(); charges && !initialising())
                ((*charges).*set)(checked);
        });
    }
    layout->addWidget(recordBox, 0, 1);

    auto* spins = new QGridLayout;
    const char* spinTexts[] = {"Grund~faktor", "Papier ~Zeilenanzahl"};
    for (int i = 0; i < 2; ++i) {
        // Labels and fields are paired by position, so spinTexts must follow the order of
        // kChargeSpins.
        const SpinField& field = kChargeSpins[i];
        auto* spin = new FieldSpin(field, 0, this);
        auto* label = new QLabel(PageText(spinTexts[i]), this);
        label->setBuddy(spin);
        spins->addWidget(label, i, 0);
        spins->addWidget(spin, i, 1);
        if (field.controlId == ID_BASE_FACTOR)
            spins->addWidget(new QLabel(QStringLiteral("Pf."), this), i, 2);
        // The handler takes the field description from the spin itself, which keeps it independent
        // of the loop variables.
        connect(spin, &FieldSpin::userChanged, this, [this, spin](int value) {
            if (const auto charges = block(); charges && !initialising())
                StoreSpinValue(spin->field(), charges->bytes(), value);
        });
    }
    // Column 3 holds no widget and takes the spare width, so the labels, spins and unit stay
    // together on the left.
    spins->setColumnStretch(3, 1);
    layout->addLayout(spins, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(2, 1);
}

// Gives no block while the image is shorter than a full configuration, which every caller has to
// test. The view refers to the image bytes, so it is fetched anew for each use instead of being
// stored.
std::optional<ChargeSettingsBlock> GlobalChargePage::block() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kCfgImageSize)
        return std::nullopt;
    return CfgImage(bytes).chargeSettings(Exchange::A);
}

FieldSpin* GlobalChargePage::spin(int controlId) const {
    // The lookup needs a non-const window, hence the cast. The result is null if the control found
    // is not a FieldSpin.
    return qobject_cast<FieldSpin*>(RyWindowFromId(const_cast<GlobalChargePage*>(this), controlId));
}

std::vector<std::uint8_t> GlobalChargePage::shownBytes() const {
    const std::span<std::uint8_t> bytes = image();
    // A short image gives an empty snapshot, which differs from that of any loaded configuration
    // with bytes to show.
    if (bytes.size() < kCfgImageSize)
        return {};
    return GlobalChargeShownBytes(ConstCfgImage(std::span<const std::uint8_t>(bytes)));
}

void GlobalChargePage::fill() {
    const auto charges = block();
    // Without a complete image the controls keep what they show.
    if (!charges)
        return;
    CheckRadioIndex(this, ID_CHARGE_PORT, kChargePortButtons,
                    ChargePortButton(charges->chargeFlags()));
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_RECORD_INCOMING))
        ->setChecked(charges->recordIncoming());
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_RECORD_CALL))
        ->setChecked(charges->recordCall());
    // Goes through the same SpinField table as the constructor, so each control id looked up here
    // belongs to a spin created there.
    for (const SpinField& field : kChargeSpins)
        spin(field.controlId)->showStored(SpinShownValue(field, charges->bytes()));
}

void RegisterChargePages(AppContext& context) {
    // The factory runs later, when the dialog is requested, and holds the context by reference;
    // the context must outlive the registration.
    RyResourceModule::program().addDialog(
        DLG_CHARGES, [&context](void*) -> QWidget* { return new GlobalChargePage(context); });
}

} // namespace orvel
