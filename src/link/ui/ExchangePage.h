#pragma once
// The exchange page ("~Anlage", dialog 1500): three buttons under "Daten auslesen" and three
// under "Daten schreiben" that start the transfers of the configuration, the speed dial and the
// subscriber data. A started job gets the progress dialog, its worker is registered with the
// page, its button is disabled and every page updates its enabled state; when it has ended the
// page settles the data set, closes the progress dialog once nothing runs any more, rebuilds
// the page set and has every page refresh. Its context menu switches two safeguards of the
// writes, kept in the profile: the exchange's data read and saved before a write, and the data
// read back after it and compared with what was sent.

#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/Settings.h"
#include "data/DataSet.h"
#include "link/TransferJobs.h"
#include "link/ui/ProgressDialog.h"
#include "pages/ui/MainPage.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QPushButton;

namespace orvel {

struct AppContext;
class RyNotebook;

/// The service page's command that reads the exchange's identification.
inline constexpr int CMD_IDENTIFY_EXCHANGE = 301;

/// The items of the page's context menu.
inline constexpr int CMD_BACKUP_BEFORE_WRITE = 1510;
inline constexpr int CMD_VERIFY_AFTER_WRITE = 1511;
/// Where the backups go: this folder beside the settings profile.
inline constexpr const char* kBackupFolder = "Sicherungen";

class ExchangePage : public QWidget, public MainPage, public RyThreadOwner, public RyMenuOwner {
    Q_OBJECT

public:
    explicit ExchangePage(AppContext& context);
    ~ExchangePage() override;

    /// The six job tags start their jobs; anything else is not this page's.
    bool command(int id) override;
    void refresh() override { updateButtons(); }
    void updateEnabling() override { updateButtons(); }

    /// RYM_STOPTHREAD: every job of the link is told to stop.
    void stopThread(RyThreadId thread) override;

    /// The button of a job tag, or nullptr.
    QPushButton* button(std::uint32_t tag) const;
    /// The progress dialog while jobs run, else nullptr.
    ProgressDialog* progressDialog() const { return progress_; }

    /// PG_UPDATE_ENABLING (0x2021): the buttons by what runs and what the data sets hold.
    void updateButtons();

    /// The two safeguards as chosen in the context menu.
    void menuCommand(int id) override;
    const SafeWriteSettings& safeWrites() const { return safeWrites_; }
    /// The context menu (its check marks are set when it opens).
    QMenu* safeWriteMenu() const { return menu_; }
    /// The directory the backups of this page go to.
    std::string backupDirectory() const;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    /// A write with its safeguards on: the backup read before it, the read back after it.
    struct SafeWrite {
        enum class Step { Backup, Write, Verify };
        Step step = Step::Write;
        std::uint32_t writeTag = 0;
        /// The data set as it was before a read of the safeguards replaced it.
        std::optional<DataSet> kept;
        /// What the write sent.
        std::vector<std::uint8_t> written;
    };

    /// Starts the write of tag with the safeguards chosen; false when nothing was started.
    bool startSafeWrite(std::uint32_t tag);
    /// The next step after a job of a safe write has ended.
    void continueSafeWrite(const TransferResult& result);
    /// Saves the data set just read into the backup directory; false after telling why not.
    bool saveBackup(const DataSet& read);
    /// Puts back the data set a safeguard's read replaced, so that the pages show it again.
    void restoreKept();
    void refreshAllPages();
    bool start(std::uint32_t tag);
    /// Reads the exchange's version text, which tells its family, and starts the transfer of tag
    /// when it has ended. false when the read could not be started.
    bool identifyThenStart(std::uint32_t tag);
    void completed(const TransferResult& result);
    void closeProgressIfIdle();
    RyNotebook* notebook() const;

    AppContext& context_;
    std::array<QPushButton*, 3> readButtons_{};
    std::array<QPushButton*, 3> writeButtons_{};
    QPointer<ProgressDialog> progress_;
    /// The identification read runs; the transfer waits for it.
    bool identifying_ = false;
    /// The identification was tried for the transfer being started now.
    bool identified_ = false;
    /// Transfers asked for while the identification runs, in the order they were asked for.
    std::vector<std::uint32_t> waiting_;
    SafeWriteSettings safeWrites_;
    QMenu* menu_ = nullptr;
    std::optional<SafeWrite> safeWrite_;
};

/// Makes dialog 1500 of the program's resources an exchange page over context.
void RegisterExchangePage(AppContext& context);

} // namespace orvel
