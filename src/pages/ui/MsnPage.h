#pragma once
// The MSN page ("~MSN", 700): which subscribers an incoming call to an MSN of an external
// point-to-multipoint line rings. The MSN list (755) offers the MSNs of both exchanges' lines,
// the subscriber list (756, door intercoms included) the subscribers to add, the assignment
// list (757) those the chosen MSN rings now. "~Zuordnen" (or Enter in 756) adds the selected
// subscribers, "~Entfernen" (or Enter in 757) takes the selected assignments away.

#include "pages/MsnPageRules.h"
#include "pages/ui/SubscriberListPage.h"

#include <optional>

class QListWidget;
class QPushButton;

namespace orvel {

// Control ids.
inline constexpr int ID_MSN_LIST = 755;
inline constexpr int ID_ASSIGNED_LIST = 757;
inline constexpr int ID_ASSIGN = 758;
inline constexpr int ID_REMOVE = 759;
inline constexpr int ID_MSN_TITLE = 761;

class MsnPage : public SubscriberListPage {
    Q_OBJECT

public:
    explicit MsnPage(AppContext& context);

    QListWidget* msnList() const { return msns_; }
    QListWidget* assignedList() const { return assigned_; }
    QPushButton* assignButton() const { return assign_; }
    QPushButton* removeButton() const { return remove_; }

    /// The MSN chosen in the MSN list, if any.
    std::optional<MsnRef> chosenMsn() const;

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    void fillSettings(const ConstCfgImage& cfg) override;
    void showSelection() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void msnChosen();
    /// The assignment list anew for the chosen MSN, from the items of the subscriber list.
    void rebuildAssigned();
    void assign();
    void remove();
    void updateButtons();

    QListWidget* msns_ = nullptr;
    QListWidget* assigned_ = nullptr;
    QPushButton* assign_ = nullptr;
    QPushButton* remove_ = nullptr;
};

/// Makes dialog 700 this page.
void RegisterMsnPage(AppContext& context);

} // namespace orvel
