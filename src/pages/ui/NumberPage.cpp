/*
 * Lets the user edit one exchange's internal numbers and points out faulty ones by hints. Typing
 * goes through typed() into the image at once; leaving a field starts its timer, timerFired() asks
 * faultOf() and hands a fault to postError(), which queues the hint that showHint() opens. The
 * hint places live in the AppContext and are shared by the pages of both exchanges, which also
 * keep their check boxes in step through otherNumberPage(). The image must hold at least
 * kCfgImageSize bytes; methods that read it return early otherwise.
 */
#include "pages/ui/NumberPage.h"

#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/PageTable.h"
#include "pages/ui/PageControls.h"
#include "pages/ui/PageHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orvel {

namespace {

constexpr int kPort2GroupId = 722;
constexpr int kPort2FirstLabelId = 723;
constexpr int kPort3FirstLabelId = 744;
constexpr int kFieldLimit = 2;

// Entry i labels slot first + i of its group, so the order must follow the slots, and build()
// needs ten entries.
constexpr const char* kAnalogLabels[] = {"Rufnr. 1",  "Rufnr. 2", "Rufnr. 3", "Rufnr. 4",
                                         "Rufnr. 5",  "Rufnr. 6", "Rufnr. 7", "Rufnr. 8",
                                         "OPT TFE 1", "OPT TFE 2"};
// The first entry belongs to the group-call slot with which both ISDN groups begin.
constexpr const char* kIsdnLabels[] = {"Sammelruf", "Rufnr. 1", "Rufnr. 2", "Rufnr. 3", "Rufnr. 4",
                                       "Rufnr. 5",  "Rufnr. 6", "Rufnr. 7", "Rufnr. 8", "Rufnr. 9"};

} // namespace

NumberPage::NumberPage(AppContext& context, std::size_t pageIndex)
    : ConfigPage(context, DLG_NUMBERS, PageImage::Configuration, true)
    , pageIndex_(pageIndex)
    , exchange_(pageIndex == PAGE_NUMBERS_B ? Exchange::B : Exchange::A) {
    // timers_ must be there before build() connects the handlers that use it. The page is its
    // parent and deletes it.
    timers_ = new ControlTimers(this, [this](int id, bool forced) { timerFired(id, forced); });
    build();
}

void NumberPage::build() {
    auto* rows = new QHBoxLayout;
    auto addGroup = [this, rows](const char* title, SubscriberIndex first,
                                 const char* const* labels, int firstLabelId) {
        auto* group = new QGroupBox(PageText(title), this);
        auto* grid = new QGridLayout(group);
        for (SubscriberIndex i = 0; i < 10; ++i) {
            const SubscriberIndex slot = first + i;
            auto* label = new QLabel(QString::fromUtf8(labels[i]), group);
            // 0 leaves the labels without window ids; otherwise the ten labels count up from it,
            // 723 to 732 for port 2 and 744 to 753 for port 3.
            if (firstLabelId)
                RySetWindowId(label, firstLabelId + static_cast<int>(i));
            auto* entry = new QLineEdit(group);
            entry->setMaxLength(kFieldLimit);
            entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("000")) +
                                 12);
            RySetWindowId(entry, NumberFieldId(slot));
            label->setBuddy(entry);
            grid->addWidget(label, static_cast<int>(i), 0);
            grid->addWidget(entry, static_cast<int>(i), 1);
            fields_[slot] = entry;
            // slot is captured by value, so the handler keeps its own slot after the loop has
            // moved on.
            connect(entry, &QLineEdit::textChanged, this, [this, slot] { typed(slot); });
            const int id = NumberFieldId(slot);
            OnFieldLeft(entry, [this, id] { fieldLeft(id); });
        }
        rows->addWidget(group);
        return group;
    };
    addGroup("~Analog Anschluß", 0, kAnalogLabels, 0);
    port2_ = addGroup("~ISDN Anschluß 2", kPort2GroupCall, kIsdnLabels, kPort2FirstLabelId);
    RySetWindowId(port2_, kPort2GroupId);
    port3_ = addGroup("I~SDN Anschluß 3", kPort3GroupCall, kIsdnLabels, kPort3FirstLabelId);
    RySetWindowId(port3_, kPort3GroupId);

    lm_ = new QCheckBox(PageText("~LM über Rufnummer (98,99)"), this);
    RySetWindowId(lm_, kLmNumberCheckId);
    connect(lm_, &QCheckBox::clicked, this, &NumberPage::lmClicked);
    noHints_ = new QCheckBox(PageText("~Fehlermeldung aus "), this);
    RySetWindowId(noHints_, kNoHintsCheckId);
    connect(noHints_, &QCheckBox::clicked, this, &NumberPage::noHintsClicked);

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(lm_);
    boxes->addStretch();
    boxes->addWidget(noHints_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addLayout(boxes);
    layout->addStretch();
}

