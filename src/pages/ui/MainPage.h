#pragma once
// What the main window tells the dialogs on its notebook pages, and the pages whose own dialogs
// are still to come: they carry their dialog id, and the notebook their tab and status texts.

#include <QWidget>

#include <cstddef>
#include <vector>

namespace orvel {

class MainPage {
public:
    virtual ~MainPage() = default;
    /// Shows the data as they are now (0x1005): the page became visible, or a transfer ended.
    virtual void refresh() {}
    /// Enables what the data allow now (0x1012).
    virtual void updateEnabling() {}
    /// The notebook turns away from this page (0x1014).
    virtual void leaving() {}
    /// The user leaves the number-assignment page for another kind of page (0x1011).
    virtual void leavingNumberPage() {}
    /// A command the main window sends; true when the page knows it.
    virtual bool command(int /*id*/) { return false; }
};

/// The page interface of a page's dialog, or nullptr.
MainPage* AsMainPage(QWidget* dialog);

/// Which page a dialog is made for: the page index, by which a page of a dialog that serves
/// several pages (the connection pages, the number lists) finds its data.
struct MainPageData {
    std::size_t index;
};

/// A page whose dialog is not built yet. It counts what it is told, so the main window's
/// messages to its pages can be followed.
class PlaceholderPage : public QWidget, public MainPage {
    Q_OBJECT

public:
    PlaceholderPage(int dialogId, const MainPageData* pageData);

    int dialogId() const { return dialogId_; }
    /// The page index it was made for, or -1.
    int pageIndex() const { return pageIndex_; }

    void refresh() override { ++refreshes; }
    void updateEnabling() override { ++enablingUpdates; }
    void leaving() override { ++leavings; }
    void leavingNumberPage() override { ++numberPageLeavings; }
    bool command(int id) override {
        commands.push_back(id);
        return false;
    }

    int refreshes = 0;
    int enablingUpdates = 0;
    int leavings = 0;
    int numberPageLeavings = 0;
    std::vector<int> commands;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int dialogId_;
    int pageIndex_;
};

/// The dialog size of a placeholder page.
inline constexpr int kPlaceholderWidth = 480;
inline constexpr int kPlaceholderHeight = 300;

/// Gives every page dialog that has no template yet a placeholder.
void RegisterPageDialogs();

} // namespace orvel
