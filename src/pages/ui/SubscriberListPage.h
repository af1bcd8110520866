#pragma once
// The base of the pages that edit settings per subscriber: a subscriber list on the left (756),
// "Erweitert" (109) for selecting several, the hint (110) while more than one is selected, and
// the page's own controls on the right. A page derived from it
//  - puts its controls into settings() and builds the list column with makeListColumn,
//  - adds its items in addItems (AddSubscriberListItems or addItem; the base adds the flags),
//  - gives each item's flag characters in flagsOf and sets its controls in showSelection,
//  - applies a change of a control with forEachSelected, which rewrites each item's flags.
// A refill keeps the selection of every subscriber still listed.
// Items carry exchange and slot (SubscriberHandle): A's and B's slots share their numbers.

#include "data/CfgImage.h"
#include "pages/SubscriberPages.h"
#include "pages/ui/ConfigPage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace orvel {

/// "~Zurück" on the terminal and permission pages.
inline constexpr int kBackButtonId = 911;

class SubscriberListPage : public ConfigPage {
    Q_OBJECT

public:
    SubscriberListPage(AppContext& context, int dialogId, PageImage image,
                       bool dependsOnSubscribers);

    QListWidget* list() const { return list_; }
    QCheckBox* extendedBox() const { return extended_; }
    QLabel* severalHint() const { return hint_; }
    /// "~Zurück", or nullptr on a page without it.
    QPushButton* backButton() const { return back_; }

    /// The selected subscribers in list order.
    std::vector<SubscriberHandle> selectedSubscribers() const;
    /// PG_SELECT_SUBSCRIBER: selects the subscriber alone, the list back in single selection.
    /// False when it is not listed.
    bool selectSubscriber(SubscriberHandle handle);

    /// Also shows "~Zurück" while a return page is set.
    void refresh() override;

protected:
    /// The list column: the list with its label, "Erweitert" and the hint; ids 756, 109, 110.
    /// Without their texts the list has neither "Erweitert" nor the hint.
    void makeListColumn(const char* listText, const char* extendedText = nullptr,
                        const char* hintText = nullptr);
    /// The column right of the list, for the page's own controls.
    QVBoxLayout* settings() const { return settings_; }
    /// Adds "~Zurück" (911) at the foot of the settings column.
    void addBackButton();

    /// The configuration image, whichever image the page shows; none before there is one.
    std::optional<CfgImage> configuration() const;
    /// The SubscriberListKey, the first part of every such page's shown bytes.
    std::vector<std::uint8_t> listKeyBytes() const;

    /// Adds the page's items in list order (without flags).
    virtual void addItems(const ConstCfgImage& cfg) = 0;
    /// Adds one item; its text is the 13-character prefix.
    void addItem(SubscriberHandle handle, const std::string& prefix);
    /// The flag characters behind an item's prefix; none by default.
    virtual std::string flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const;
    /// Sets the page's controls for the current selection.
    virtual void showSelection() = 0;
    /// Sets the controls that belong to no subscriber; after the list is filled.
    virtual void fillSettings(const ConstCfgImage& /*cfg*/) {}

    /// Applies change to every selected subscriber in list order and rewrites its item's flags.
    void forEachSelected(const std::function<void(const CfgImage&, SubscriberHandle)>& change);
    /// Rewrites the flags of the item at row.
    void rewriteFlags(int row);

    void fill() final;

private:
    void selectionChanged();
    void extendedClicked();
    void goBack();

    QListWidget* list_ = nullptr;
    QCheckBox* extended_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* back_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* settings_ = nullptr;
};

/// Turns the notebook to the page of index; the page's dialog, or nullptr when it is not there.
QWidget* TurnToPageIndex(AppContext& context, std::size_t index);

} // namespace orvel