std::vector<std::uint8_t> NumberPage::shownBytes() const {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return {};
    return NumberPageShownBytes(ConstCfgImage(std::span<const std::uint8_t>(content)), exchange_);
}

void NumberPage::fill() {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return;
    const ConstCfgImage cfg{std::span<const std::uint8_t>(content)};
    const auto plan = cfg.numberPlan(exchange_);
    // A changed text raises textChanged here too; typed() ignores it while the page is
    // initialising.
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k)
        fields_[k]->setText(QString::fromLatin1(plan.internalNumber(k).c_str()));
    showFeatureAccess();
}

void NumberPage::updateControls() {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return;
    const CfgImage cfg(content);
    const NumberGroups groups = NumberGroupEnabling(cfg, exchange_);
    // The two groups share one id range: ids below kPort3GroupId follow port 2, the rest port 3,
    // and ids without a control are passed over. A new control with an id in this range is enabled
    // and disabled along with its group.
    for (int id = kPort2FirstId; id <= kPort3LastId; ++id) {
        if (QWidget* control = RyWindowFromId(this, id))
            control->setEnabled(id < kPort3GroupId ? groups.port2Enabled : groups.port3Enabled);
    }
    // A field that is not shown holds no number, in the image either: the write-back of the
    // change does not run while the page fills its controls.
    auto empty = [this, &cfg](SubscriberIndex first) {
        for (SubscriberIndex k = first; k < first + 10; ++k) {
            fields_[k]->clear();
            cfg.numberPlan(exchange_).setInternalNumber(k, "");
        }
    };
    if (groups.emptyPort2)
        empty(kPort2GroupCall);
    if (groups.emptyPort3)
        empty(kPort3GroupCall);
}

// Filters the field's text and stores the result in the slot of this exchange's number plan.
// Faults are not looked for here but after the field is left. If FilterDigits() replaces the text,
// textChanged calls this method again for the new text.
void NumberPage::typed(SubscriberIndex slot) {
    if (initialising())
        return;
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return;
    const CfgImage cfg(content);
    FilterDigits(this, NumberFieldId(slot), cfg.numberPlan(exchange_).internalNumberSlot(slot),
                 false);
}

// Leaving the field whose hint was shown last starts no new check. Leaving another number field
// starts one and clears pending_, so that the first field counts again the next time it is left.
void NumberPage::fieldLeft(int controlId) {
    if (controlId == pending_)
        return;
    const auto slot = NumberFieldSlot(controlId);
    if (!slot)
        return;
    // The delay depends on the text in the field; a timer already running for this field starts
    // anew.
    timers_->start(controlId, NumberLeaveDelay(fields_[*slot]->text().toStdString()));
    pending_ = 0;
}

// Checks one field when its timer runs out. If the decision is to wait, for which a busy page and
// two open hints are weighed, the same timer starts again with the same forced flag, so a
// postponed forced check stays forced.
void NumberPage::timerFired(int controlId, bool forced) {
    timers_->stop(controlId);
    const auto& hints = context().numberHints;
    const bool bothOpen = hints[0].window && hints[1].window;
    const NumberTimerStep step = NumberTimerDecision(busy(), forced, bothOpen);
    if (!step.check) {
        timers_->start(controlId, step.retryMs, forced);
        return;
    }
    const auto slot = NumberFieldSlot(controlId);
    // An id that belongs to no slot counts as no fault, so slot holds a value wherever it is
    // dereferenced below.
    const NumberFault fault = slot ? faultOf(*slot) : NumberFault::None;
    if (fault == NumberFault::None)
        return;
    postError(*slot, fault, true);
    // The hint comes back as long as the fault stays.
    timers_->start(controlId, kRepeatHintMs);
}

