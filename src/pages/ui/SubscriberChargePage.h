#pragma once
// The per-subscriber charge page ("~Teilnehmer", 1200): for each subscriber (door intercoms
// have no charges and are not listed) whether its calls are printed, whether it is told its
// charges, how its destination numbers are printed and its charge factor. Each item shows them
// behind its name: "A AB-Tln 11  DGEk 12".

#include "pages/SubscriberChargeRules.h"
#include "pages/ui/SubscriberListPage.h"

class QButtonGroup;
class QSpinBox;

namespace orvel {

// Control ids.
inline constexpr int ID_NUMBER_STYLE = 1201; ///< 1201..1203: "~Aus", "~Ein", "Ge~kürzt"
inline constexpr int ID_PRINT_TO_PRINTER = 1205;
inline constexpr int ID_CHARGE_INFO = 1206;
inline constexpr int ID_CHARGE_FACTOR = 1105;

class SubscriberChargePage : public SubscriberListPage {
    Q_OBJECT

public:
    explicit SubscriberChargePage(AppContext& context);

    QSpinBox* factor() const { return factor_; }

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    std::string flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const override;
    void showSelection() override;

private:
    void maskClicked(ChargeMask mask, bool on);
    void styleClicked(int index);
    void factorChanged(int value);

    QButtonGroup* style_ = nullptr;
    QSpinBox* factor_ = nullptr;
};

/// Makes dialog 1200 this page.
void RegisterSubscriberChargePage(AppContext& context);

} // namespace orvel
