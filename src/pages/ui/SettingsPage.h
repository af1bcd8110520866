#pragma once
// The notebook-settings page ("Ein~stellungen", dialog 200): the look of the main window's
// notebook. Every click composes the stored style; "Anwenden" has the main window re-create the
// notebook in it, "Standard" goes back to the standard style. The stored style is saved with the
// settings and used at the next start.

#include "pages/SettingsPageRules.h"
#include "pages/ui/ConfigPage.h"

namespace orvel {

class SettingsPage final : public ConfigPage {
    Q_OBJECT

public:
    /// systemMinorVersion decides whether the tabbed-dialog look ("Warp 4") is offered.
    explicit SettingsPage(AppContext& context, unsigned systemMinorVersion = kSystemMinorVersion);

    /// "Anwenden" (0x1030 to the main window): queued, so that this click has ended before the
    /// notebook that holds the page is re-created.
    void applyStyle();
    /// "Standard": stores the standard style and shows it.
    void standardStyle();
    /// The checked buttons now.
    NotebookStyleButtons buttons() const;

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;
    void updateControls() override;

private:
    void clicked();

    unsigned systemMinorVersion_;
};

/// Makes dialog 200 of the program's resources the notebook-settings page.
void RegisterSettingsPage(AppContext& context);

} // namespace orvel