// Judges the text now in the field against the numbers in the image. The other exchange's numbers
// take part only when the exchanges are networked; otherwise a null pointer tells the check that
// there are none.
NumberFault NumberPage::faultOf(SubscriberIndex slot) const {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return NumberFault::None;
    const ConstCfgImage cfg{std::span<const std::uint8_t>(content)};
    const NumberTexts own = InternalNumberTexts(cfg, exchange_);
    std::optional<NumberTexts> other;
    if (cfg.networked())
        other = InternalNumberTexts(cfg, exchange_ == Exchange::A ? Exchange::B : Exchange::A);
    return CheckInternalNumber(fields_[slot]->text().toStdString(), slot, own,
                               cfg.signalling().featureAccessByNumber(), other ? &*other : nullptr);
}

// Nothing is shown before this returns: the hint opens from a queued call. A caller that posts
// several errors in a row therefore can't see the earlier ones in numberHints yet and has to count
// for itself.
void NumberPage::postError(SubscriberIndex slot, NumberFault fault, bool turn) {
    QLineEdit* target = fields_[slot];
    const int id = NumberFieldId(slot);
    const QPointer<NumberPage> self(this);
    // Whether the hint is wanted is decided when the error is taken, as the box may change in
    // between; without it the page is not turned either.
    PostPageError(
        context(), target, pageIndex_, turn,
        [self] { return self && !self->noHints_->isChecked(); },
        [self, id, fault] {
            // From here on fieldLeft() passes over this field, until another number field is left.
            self->pending_ = id;
            self->showHint(id, fault);
        });
}

// Opens the hint at the field and enters it in one of the shared places. ChooseHintSlot() picks
// the place from what both hold now, and a hint already standing there is closed first.
void NumberPage::showHint(int controlId, NumberFault fault) {
    auto& hints = context().numberHints;
    std::array<HintSlotState, kHintSlotCount> states;
    for (std::size_t i = 0; i < kHintSlotCount; ++i)
        states[i] = {hints[i].window != nullptr, hints[i].controlId};
    const std::size_t place = ChooseHintSlot(states, controlId);
    if (QWidget* replaced = RyWidget(hints[place].window)) {
        // The place is emptied before close(), so a freePlace run set off by closing finds no
        // entry of the old hint.
        hints[place] = {};
        replaced->close();
    }
    QPointer<RyHintWindow> hint =
        RyShowHint(this, controlId, 0, QString::fromUtf8(NumberFaultHint(fault)));
    // Without a hint window the place simply stays empty.
    if (!hint)
        return;
    hints[place] = {RyRef(hint.data()), controlId};
    AppContext* context = &this->context();
    const WindowRef shown = RyRef(hint.data());
    // Searches by window, not by place: if the place has been given to a newer hint, the end of
    // the old one must not clear it. It captures the context and the window reference but not the
    // page, and a second run for the same hint changes nothing.
    auto freePlace = [context, shown] {
        for (OpenNumberHint& open : context->numberHints) {
            if (open.window == shown)
                open = {};
        }
    };
    // The place is freed also when this page has gone with a page-set rebuild; the frame
    // closes every hint before it goes.
    connect(hint, &RyHintWindow::hintClosed, window(), freePlace);
    connect(hint, &QObject::destroyed, window(), freePlace);
}

void NumberPage::showFeatureAccess() {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return;
    const ConstCfgImage cfg{std::span<const std::uint8_t>(content)};
    lm_->setChecked(cfg.signalling().featureAccessByNumber());
}

