/*
 * Builds the control-contact page of one exchange, and the spin button that edits one numeric
 * field of a block. Data reach the controls through block() and fill(); a user's change goes the
 * other way, from the control's signal into a block fetched anew at that moment. The handlers
 * write only when the image is large enough and the page is not initialising, because filling the
 * controls sets off some of the same signals. The constructor must give each control its id before
 * the first fill, since fill() finds the controls by id and uses them directly.
 */
#include "pages/ui/ContactPages.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr int kAutoCallNumberLimit = 24;
constexpr int kIsdnSignalTextLimit = 32;
constexpr int kMinuteDigits = 2;

// An id that the table does not hold yields the first entry, so the caller still gets a valid
// reference, but to that entry's field. Pass only ids listed in kContactSpins.
const SpinField& contactSpin(int id) {
    for (const SpinField& field : kContactSpins) {
        if (field.controlId == id)
            return field;
    }
    return kContactSpins[0];
}

// Null when no line edit has the id; fill() relies on the constructor having made them.
QLineEdit* lineEdit(QWidget* page, int id) {
    return qobject_cast<QLineEdit*>(RyWindowFromId(page, id));
}

} // namespace

// FieldSpin ------------------------------------------------------------------------------------

FieldSpin::FieldSpin(const SpinField& field, int digits, QWidget* parent)
    : QSpinBox(parent)
    , field_(field)
    , digits_(digits) {
    RySetWindowId(this, field.controlId);
    // The range is set before the signal is connected: a minimum above 0 moves the spin's initial
    // 0 and emits valueChanged, which would otherwise come out as a user's change.
    setRange(field.range.min, field.range.max);
    connect(this, &QSpinBox::valueChanged, this, &FieldSpin::changed);
}

// The range has to be widened before the value is set, because QSpinBox clamps whatever it is
// given. With a field range of 0 to 23 and a stored 40, the spin must first reach 40, or it would
// show 23 while the image holds 40. Both calls can emit valueChanged, and the flag keeps changed()
// from passing that on.
void FieldSpin::showStored(int value) {
    suppress_ = true;
    const SpinRange shown = ShownSpinRange(field_.range, value);
    setRange(shown.min, shown.max);
    setValue(value);
    suppress_ = false;
}

// Turns a raw spin value into one the field can hold and reports it. If a range of 0 to 23 was
// stretched to show 40 and the user steps down to 39, the range goes back to 0 to 23 and a value
// inside it is shown and emitted.
void FieldSpin::changed(int value) {
    if (suppress_)
        return;
    const int stored = SpinStoredValue(field_.range, value);
    if (minimum() != field_.range.min || maximum() != field_.range.max || stored != value) {
        // The first change of a value the field cannot hold lands inside the range, and the
        // spin no longer offers anything beyond it.
        suppress_ = true;
        // Either call can emit valueChanged and so re-enter this slot. The flag ends the nested
        // calls at once, so userChanged goes out a single time, below, with the corrected value.
        setRange(field_.range.min, field_.range.max);
        setValue(stored);
        suppress_ = false;
    }
    emit userChanged(stored);
}

// With digits 2 the value 5 becomes "05"; with digits 0 it stays "5". The width is a minimum, so
// longer numbers are not cut.
QString FieldSpin::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, digits_, 10, QLatin1Char('0'));
}

// This field starts as the active one, so the arrows step it until the servant gets the focus,
// which the event filter reports. The servant is kept as a plain pointer and must live as long as
// this field is used.
void FieldSpin::couple(FieldSpin* servant) {
    servant_ = servant;
    active_ = this;
    servant->setButtonSymbols(QAbstractSpinBox::NoButtons);
    servant->installEventFilter(this);
}

// Qt sends arrow clicks, cursor keys and the wheel through this method, so redirecting here covers
// them all. The servant steps itself, as it has no servant of its own.
void FieldSpin::stepBy(int steps) {
    if (servant_ && active_ == servant_) {
        servant_->stepBy(steps);
        return;
    }
    QSpinBox::stepBy(steps);
}

