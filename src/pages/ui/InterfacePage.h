#pragma once
// The serial-interface page ("Sch~nittstelle", dialog 1600): the two port settings, the port to
// the exchange in the column "Konfiguration" and the port of the charge printout in the column
// "Gebühren". On this system a COM number stands for a device, which the page offers from the
// serial devices present or takes as typed; it is kept in the profile as "ComDevice<n>". The page
// shows the settings as they were when it was made.

#include "pages/InterfacePageRules.h"
#include "pages/ui/ConfigPage.h"

#include <array>
#include <cstddef>
#include <filesystem>

class QComboBox;
class QLabel;

namespace orvel {

class InterfacePage final : public ConfigPage {
    Q_OBJECT

public:
    /// deviceRoot: where the device directory lies ("/" but in tests).
    explicit InterfacePage(AppContext& context, std::filesystem::path deviceRoot = "/");

    QComboBox* combo(int controlId) const;
    /// The device field of a column (0 "Konfiguration", 1 "Gebühren").
    QComboBox* deviceField(std::size_t column) const { return devices_[column]; }
    QLabel* deviceHint(std::size_t column) const { return hints_[column]; }

protected:
    std::vector<std::uint8_t> shownBytes() const override { return {}; }
    void fill() override;

private:
    void fieldChosen(std::size_t column, PortField field, int index);
    /// Shows the device of the column's COM number and the hint about it.
    void showDevice(std::size_t column);
    /// Keeps path as the device of the column's COM number (none: the standard device).
    void deviceChosen(std::size_t column, const QString& path);

    std::filesystem::path deviceRoot_;
    std::array<QComboBox*, 2> devices_{};
    std::array<QLabel*, 2> hints_{};
};

/// Makes dialog 1600 of the program's resources the serial-interface page.
void RegisterInterfacePage(AppContext& context);

} // namespace orvel