// The setting is stored once in the image for both exchanges, so the other page's box has to be
// refreshed. showFeatureAccess() uses setChecked(), which does not emit clicked, so the pages
// don't call each other in a circle.
void NumberPage::lmClicked(bool checked) {
    const auto content = image();
    if (content.size() < kCfgImageSize)
        return;
    const CfgImage cfg(content);
    cfg.signalling().setFeatureAccessByNumber(checked);
    if (NumberPage* other = otherNumberPage())
        other->showFeatureAccess();
    // Switching the setting on can put numbers already entered in conflict with it; switching it
    // off needs no search.
    if (!checked)
        return;
    const NumberTexts a = InternalNumberTexts(cfg, Exchange::A);
    std::optional<NumberTexts> b;
    if (networked())
        b = InternalNumberTexts(cfg, Exchange::B);
    const auto conflict = FindFeatureNumberConflict(a, b ? &*b : nullptr);
    if (!conflict)
        return;
    // The hint stands at the field itself, on its exchange's page.
    if (NumberPage* page =
            numberPage(conflict->page == kShowPageB ? PAGE_NUMBERS_B : PAGE_NUMBERS_A))
        page->postError(conflict->slot, conflict->fault, true);
}

void NumberPage::setNoHints(bool on) {
    noHints_->setChecked(on);
}

// When the exchanges are networked the other page's box follows. setChecked() in setNoHints()
// emits no clicked signal, so the change does not come back.
void NumberPage::noHintsClicked(bool checked) {
    if (!networked())
        return;
    if (NumberPage* other = otherNumberPage())
        other->setNoHints(checked);
}

// Checks this page's fields at once instead of waiting for their timers. The suppress box is
// cleared first, on both pages, because postError() asks for it when the queued error is taken:
// left checked, it would swallow the hints of this run.
void NumberPage::leavingNumberPage() {
    setNoHints(false);
    if (NumberPage* other = otherNumberPage())
        other->setNoHints(false);
    forcedRunTurned_ = false;
    forcedRunHints_ = 0;
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        const int id = NumberFieldId(k);
        timers_->stop(id);
        const auto& hints = context().numberHints;
        const NumberTimerStep step =
            NumberTimerDecision(busy(), true, hints[0].window && hints[1].window);
        // A check that can't run now is put off with the forced flag kept, and the run goes on
        // with the next field.
        if (!step.check) {
            timers_->start(id, step.retryMs, true);
            continue;
        }
        // Every fault of the run is found now; the first two get a hint and only the first
        // turns the notebook. The others come back with their repeat.
        const NumberFault fault = faultOf(k);
        if (fault == NumberFault::None)
            continue;
        // Counted here because the posted hints open only after the loop. With faults in slots 3,
        // 7 and 12, slot 3 gets a hint and turns the page, slot 7 gets a hint without turning, and
        // slot 12 just has its timer started.
        if (forcedRunHints_ < kHintSlotCount) {
            postError(k, fault, !forcedRunTurned_);
            forcedRunTurned_ = true;
            ++forcedRunHints_;
        }
        timers_->start(id, kRepeatHintMs);
    }
}

// Finds a number page by its page index. An index out of range, a page without an id, a missing
// notebook or a page of another type gives nullptr, so callers must test the result.
NumberPage* NumberPage::numberPage(std::size_t index) const {
    if (index == pageIndex_)
        return const_cast<NumberPage*>(this);
    const std::uint32_t id = index < kPageCount ? context().pageIds[index] : 0;
    auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context().notebook));
    if (id == 0 || !notebook)
        return nullptr;
    return qobject_cast<NumberPage*>(RyPageWindow(notebook, id));
}

NumberPage* NumberPage::otherNumberPage() const {
    return numberPage(exchange_ == Exchange::A ? PAGE_NUMBERS_B : PAGE_NUMBERS_A);
}

// An image that is too short counts as not networked.
bool NumberPage::networked() const {
    const auto content = image();
    return content.size() >= kCfgImageSize &&
           ConstCfgImage(std::span<const std::uint8_t>(content)).networked();
}

void RegisterNumberPage(AppContext& context) {
    RyResourceModule::program().addDialog(DLG_NUMBERS, [&context](void* params) -> QWidget* {
        const auto* data = static_cast<const MainPageData*>(params);
        // Without creation data the page is made for exchange A.
        return new NumberPage(context, data ? data->index : PAGE_NUMBERS_A);
    });
}

} // namespace orvel
