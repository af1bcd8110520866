#pragma once
// The call list pages ("Gespräche", "Gebühren 1000", "Gespräche kommend"; dialog 2700 three
// times): the record file's name with "S~uchen...", the rows of the file in a list with a
// two-line summary below, and the buttons that read the exchange's store or capture the charge
// printout, delete, export and print the selected rows. The page's rules live in its
// CallListPageCore; the window shows what the core says and hands it the user's actions.

#include "RyWinLib/ui/RyEntryField.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyOwnerThread.h"
#include "RyWinLib/ui/RyWindow.h"
#include "calls/CallListPageCore.h"
#include "pages/ui/MainPage.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace orvel {

class CallListModel;
class CallListView;
class RyMatrix;

/// Opens the print dialog for rows of a list page of the kind (the page's print job is not the
/// page's business). An empty hook leaves printing disabled.
using CallListPrint =
    std::function<void(QWidget* page, std::unique_ptr<RecordSelection> rows, CallListKind kind)>;

// Control ids of dialog 2700.
inline constexpr int kCallFileLabelId = 2701;
inline constexpr int kCallListId = 2702;
inline constexpr int kCallSummaryId = 2703;
inline constexpr int kCallGroupId = 2704;
inline constexpr int kStartReadId = 2705;
inline constexpr int kPrintRowsId = 2708;
inline constexpr int kCallFileId = 2709;
inline constexpr int kSearchFileId = 2710;
inline constexpr int kDeleteRowsId = 759;
inline constexpr int kSaveRowsId = 311;
inline constexpr int kCallHelpId = 515;
/// The submenus "~auswählen" and "Auswahl ~zurücknehmen" of menu 4100.
inline constexpr int MI_SELECT_MENU = 0x2000;
inline constexpr int MI_DESELECT_MENU = 0x3000;

/// "Stat~istik..." in both popup menus: the statistics of the selected rows, or of the whole list
/// when none is selected.
inline constexpr int MI_STATISTICS = 0x1010;

/// Why printing is not offered where no print dialog was given.
inline constexpr const char* kNoPrintTip = "Drucken ist in diesem Programm nicht verfügbar.";

/// The page's dialog size: below it nothing moves, above it the list grows.
inline constexpr int kCallPageWidth = 480;
inline constexpr int kCallPageHeight = 300;

/// The help panel of a list page of the kind.
const char* CallListPanel(CallListKind kind);
/// The help text of a store read's result box for the counts the page keeps, as HTML.
QString ReadResultHelpHtml(std::uint32_t newCount, std::uint32_t present);

class CallListPageWindow final : public QWidget,
                                 public MainPage,
                                 public CallListHost,
                                 public RyMenuOwner,
                                 public RyThreadOwner,
                                 public RyDynamicHelpOwner {
    Q_OBJECT

public:
    /// pageIndex: the notebook slot (PAGE_CALLS, PAGE_CHARGES_1000, PAGE_INCOMING_CALLS).
    CallListPageWindow(AppContext& context, CallListKind kind, std::size_t pageIndex,
                       CallListPrint print);
    ~CallListPageWindow() override;

    CallListPageCore& core() { return *core_; }
    CallListKind kind() const { return core_->kind(); }
    CallListModel& model() const { return *model_; }
    CallListView* view() const { return view_; }
    RyMatrix* summary() const { return summary_; }
    RyEntryField* fileField() const { return fileField_; }
    QPushButton* button(int id) const;
    /// Menu 4096 (no row) and 4100 (over a row), loaded for this page.
    QMenu* menu(int menuId) const;
    /// The row the last popup menu was opened over.
    std::optional<std::size_t> contextRow() const { return contextRow_; }

    /// Opens the popup menu for pos of the list's viewport (as the list's context menu does).
    QMenu* openPopupMenu(const QPoint& pos, bool keyboard);

    // MainPage.
    /// 0x1005: the main window turned to the page, or a transfer ended.
    void refresh() override { core_->reload(); }
    /// 0x2021: a service dialog opened or closed.
    void updateEnabling() override { buttonsChanged(); }
    /// CMD_START_READING: "s~tart lesen" as if pressed, when it is enabled.
    bool command(int id) override;

    // CallListHost.
    WindowRef window() const override;
    OwnerThread* ownerThread() const override;
    void showFileName(const std::string& name) override;
    void buttonsChanged() override;
    void summaryChanged() override;
    void scrollToEnd(bool cursorToLast) override;
    void restartReloadTimer() override;
    void showPage() override;
    void setBusyPointer(bool on) override;

    // RyMenuOwner.
    void menuCommand(int id) override;
    void menuEnd(QMenu* menu) override;

    // RyThreadOwner: the program closes.
    void stopThread(RyThreadId thread) override;

    // RyDynamicHelpOwner: the help of the store read's result box.
    std::optional<QString> ownerHelpText(const QString& panel, int place) override;

protected:
    bool event(QEvent* event) override;

private:
    void buildControls();
    void recordLayout();
    void setUpSummary();
    void deleteRows(std::optional<std::size_t> contextRow);
    void saveRows(std::optional<std::size_t> contextRow);
    void printRows(std::optional<std::size_t> contextRow);
    void showStatistics();
    void searchFile();
    void adaptRowMenu();
    void selectionTouched();
    void showHelp();

    AppContext& context_;
    std::size_t pageIndex_;
    CallListPrint print_;
    RyQtOwnerThread owner_;
    ContextSpeedDialNames names_;
    std::unique_ptr<CallListPageCore> core_;
    CallListModel* model_ = nullptr;
    CallListView* view_ = nullptr;
    RyMatrix* summary_ = nullptr;
    RyEntryField* fileField_ = nullptr;
    QGroupBox* group_ = nullptr;
    QMenu* menuNoRow_ = nullptr;
    QMenu* menuRow_ = nullptr;
    QTimer reloadTimer_;
    std::optional<std::size_t> contextRow_;
    int menuDepth_ = 0;
    /// The field is being given a name by the page: no edit to report.
    bool showingName_ = false;
    /// A summary update after the user's selection gestures is waiting.
    bool selectionUpdatePosted_ = false;
};

/// Makes dialog 2700 of the program's resources a call list page over context, of the kind of
/// its notebook slot. print opens the print dialog; without it printing stays disabled.
void RegisterCallListPages(AppContext& context, CallListPrint print = {});

} // namespace orvel
