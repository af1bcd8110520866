#pragma once
// The internal-number page ("~Rufnummern%s", dialog 701), once per exchange. Each of the thirty
// subscriber slots gets its two-digit number; a fault is not refused but pointed out by a hint a
// little after the user left the field, and again every 15 seconds while it stays. Both number
// pages share two hint places, so no more than two hints are open at once.

#include "data/ImageFields.h"
#include "pages/NumberRules.h"
#include "pages/ui/ConfigPage.h"

#include <array>
#include <cstddef>

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace orvel {

class ControlTimers;

class NumberPage : public ConfigPage {
    Q_OBJECT

public:
    NumberPage(AppContext& context, std::size_t pageIndex);

    Exchange exchange() const { return exchange_; }
    std::size_t pageIndex() const { return pageIndex_; }
    QLineEdit* field(SubscriberIndex slot) const { return fields_[slot]; }
    QCheckBox* lmCheck() const { return lm_; }
    QCheckBox* noHintsCheck() const { return noHints_; }
    /// The field whose hint is pending, 0 for none.
    int pendingField() const { return pending_; }
    const ControlTimers& timers() const { return *timers_; }

    /// 0x1011: the user leaves the number pages; every field is checked now.
    void leavingNumberPage() override;

    /// 0x1006: the LM box shows the image's state.
    void showFeatureAccess();
    /// "~Fehlermeldung aus " as set on the other number page.
    void setNoHints(bool on);
    /// PG_ERROR for the field of slot: queued; with turn the notebook turns to this page.
    void postError(SubscriberIndex slot, NumberFault fault, bool turn);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;
    void updateControls() override;

private:
    void build();
    void typed(SubscriberIndex slot);
    void fieldLeft(int controlId);
    void timerFired(int controlId, bool forced);
    /// What is wrong with the field's number now.
    NumberFault faultOf(SubscriberIndex slot) const;
    void showHint(int controlId, NumberFault fault);
    void lmClicked(bool checked);
    void noHintsClicked(bool checked);
    /// The number page of page index, or nullptr when it is not there.
    NumberPage* numberPage(std::size_t index) const;
    NumberPage* otherNumberPage() const;
    bool networked() const;

    std::size_t pageIndex_;
    Exchange exchange_;
    std::array<QLineEdit*, kSubscriberCount> fields_{};
    QGroupBox* port2_ = nullptr;
    QGroupBox* port3_ = nullptr;
    QCheckBox* lm_ = nullptr;
    QCheckBox* noHints_ = nullptr;
    ControlTimers* timers_ = nullptr;
    int pending_ = 0;
    /// In a run over all fields only the first error turns the page; two get a hint.
    bool forcedRunTurned_ = false;
    std::size_t forcedRunHints_ = 0;
};

/// Makes dialog 701 of the program's resources the number page of the page index it is made for.
void RegisterNumberPage(AppContext& context);

} // namespace orvel