void FieldSpin::focusInEvent(QFocusEvent* event) {
    // A click on the arrows gives this field the focus before the press arrives; whether the
    // press steps the servant is decided there.
    clickFromServant_ = servant_ && active_ == servant_ && event->reason() == Qt::MouseFocusReason;
    // Focus gained by Tab, a label's mnemonic or code makes this field active right away. Only a
    // mouse click while the servant is active leaves active_ as it is, so that the press can still
    // tell where the focus came from.
    if (!clickFromServant_)
        active_ = this;
    QSpinBox::focusInEvent(event);
}

void FieldSpin::mousePressEvent(QMouseEvent* event) {
    const bool fromServant = clickFromServant_;
    // The mark is good for one press. Left set, a later click into the already focused field would
    // be taken for one coming from the servant.
    clickFromServant_ = false;
    if (servant_ && fromServant) {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        const QStyle::SubControl control = style()->hitTestComplexControl(
            QStyle::CC_SpinBox, &option, event->position().toPoint(), this);
        // Only a hit on an arrow belongs to the servant; a click into the text falls through and
        // makes this field the active one.
        if (control == QStyle::SC_SpinBoxUp || control == QStyle::SC_SpinBoxDown) {
            servant_->stepBy(control == QStyle::SC_SpinBoxUp ? 1 : -1);
            // Giving the focus back lets the event filter confirm the servant as active, so the
            // next arrow click steps it again. The base class does not see this press, or it would
            // step as well.
            servant_->setFocus(Qt::OtherFocusReason);
            event->accept();
            return;
        }
    }
    active_ = this;
    QSpinBox::mousePressEvent(event);
}

// Only observes: the event is handed on, so the servant still handles its own focus change.
bool FieldSpin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == servant_ && event->type() == QEvent::FocusIn)
        active_ = servant_;
    return QSpinBox::eventFilter(watched, event);
}

// Control contacts -----------------------------------------------------------------------------

