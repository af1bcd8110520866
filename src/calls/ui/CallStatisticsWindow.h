#pragma once
// The statistics of a call list's rows (the selection, or the whole list when nothing is
// selected), in a dialog window of its own: the period and the totals above four charts (amount
// per subscriber, calls per day, calls per hour of the day, the most called numbers with their
// names). The figures come from BuildCallStatistics; the window only draws them. It prints
// through the print dialog (which also makes PDF files) and saves itself as a PNG picture.

#include "calls/CallReports.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace orvel {

struct AppContext;
class RyDialogFrame;

inline constexpr int DLG_CALL_STATISTICS = 2750;
inline constexpr int ID_STATISTICS_HEADER = 2751;
inline constexpr int ID_STATISTICS_PRINT = 2752;
inline constexpr int ID_STATISTICS_PICTURE = 2753;
/// The statistics' help panel.
inline constexpr const char* kStatisticsPanel = "PanelStatistik";

/// The line above the charts: "Gespräche vom 03.04.1997 bis 02.05.1997: 4 Gespräche,
/// 11 Einheiten, 1,32 DM" (with the duration for the charge store, the count only for the
/// incoming calls; "keine Gespräche" without any).
std::string StatisticsHeaderText(CallListKind kind, const CallStatistics& stats);

class CallStatisticsDialog : public QWidget {
    Q_OBJECT

public:
    CallStatisticsDialog(AppContext& context, CallListKind kind, CallStatistics stats,
                         std::string recordFile);

    const CallStatistics& statistics() const { return stats_; }
    QLabel* header() const { return header_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* pictureButton() const { return picture_; }
    /// The charts and the line above them, as printed and saved.
    QImage picture();

    /// "Drucken...": the print dialog for the picture.
    void print();
    /// "Als Bild speichern...": asks for a file and saves the picture as PNG.
    void savePicture();

protected:
    bool event(QEvent* event) override;

private:
    AppContext& context_;
    CallListKind kind_;
    CallStatistics stats_;
    std::string recordFile_;
    QWidget* charts_ = nullptr;
    QLabel* header_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* picture_ = nullptr;
};

/// Opens the statistics of rows as a dialog window of owner's frame ("Statistik: Gespräche");
/// nullptr when it could not be opened.
RyDialogFrame* StartCallStatistics(QWidget* owner, AppContext& context, CallListKind kind,
                                   const RecordSelection& rows);

/// The statistics dialog inside a dialog window, or nullptr.
CallStatisticsDialog* CallStatisticsOf(RyDialogFrame* frame);

} // namespace orvel
