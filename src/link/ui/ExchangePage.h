#pragma once
// The exchange page ("~Anlage", dialog 1500): three buttons under "Daten auslesen" and three
// under "Daten schreiben" that start the transfers of the configuration, the speed dial and the
// subscriber data. A started job gets the progress dialog, its worker is registered with the
// page, its button is disabled and every page updates its enabled state; when it has ended the
// page settles the data set, closes the progress dialog once nothing runs any more, rebuilds
// the page set and has every page refresh.

#include "RyWinLib/ui/RyWindow.h"
#include "link/TransferJobs.h"
#include "link/ui/ProgressDialog.h"
#include "pages/ui/MainPage.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QPushButton;

namespace orvel {

struct AppContext;
class RyNotebook;

/// The service page's command that reads the exchange's identification.
inline constexpr int CMD_IDENTIFY_EXCHANGE = 301;

class ExchangePage : public QWidget, public MainPage, public RyThreadOwner {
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

protected:
    bool event(QEvent* event) override;

private:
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
};

/// Makes dialog 1500 of the program's resources an exchange page over context.
void RegisterExchangePage(AppContext& context);

} // namespace orvel
