#pragma once
// The global charge page ("Gebühren", dialog 1100): exchange A's port for the charge records, its
// base factor, the recording of incoming calls and the lines per paper page.

#include "data/CfgImage.h"
#include "pages/ui/ConfigPage.h"

#include <optional>

namespace orvel {

class FieldSpin;

class GlobalChargePage final : public ConfigPage {
    Q_OBJECT

public:
    explicit GlobalChargePage(AppContext& context);

    FieldSpin* spin(int controlId) const;

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;

private:
    std::optional<ChargeSettingsBlock> block() const;
};

/// Makes dialog 1100 of the program's resources the global charge page.
void RegisterChargePages(AppContext& context);

} // namespace orvel