ControlContactPage::ControlContactPage(AppContext& context, std::size_t pageIndex)
    : ConfigPage(context, DLG_CONTACTS, PageImage::Configuration, false)
    , exchange_(pageIndex == PAGE_CONTACTS_B ? Exchange::B : Exchange::A) {
    auto* layout = new QGridLayout(this);

    // The sensor period: hour and minute share one pair of arrows.
    auto* sensor = new QGroupBox(QStringLiteral("Sensoraktivierungszeitraum"), this);
    auto* sensorLayout = new QGridLayout(sensor);
    // Builds one row of hour and minute. Only the minute is padded, so five past seven reads 7 :
    // 05.
    auto addTime = [this, sensor, sensorLayout](int row, const char* text, int hourId,
                                                int minuteId) {
        auto* hour = new FieldSpin(contactSpin(hourId), 0, sensor);
        auto* minute = new FieldSpin(contactSpin(minuteId), kMinuteDigits, sensor);
        hour->couple(minute);
        auto* label = new QLabel(PageText(text), sensor);
        label->setBuddy(hour);
        sensorLayout->addWidget(label, row, 0);
        sensorLayout->addWidget(hour, row, 1);
        sensorLayout->addWidget(new QLabel(QStringLiteral(":"), sensor), row, 2);
        sensorLayout->addWidget(minute, row, 3);
        // Each spin writes through its own SpinField, so hour and minute are stored separately and
        // a step of one leaves the other alone.
        for (FieldSpin* spin : {hour, minute}) {
            connect(spin, &FieldSpin::userChanged, this, [this, spin](int value) {
                if (const auto contacts = block(); contacts && !initialising())
                    StoreSpinValue(spin->field(), contacts->bytes(), value);
            });
        }
    };
    addTime(0, "~Startzeit ", ID_SENSOR_START_HOUR, ID_SENSOR_START_MINUTE);
    addTime(1, "~Endzeit  ", ID_SENSOR_END_HOUR, ID_SENSOR_END_MINUTE);
    sensorLayout->setColumnStretch(4, 1);
    layout->addWidget(sensor, 0, 0);

    auto* calls = new QGroupBox(QStringLiteral("Rufaktivierungen"), this);
    auto* callLayout = new QGridLayout(calls);
    auto* autoCall = new QCheckBox(PageText("~Automatischer Ruf"), calls);
    RySetWindowId(autoCall, ID_AUTO_CALL);
    // clicked, unlike toggled, is not emitted by setChecked, so filling the page does not trigger
    // this handler.
    connect(autoCall, &QCheckBox::clicked, this, [this](bool checked) {
        if (const auto contacts = block(); contacts && !initialising())
            contacts->setAutoCall(checked);
    });
    callLayout->addWidget(autoCall, 0, 0, 1, 2);
    constexpr const char* kNumberTexts[] = {"1.Rufnummer autom. ~Ruf  ", "2.Rufnummer autom. Ruf  ",
                                            "3.Rufnummer autom. Ruf  "};
    // n counts from 1 and is also the grid row, while ids and texts count from 0: n = 3 takes
    // ID_AUTO_CALL_NUMBER + 2 and the third text. More numbers would need more texts and would run
    // into row 4, which the signal text uses.
    for (unsigned n = 1; n <= ConstControlContactBlock::kAutoCallNumberCount; ++n) {
        const int id = ID_AUTO_CALL_NUMBER + static_cast<int>(n) - 1;
        auto* number = new QLineEdit(calls);
        RySetWindowId(number, id);
        number->setMaxLength(kAutoCallNumberLimit);
        auto* label = new QLabel(PageText(kNumberTexts[n - 1]), calls);
        label->setBuddy(number);
        callLayout->addWidget(label, static_cast<int>(n), 0);
        callLayout->addWidget(number, static_cast<int>(n), 1);
        // textChanged also fires for setText in fill(), so the initialising check is what keeps a
        // fill from writing back.
        connect(number, &QLineEdit::textChanged, this, [this, id, n] {
            if (const auto contacts = block(); contacts && !initialising()) {
                // Number 1 begins at kAutoCallNumber and number 3 two slot sizes later.
                // FilterDigits is handed just that slot.
                const std::size_t offset = ConstControlContactBlock::kAutoCallNumber +
                                           ConstControlContactBlock::kAutoCallNumberSize * (n - 1);
                FilterDigits(this, id,
                             contacts->bytes().subspan(
                                 offset, ConstControlContactBlock::kAutoCallNumberSize),
                             false);
            }
        });
    }
    auto* signalText = new QLineEdit(calls);
    RySetWindowId(signalText, ID_ISDN_SIGNAL_TEXT);
    signalText->setMaxLength(kIsdnSignalTextLimit);
    AcceptCp850Only(signalText);
    auto* signalLabel = new QLabel(QStringLiteral("ISDN-Zeichengabe"), calls);
    signalLabel->setBuddy(signalText);
    callLayout->addWidget(signalLabel, 4, 0);
    callLayout->addWidget(signalText, 4, 1);
    connect(signalText, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The text is cut while it still counts in QString characters; in UTF-8 an umlaut takes
        // two bytes.
        if (const auto contacts = block(); contacts && !initialising())
            contacts->setIsdnSignalTextUtf8(text.left(kIsdnSignalTextLimit).toStdString());
    });
    // Below the times and actors: beside them the entry fields pushed the page wider than the
    // notebook shows.
    layout->addWidget(calls, 2, 0);

    auto* actors = new QHBoxLayout;
    for (unsigned actor = 1; actor <= 2; ++actor) {
        auto* box = new QGroupBox(PageText(actor == 1 ? "Aktor~1   " : "Aktor~2   "), this);
        auto* boxLayout = new QVBoxLayout(box);
        actorGroup(boxLayout, actor == 1 ? ID_ACTOR1_ACTION : ID_ACTOR2_ACTION, actor,
                   actor == 1 ? "nicht schalten   " : "nicht schalten ");
        auto* timeRow = new QHBoxLayout;
        auto* time =
            new FieldSpin(contactSpin(actor == 1 ? ID_ACTOR1_TIME : ID_ACTOR2_TIME), 0, box);
        if (actor == 1)
            timeRow->addWidget(new QLabel(QStringLiteral("Schaltzeit   "), box));
        timeRow->addWidget(time);
        timeRow->addStretch();
        boxLayout->addLayout(timeRow);
        connect(time, &FieldSpin::userChanged, this, [this, time](int value) {
            if (const auto contacts = block(); contacts && !initialising())
                StoreSpinValue(time->field(), contacts->bytes(), value);
        });
        actors->addWidget(box);
    }
    layout->addLayout(actors, 1, 0);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(1, 1);
}

