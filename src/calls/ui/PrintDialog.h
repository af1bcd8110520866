#pragma once
// The print dialog (dialog 2900): chooses a printer queue of the system or a PDF file, edits the
// job properties, and prints the selected rows of a call list or the subscriber charges on a
// worker thread. The dialog closes when the worker has reported its end; until then "Abbruch"
// and closing only ask it to stop, as it draws from the job the dialog holds.

#include "RyWinLib/ui/RyWindow.h"
#include "calls/PrintLayout.h"

#include <QImage>
#include <QPrinterInfo>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;

namespace orvel {

struct AppContext;
class RyDialogFrame;

inline constexpr int DLG_PRINT = 2900;
inline constexpr int ID_PRINT_PRINTERS = 2901;
inline constexpr int ID_PRINT_SETTINGS = 2902;
inline constexpr int ID_PRINT_COUNT = 2803;
inline constexpr int ID_PRINT_OK = 1;
inline constexpr int ID_PRINT_CANCEL = 2;

/// The last entry of the printer list: printing into a PDF file.
inline constexpr const char* kPdfPrinterEntry = "PDF-Datei";

/// What a print dialog prints: the rows of a call list, the subscriber charges report, or the
/// picture of a statistics window.
struct PrintRequest {
    PrintKind kind = PrintKind::PRINT_CALLS;
    CallListKind listKind = CallListKind::CALLS_LOG;
    /// PRINT_CALLS: the rows, their names and the record file.
    std::unique_ptr<RecordSelection> selection;
    /// PRINT_SUBSCRIBER_CHARGES: the report text.
    std::string report;
    /// PRINT_STATISTICS: the charts as the window shows them, made on the window thread (the
    /// worker must not touch widgets), and the record file they were made of.
    QImage picture;
    std::string recordFile;

    static PrintRequest calls(std::unique_ptr<RecordSelection> selection, CallListKind kind);
    static PrintRequest subscriberCharges(std::string report);
    static PrintRequest statistics(QImage picture, std::string recordFile);
};

/// What a print job draws from; shared by the dialog and its worker, so that neither can free it
/// under the other.
struct PrintJob {
    PrintRequest request;
    /// Set by "Abbruch", closing and the program's end while the worker runs.
    std::atomic<bool> cancel{false};
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    PrintEnd end = PrintEnd::Done;
};

/// Draws the job's document on its open painter and ends the document: aborted when cancelled.
void RunPrintJob(PrintJob& job);

class PrintDialog : public QWidget, public RyThreadOwner {
    Q_OBJECT

public:
    PrintDialog(AppContext& context, std::shared_ptr<PrintJob> job);
    ~PrintDialog() override;

    QComboBox* printers() const { return printers_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* settingsButton() const { return settings_; }
    QLabel* countText() const { return count_; }
    /// The worker runs.
    bool printing() const { return printing_; }
    const std::shared_ptr<PrintJob>& job() const { return job_; }

    /// The PDF file last chosen (or proposed) for the "PDF-Datei" entry.
    const std::string& pdfFileName() const { return pdfName_; }

    void stopThread(RyThreadId thread) override;
    void threadDone(RyThreadId thread) override;

private:
    void fillPrinters();
    void choose(int index);
    void editSettings();
    void startPrinting();
    void cancelClicked();
    void closeDialog();
    /// The printer of the chosen entry with the stored properties if they belong to it; nullptr
    /// when the entry is no printer any more.
    std::unique_ptr<QPrinter> makePrinter(int index) const;
    std::string entryPrinterName(int index) const;
    void saveProfile();

    AppContext& context_;
    std::shared_ptr<PrintJob> job_;
    QComboBox* printers_ = nullptr;
    QPushButton* settings_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<QPrinterInfo> queues_;
    std::optional<PrinterData> printerData_;
    std::string pdfName_;
    bool printing_ = false;
};

/// Opens the print dialog for request as a dialog window of owner's frame ("Gespräche Drucken"
/// or "Teilnehmergebühren Drucken"); nullptr when it could not be opened.
RyDialogFrame* StartPrintDialog(QWidget* owner, AppContext& context, PrintRequest request);

/// The print dialog inside a dialog window, or nullptr.
PrintDialog* PrintDialogOf(RyDialogFrame* frame);

} // namespace orvel
