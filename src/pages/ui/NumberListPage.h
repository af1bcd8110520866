#pragma once
// The local-area numbers ("Nahbereichsn.") and the barred numbers ("Sperrnummern"): one dialog
// (1700) for both lists of twenty five-digit numbers. The barred instance goes by window id 1750,
// so that help and tests can tell the two apart.

#include "pages/SpeedDialRules.h"
#include "pages/ui/ConfigPage.h"

#include <array>
#include <cstddef>

class QGroupBox;
class QLineEdit;

namespace orvel {

class NumberListPage : public ConfigPage {
    Q_OBJECT

public:
    NumberListPage(AppContext& context, std::size_t pageIndex);

    NumberList list() const { return list_; }
    /// The field of number i + 1.
    QLineEdit* field(std::size_t i) const { return fields_[i]; }

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;

private:
    void typed(std::size_t i);

    NumberList list_;
    std::array<QLineEdit*, kShortListCount> fields_{};
};

/// Makes dialog 1700 the number-list page of the page index it is made for.
void RegisterNumberListPage(AppContext& context);

} // namespace orvel