// The button's place in the list serves as its group id, its offset from firstId and, by the cast
// below, its ActorAction value. The order of the texts must therefore follow that enumeration, and
// fill() selects buttons by the same index.
QButtonGroup* ControlContactPage::actorGroup(QLayout* layout, int firstId, unsigned actor,
                                             const char* lastText) {
    auto* group = new QButtonGroup(this);
    const char* texts[] = {"schließen   ", "öffnen   ", lastText};
    for (int i = 0; i < kActorButtons; ++i) {
        auto* button = new QRadioButton(PageText(texts[i]), this);
        RySetWindowId(button, firstId + i);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    connect(group, &QButtonGroup::idClicked, this, [this, actor](int index) {
        if (const auto contacts = block(); contacts && !initialising())
            contacts->setActorAction(actor, static_cast<ActorAction>(index));
    });
    return group;
}

// Gives nothing when the image is absent or shorter than a full configuration, so callers must
// test the result before use.
std::optional<ControlContactBlock> ControlContactPage::block() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kCfgImageSize)
        return std::nullopt;
    return CfgImage(bytes).controlContacts(exchange_);
}

FieldSpin* ControlContactPage::spin(int controlId) const {
    return qobject_cast<FieldSpin*>(
        RyWindowFromId(const_cast<ControlContactPage*>(this), controlId));
}

// The refresh compares these bytes with the snapshot. A control added to fill() needs its bytes
// included here, or a change to them alone would not refill the page.
std::vector<std::uint8_t> ControlContactPage::shownBytes() const {
    const std::span<std::uint8_t> bytes = image();
    if (bytes.size() < kCfgImageSize)
        return {};
    return ControlContactShownBytes(ConstCfgImage(std::span<const std::uint8_t>(bytes)), exchange_);
}

void ControlContactPage::fill() {
    const auto contacts = block();
    if (!contacts)
        return;
    const auto bytes = contacts->bytes();
    // Every entry of the table needs a spin made by the constructor, as the lookup result is used
    // without a test.
    for (const SpinField& field : kContactSpins)
        spin(field.controlId)->showStored(SpinShownValue(field, bytes));
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_AUTO_CALL))->setChecked(contacts->autoCall());
    CheckRadioIndex(this, ID_ACTOR1_ACTION, kActorButtons,
                    static_cast<int>(contacts->actorAction(1)));
    CheckRadioIndex(this, ID_ACTOR2_ACTION, kActorButtons,
                    static_cast<int>(contacts->actorAction(2)));
    for (unsigned n = 1; n <= ConstControlContactBlock::kAutoCallNumberCount; ++n)
        lineEdit(this, ID_AUTO_CALL_NUMBER + static_cast<int>(n) - 1)
            ->setText(QString::fromLatin1(contacts->autoCallNumber(n).c_str()));
    lineEdit(this, ID_ISDN_SIGNAL_TEXT)
        ->setText(QString::fromStdString(contacts->isdnSignalTextUtf8()));
}

// The factory keeps a reference to the context, which must outlive the registration. Without
// creation parameters the page is made for exchange A; otherwise they must point to a
// MainPageData.
void RegisterContactPages(AppContext& context) {
    RyResourceModule::program().addDialog(DLG_CONTACTS, [&context](void* params) -> QWidget* {
        const auto* data = static_cast<const MainPageData*>(params);
        return new ControlContactPage(context, data ? data->index : PAGE_CONTACTS_A);
    });
}

} // namespace orvel
