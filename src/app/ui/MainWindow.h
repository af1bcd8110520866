#pragma once
// The main window: the frame "Vizivuv - Konfig" whose client is the notebook. It owns the
// program's data for its life: at creation it reads the settings, sets up the ports, builds the
// pages the data allow and warns about a write that did not finish; it keeps the page set in
// step with the data, hands the serial port to the link, answers the menus, asks before the
// program closes and saves the settings when it ends.

#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/ui/FaxBinding.h"
#include "link/LinkWindows.h"

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvel {

struct AppContext;
class RyFrameContext;
class RyFrameWindow;
class RyQtOwnerThread;

inline constexpr const char* kMainTitle = "Vizivuv - Konfig";
/// The client size of a first start when the notebook knows no page size.
inline constexpr int kMainClientWidth = 640;
inline constexpr int kMainClientHeight = 440;
/// The window id of the main window's notebook.
inline constexpr int kMainNotebookId = 0x0101;
/// The message id of the main window's close query.
inline constexpr std::uint32_t kMainCloseQueryMsg = 0x100E;

inline constexpr const char* kTransferErrorTitle = "Übertragungsfehler";
inline constexpr const char* kDataOkQuestion = "Wahren die Anlagendaten OK?";
inline constexpr std::uint16_t kUnfinishedWriteHelpId = 5200;
inline constexpr std::uint16_t kDataOkHelpId = 5300;

class MainClient : public QWidget,
                   public RyClient,
                   public RyNotebookOwner,
                   public PortHandover,
                   public PageSetView {
    Q_OBJECT

public:
    /// Runs the creation steps: settings, logo, ports, notebook, pages, the warning about an
    /// unfinished write.
    MainClient(RyFrameWindow& frame, AppContext& context);
    ~MainClient() override;

    RyNotebook* notebook() const { return notebook_; }
    /// Still being created: a rebuild of the page set from outside waits until it is done.
    bool initialising() const { return initialising_; }

    /// Inserts page index, or gives it its current texts when it is there (0x1000).
    void insertPage(std::size_t index);
    /// Deletes page index (0x1001).
    void deletePage(std::size_t index);
    /// Brings the page set in line with the data sets (0x1004).
    void rebuildPageSet(bool duringCreation) override;
    /// Turns the notebook to page index (0x1023).
    void turnToPage(std::size_t index) override;
    /// Presses "s~tart lesen" on the call-list pages (0x1021).
    void startReadingCallLists();
    /// Re-creates the notebook in the stored style (0x1030).
    void recreateNotebook() override;
    /// Goes back to the standard notebook style (0x2019).
    void resetNotebookStyle();
    /// The close query (0x100E): 0 lets the program close.
    std::uint32_t closeQuery();
    /// Writes the settings (the desktop's save request, and the program's end).
    void saveApplication();
    /// "~Produktinformation".
    void showProductBox();

    void noPosition(std::uint32_t flags) override;

    void notebookPageSelectionPending(RyNotebook& notebook, std::uint32_t oldPage,
                                      std::uint32_t newPage) override;
    void notebookPageSelected(RyNotebook& notebook, std::uint32_t oldPage,
                              std::uint32_t newPage) override;
    void notebookPageIds(RyNotebook& notebook, const std::vector<std::uint32_t>& ids) override;
    void notebookStandardLayout() override;

    void FaxPortHandover(PortHandoverStep step, std::size_t portIndex,
                         const std::string& device) override;

private:
    void addMenus();
    void setUpPorts();
    void warnAboutUnfinishedWrites();
    /// The reads the command line asked for ("/RCfg", "/RKwz", "/RTln"), each after the question
    /// about unsaved changes of the data it replaces.
    void startCommandLineReads();
    void removePage(std::size_t index);
    void post(std::function<void()> call);

    RyFrameWindow& frame_;
    AppContext& context_;
    RyNotebook* notebook_ = nullptr;
    bool initialising_ = true;
    std::unique_ptr<RyQtOwnerThread> windowThread_;
    QObject* inputHook_ = nullptr;
    /// The bound hook library and the fax program's hand-over; none when it is not bound.
    std::unique_ptr<FaxBinding> fax_;
};

/// The close query's decisions: the question about a write marker left from the last run
/// (Yes deletes the markers, No refuses, Cancel goes on), then the questions about unsaved
/// configuration, speed-dial and subscriber data. 0 allows closing.
std::uint32_t MainCloseQuery(AppContext& context, WindowRef owner);

/// Creates and shows the main frame over the application's context, where it was last closed.
/// The frame owns frameContext from then on.
/// What the start keeps in the profile is written once, when the frame stands.
RyFrameWindow* CreateMainWindow(AppContext& context, std::unique_ptr<RyFrameContext> frameContext);
/// Writes the main frame's position and the settings to the profile in one write, leaving the
/// frame as it is (for an end that cannot wait to take the windows down).
void SaveMainWindow(RyFrameWindow* frame);
/// Destroys the main frame; its position and the settings reach the profile in one write.
void DestroyMainWindow(RyFrameWindow* frame);

} // namespace orvel
