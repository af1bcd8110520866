/*
 * Prints a call list, a subscriber charge report or a statistics picture on a printer or into a
 * PDF file. startPrinting() puts a printer and an open painter into the shared PrintJob and starts
 * a thread running RunPrintJob(), which draws the picture itself or lets a layout function send
 * pages to a StepPainter. While that runs, the dialog only sets the job's cancel flag;
 * threadDone() then releases painter and printer, in this order, and closes the dialog. The
 * printer choice and settings come from the profile in fillPrinters(), and the destructor writes
 * them back.
 */
#include "calls/ui/PrintDialog.h"

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyText.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RyFonts.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "pages/ui/PageHelpers.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

namespace orvel {
namespace {

constexpr const char* kDefaultPrinterKey = "DefaultPrinter";
constexpr const char* kPrinterDataKey = "PrinterData";
constexpr const char* kErrorTitle = "Orvel - Drucken";
constexpr const char* kDeviceContextFailed = "Gerätekontext konnte nicht geöffnet werden.\n";
// What the device context failures stand for here: a queue that is no printer any more, and a
// printer or file the document cannot be started on.
constexpr std::uint32_t kNoSuchPrinter = 0x2067;
constexpr std::uint32_t kCannotOpenPdf = 0x2097;
constexpr std::uint32_t kCannotOpenQueue = 0x207C;
constexpr std::size_t kPrinterNameSize = 260;
/// Hundredths of a millimetre per inch.
constexpr double kUnitsPerInch = 2540.0;
/// Lines of the call list frame, 0.2 mm wide.
constexpr double kPenWidth = 20.0;

// Takes the settings out of a printer in a form the profile can hold, under the name of the list
// entry they belong to. Enum values are stored as plain numbers, which apply() has to check when
// they come back.
PrinterData capture(const QPrinter& printer, std::string name) {
    PrinterData data;
    data.printer = std::move(name);
    const QPageLayout layout = printer.pageLayout();
    data.pageSizeId = static_cast<std::int32_t>(layout.pageSize().id());
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    // Stored in hundredths of a millimetre: A4 with 210 x 297 mm becomes 21000 x 29700.
    data.pageWidth = static_cast<std::int32_t>(std::lround(size.width() * 100));
    data.pageHeight = static_cast<std::int32_t>(std::lround(size.height() * 100));
    data.orientation = static_cast<std::int32_t>(layout.orientation());
    data.duplex = static_cast<std::int32_t>(printer.duplex());
    data.copies = printer.copyCount();
    data.colorMode = static_cast<std::int32_t>(printer.colorMode());
    return data;
}

// The reverse of capture(). The data may come from the profile, so page size, duplex mode and copy
// count are range-checked, and a value that fails leaves the printer's own setting in place.
void apply(QPrinter& printer, const PrinterData& data) {
    const auto id = static_cast<QPageSize::PageSizeId>(data.pageSizeId);
    // A custom id says nothing about the size, so the stored measures are needed and must both be
    // positive.
    if (id == QPageSize::Custom) {
        if (data.pageWidth > 0 && data.pageHeight > 0)
            printer.setPageSize(QPageSize(QSizeF(data.pageWidth / 100.0, data.pageHeight / 100.0),
                                          QPageSize::Millimeter));
    } else if (id >= 0 && id <= QPageSize::LastPageSize) {
        printer.setPageSize(QPageSize(id));
    }
    // Whatever is not landscape counts as portrait, and in the same way below whatever is not grey
    // scale counts as colour.
    printer.setPageOrientation(data.orientation == QPageLayout::Landscape ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    if (data.duplex >= QPrinter::DuplexNone && data.duplex <= QPrinter::DuplexShortSide)
        printer.setDuplex(static_cast<QPrinter::DuplexMode>(data.duplex));
    if (data.copies > 0)
        printer.setCopyCount(data.copies);
    printer.setColorMode(data.colorMode == QPrinter::GrayScale ? QPrinter::GrayScale
                                                               : QPrinter::Color);
}

/// The steps of a page on a painter of the device: y turned to go down, units to pixels.
class StepPainter {
public:
    // The painter must already be active, since the resolution is read from its device. At 600 dpi
    // the scale is 600 / 2540, about 0.236 pixels per unit. The object keeps a reference to the
    // painter and must not outlive it.
    StepPainter(QPainter& painter, PrintPageSize page)
        : painter_(painter)
        , page_(page)
        , scaleX_(painter.device()->logicalDpiX() / kUnitsPerInch)
        , scaleY_(painter.device()->logicalDpiY() / kUnitsPerInch) {
        RyCreatePrintFonts(fonts_);
        // 20 units are about 4.7 pixels at 600 dpi; the lower bound of 1 keeps lines visible on a
        // coarse device.
        painter_.setPen(QPen(Qt::black, std::max(1.0, kPenWidth * scaleX_)));
        painter_.setBrush(Qt::NoBrush);
    }

    // Measures text for the layout with the same cached font that drawText() uses, so that
    // computed and drawn positions agree. Dividing by the scale gives units again: 300 pixels at
    // 600 dpi are half an inch, 1270 units.
    std::int32_t width(PrintFont font, std::int32_t size, std::string_view text) {
        const QFontMetricsF& metrics = this->metrics(font, size);
        return static_cast<std::int32_t>(
            std::lround(metrics.horizontalAdvance(
                            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) /
                        scaleX_));
    }

    void draw(const PrintPage& page) {
        for (const PrintStep& step : page) {
            switch (step.kind) {
            case PrintStep::Kind::Text:
                drawText(step);
                break;
            case PrintStep::Kind::Line:
                painter_.drawLine(point(step.x1, step.y1), point(step.x2, step.y2));
                break;
            case PrintStep::Kind::Box:
                // Turning y swaps top and bottom, so a box given from its lower to its upper
                // corner would have a negative height; normalized() puts that right.
                painter_.drawRect(
                    QRectF(point(step.x1, step.y1), point(step.x2, step.y2)).normalized());
                break;
            }
        }
    }

private:
    // A font together with its metrics for the device, kept so that neither is made anew for each
    // text.
    struct Face {
        QFont font;
        QFontMetricsF metrics;
    };

    QPointF point(std::int32_t x, std::int32_t y) const {
        // y counts upwards from the bottom of the page: on a page 29700 units high, y = 29700
        // lands on pixel 0 and y = 0 on the lower edge.
        return {x * scaleX_, (page_.cy - y) * scaleY_};
    }

    // Makes a font on first use and finds it again by font and size. The returned reference stays
    // valid when more are added, because a std::map does not move its elements.
    const Face& face(PrintFont font, std::int32_t size) {
        const auto key = std::pair{font, size};
        auto it = faces_.find(key);
        if (it == faces_.end()) {
            // A font the device lacks falls back to the default font.
            QFont qfont = font > 0 && static_cast<std::size_t>(font) < fonts_.fonts.size() &&
                                  fonts_.fonts[static_cast<std::size_t>(font)]
                              ? *fonts_.fonts[static_cast<std::size_t>(font)]
                              : QFont();
            // 423 units, a sixth of an inch, give 100 pixels at 600 dpi. The lower bound is needed
            // because QFont refuses a pixel size of 0.
            qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scaleY_))));
            qfont.setStretch(QFont::Unstretched);
            it = faces_.emplace(key, Face{qfont, QFontMetricsF(qfont, painter_.device())}).first;
        }
        return it->second;
    }

    const QFontMetricsF& metrics(PrintFont font, std::int32_t size) {
        return face(font, size).metrics;
    }

    void drawText(const PrintStep& step) {
        const Face& chosen = face(step.font, step.size);
        // Sets the font only when it differs from the last one, as neighbouring texts often share
        // it.
        if (painter_.font() != chosen.font)
            painter_.setFont(chosen.font);
        const QString text = QString::fromStdString(step.text);
        QPointF at = point(step.x1, step.y1);
        // x1 is the anchor of the text. With an advance of 400 pixels and the anchor at pixel
        // 1000, centred text starts at 800 and right-aligned text at 600.
        if (step.align != PrintAlign::Left) {
            const qreal advance = chosen.metrics.horizontalAdvance(text);
            at.rx() -= step.align == PrintAlign::Centre ? advance / 2 : advance;
        }
        painter_.drawText(at, text);
    }

    QPainter& painter_;
    PrintPageSize page_;
    double scaleX_;
    double scaleY_;
    RyPrintFonts fonts_;
    std::map<std::pair<PrintFont, std::int32_t>, Face> faces_;
};

// Size includes room for a terminator, as in a fixed buffer: with 260, a text of 260 bytes or more
// keeps 259. It counts bytes, not characters, and must be at least 1.
std::string cut(std::string text, std::size_t size) {
    if (text.size() >= size)
        text.resize(size - 1);
    return text;
}

/// What the dialog's template is made with.
struct PrintStart {
    AppContext& context;
    std::shared_ptr<PrintJob> job;
};

RyResourceModule& printModule() {
    static RyResourceModule module;
    module.addDialogIfAbsent(DLG_PRINT, [](void* params) -> QWidget* {
        auto* start = static_cast<PrintStart*>(params);
        // The dialog takes its own share of the job, which therefore outlives the PrintStart on
        // the caller's stack.
        return new PrintDialog(start->context, start->job);
    });
    return module;
}

} // namespace

// A null selection is allowed; it counts as 0 rows in the dialog and prints as an empty list.
PrintRequest PrintRequest::calls(std::unique_ptr<RecordSelection> selection, CallListKind kind) {
    PrintRequest request;
    request.kind = PrintKind::PRINT_CALLS;
    request.listKind = kind;
    request.selection = std::move(selection);
    return request;
}

PrintRequest PrintRequest::subscriberCharges(std::string report) {
    PrintRequest request;
    request.kind = PrintKind::PRINT_SUBSCRIBER_CHARGES;
    request.report = std::move(report);
    return request;
}

// The record file is not read for printing; it only gives the folder proposed for a PDF file.
PrintRequest PrintRequest::statistics(QImage picture, std::string recordFile) {
    PrintRequest request;
    request.kind = PrintKind::PRINT_STATISTICS;
    request.picture = std::move(picture);
    request.recordFile = std::move(recordFile);
    return request;
}

namespace {

/// The picture as large as the page allows, keeping its proportions, at the top of the page.
PrintEnd printPicture(const QImage& picture, QPainter& painter, QPrinter& printer,
                      const std::atomic<bool>& cancel) {
    // The flag is looked at once; a cancel that comes during the drawing of the single page no
    // longer stops it.
    if (cancel)
        return PrintEnd::Cancelled;
    const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
    // A picture of 1000 x 2000 on an area of 4500 x 6500 pixels becomes 3250 x 6500, and the line
    // that draws it starts (4500 - 3250) / 2 = 625 pixels from the left.
    const QSize size = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((area.width() - size.width()) / 2, 0), size), picture);
    return PrintEnd::Done;
}

} // namespace

// Runs on the job's thread. The job must hold a valid printer and a painter already begun on it.
// Both ways through end the painter and leave the outcome in job.end, but the objects themselves
// stay for the dialog to release.
void RunPrintJob(PrintJob& job) {
    QPainter& painter = *job.painter;
    QPrinter& printer = *job.printer;
    if (job.request.kind == PrintKind::PRINT_STATISTICS) {
        job.end = printPicture(job.request.picture, painter, printer, job.cancel);
        // Aborting has to come before painter.end(), which would otherwise finish the document
        // normally.
        if (job.end == PrintEnd::Cancelled)
            printer.abort();
        if (painter.isActive())
            painter.end();
        return;
    }
    // The layout works in hundredths of a millimetre on the printable area: a width of 190.5 mm
    // becomes 19050.
    const QRectF area = printer.pageRect(QPrinter::Millimeter);
    const PrintPageSize page{static_cast<std::int32_t>(std::lround(area.width() * 100)),
                             static_cast<std::int32_t>(std::lround(area.height() * 100))};
    StepPainter steps(painter, page);
    bool first = true;
    // Receives the pages one by one from the layout. Beginning the painter has already opened the
    // first page, so newPage() is called only from the second on: three pages need two calls, and
    // a call for the first would leave a blank sheet in front. A false result reports that no
    // further page could be started.
    const PrintPageSink sink = [&](const PrintPage& drawn) {
        if (!first && !printer.newPage())
            return false;
        first = false;
        steps.draw(drawn);
        return true;
    };
    const PrintRequest& request = job.request;
    if (request.kind == PrintKind::PRINT_CALLS) {
        // Stands in for a missing selection, so that the layout gets a valid reference in either
        // case.
        static const RecordSelection kNone;
        job.end = LayoutCallList(request.listKind, request.selection ? *request.selection : kNone,
                                 page, job.cancel, sink);
    } else {
        // This layout has to know text widths, so it gets a measuring function from the same
        // StepPainter that draws the pages.
        job.end = LayoutSubscriberCharges(
            request.report, page,
            [&steps](PrintFont font, std::int32_t size, std::string_view text) {
                return steps.width(font, size, text);
            },
            job.cancel, sink);
    }
    if (job.end == PrintEnd::Cancelled)
        printer.abort();
    if (painter.isActive())
        painter.end();
}

PrintDialog::PrintDialog(AppContext& context, std::shared_ptr<PrintJob> job)
    : context_(context)
    , job_(std::move(job)) {
    printers_ = new QComboBox(this);
    RySetWindowId(printers_, ID_PRINT_PRINTERS);
    settings_ = new QPushButton(PageText("Ein~stellungen..."), this);
    RySetWindowId(settings_, ID_PRINT_SETTINGS);
    print_ = new QPushButton(QStringLiteral("Drucken"), this);
    RySetWindowId(print_, ID_PRINT_OK);
    print_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Abbruch"), this);
    RySetWindowId(cancel_, ID_PRINT_CANCEL);
    auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
    count_ = new QLabel(this);
    RySetWindowId(count_, ID_PRINT_COUNT);
    // Only a call list has a number of rows to tell; for the other kinds the label stays empty.
    if (job_->request.kind == PrintKind::PRINT_CALLS)
        count_->setText(QString::fromStdString(
            PrintSelectionText(job_->request.selection ? job_->request.selection->count() : 0)));

    auto* layout = new QVBoxLayout(this);
    auto* chooser = new QHBoxLayout;
    chooser->addWidget(printers_, 1);
    chooser->addWidget(settings_);
    layout->addLayout(chooser);
    layout->addWidget(count_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {print_, cancel_, help})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    printers_->setMinimumContentsLength(32);
    resize(sizeHint());

    connect(printers_, &QComboBox::currentIndexChanged, this, &PrintDialog::choose);
    connect(settings_, &QPushButton::clicked, this, &PrintDialog::editSettings);
    connect(print_, &QPushButton::clicked, this, &PrintDialog::startPrinting);
    connect(cancel_, &QPushButton::clicked, this, &PrintDialog::cancelClicked);
    connect(help, &QPushButton::clicked, this, [this] { ShowPageHelp(this); });

    // The PDF file goes beside the record file (or the saved charge list) by default.
    std::filesystem::path besides =
        job_->request.kind == PrintKind::PRINT_CALLS && job_->request.selection
            ? std::filesystem::path(job_->request.selection->fileName)
        : job_->request.kind == PrintKind::PRINT_STATISTICS
            ? std::filesystem::path(job_->request.recordFile)
            : std::filesystem::path(context_.callFileName(CallFileName::SubscriberChargeText));
    // Only the folder is taken from the path chosen above. A call list without a selection also
    // falls through to the folder of the charge text.
    pdfName_ = (besides.parent_path() / (PrintDocumentName(job_->request.kind) + ".pdf")).string();
    // Comes last, because it fills the combo box and ends by passing the chosen entry to the
    // context.
    fillPrinters();
}

PrintDialog::~PrintDialog() {
    // Saved on destruction, so the choice is kept whether the dialog ended by printing or by
    // cancelling.
    saveProfile();
}

void PrintDialog::fillPrinters() {
    const QList<QPrinterInfo> available = QPrinterInfo::availablePrinters();
    // The entry at index i of the combo box belongs to queues_[i], and the PDF entry follows them
    // all. With two queues, index 2 is PDF. makePrinter(), entryPrinterName() and startPrinting()
    // rely on this order.
    queues_.assign(available.begin(), available.end());
    const QString systemDefault = QPrinterInfo::defaultPrinterName();
    int chosen = -1;
    // Adding the first item changes the current index, which would run choose() and put a passing
    // name into the context. The blocker prevents that, and choose() is called once by hand at the
    // end.
    const QSignalBlocker blocker(printers_);
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        const QPrinterInfo& queue = queues_[i];
        printers_->addItem(queue.description().isEmpty() ? queue.printerName()
                                                         : queue.description());
        if (chosen < 0 && queue.printerName() == systemDefault)
            chosen = static_cast<int>(i);
    }
    printers_->addItem(QString::fromUtf8(kPdfPrinterEntry));

    const RyContext& names = context_.frame;
    if (const auto last =
            names.profile->queryText(names.applicationName, kDefaultPrinterKey, kPrinterNameSize)) {
        // The printer used last wins over the system default. It is searched by the shown text, as
        // saveProfile() stores that; if it is gone, the system default stays chosen.
        const int found = printers_->findText(QString::fromStdString(*last));
        if (found >= 0)
            chosen = found;
    }
    if (const auto block = names.profile->queryData(names.applicationName, kPrinterDataKey))
        printerData_ = DecodePrinterData(*block);
    // With no match at all the first entry is taken, which is the PDF entry when there are no
    // queues.
    printers_->setCurrentIndex(std::max(chosen, 0));
    choose(printers_->currentIndex());
}

void PrintDialog::choose(int index) {
    // Index -1 means no current entry and leaves the name in the context as it was.
    if (index >= 0)
        context_.printerName = cut(printers_->itemText(index).toStdString(), kPrinterNameSize);
}

// Gives the queue's own name and not the description the list may show. Settings are stored and
// looked up under this name, so capture() and makePrinter() must both use it.
std::string PrintDialog::entryPrinterName(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= queues_.size())
        return kPdfPrinterEntry;
    return queues_[static_cast<std::size_t>(index)].printerName().toStdString();
}

// Builds a new printer for an entry and gives it the stored settings if they belong to that entry;
// otherwise it keeps its defaults. Returns nullptr when the queue no longer yields a valid
// printer. The PDF entry cannot fail here.
std::unique_ptr<QPrinter> PrintDialog::makePrinter(int index) const {
    std::unique_ptr<QPrinter> printer;
    if (index < 0 || static_cast<std::size_t>(index) >= queues_.size()) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer = std::make_unique<QPrinter>(queues_[static_cast<std::size_t>(index)],
                                             QPrinter::HighResolution);
        if (!printer->isValid())
            return nullptr;
    }
    if (const auto stored = PrinterDataFor(printerData_, entryPrinterName(index)))
        apply(*printer, *stored);
    return printer;
}

void PrintDialog::editSettings() {
    if (printing_)
        return;
    const int index = printers_->currentIndex();
    std::unique_ptr<QPrinter> printer = makePrinter(index);
    if (!printer)
        return;
    // exec() runs its own event loop, so the dialog is disabled meanwhile and takes no second
    // click on its buttons.
    setEnabled(false);
    QPrintDialog dialog(printer.get(), this);
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    // Only one set of settings is kept: accepting them for one printer replaces those of another.
    // Cancelling leaves the old set.
    if (dialog.exec() == QDialog::Accepted)
        printerData_ = capture(*printer, entryPrinterName(index));
    setEnabled(true);
}

// Prepares everything that can fail on the dialog's side before the thread starts. Up to that
// point each failure simply returns, and the dialog stays open for another choice.
void PrintDialog::startPrinting() {
    if (printing_)
        return;
    const int index = printers_->currentIndex();
    // An index of -1 becomes a huge number in the cast and counts as PDF, in agreement with
    // makePrinter().
    const bool toPdf = static_cast<std::size_t>(index) >= queues_.size();
    if (toPdf && SelectFile(RyRef(this), pdfName_, "*.pdf", FileDialogKind::Save) != 0)
        return;
    std::unique_ptr<QPrinter> printer = makePrinter(index);
    if (!printer) {
        RyMessageBox(RyRef(this), kDeviceContextFailed + DeviceContextErrorText(kNoSuchPrinter),
                     kErrorTitle, 0, MB_OK | MB_ERROR);
        return;
    }
    // Document name and output file must be set before begin(), which starts the document with
    // them.
    printer->setDocName(QString::fromStdString(PrintDocumentName(job_->request.kind)));
    if (toPdf)
        printer->setOutputFileName(QString::fromStdString(pdfName_));
    auto painter = std::make_unique<QPainter>();
    // On failure the locals clean up by themselves: the painter was declared after the printer and
    // is destroyed before it.
    if (!painter->begin(printer.get())) {
        RyMessageBox(RyRef(this),
                     kDeviceContextFailed +
                         DeviceContextErrorText(toPdf ? kCannotOpenPdf : kCannotOpenQueue),
                     kErrorTitle, 0, MB_OK | MB_ERROR);
        return;
    }
    // The job must be complete before the thread starts, as RunPrintJob() uses both at once.
    // Moving the pointers does not move the printer, so the painter's device stays valid.
    job_->printer = std::move(printer);
    job_->painter = std::move(painter);
    job_->cancel = false;
    // Cancel is left enabled, since it is the way to stop the running job.
    for (QWidget* control : {static_cast<QWidget*>(printers_), static_cast<QWidget*>(print_),
                             static_cast<QWidget*>(settings_)})
        control->setEnabled(false);
    printing_ = true;
    // The function holds its own share of the job, so the job exists as long as the thread may use
    // it.
    std::function<void()> work = [job = job_] { RunPrintJob(*job); };
    if (!StartJobThread(RyRef(this), "PrintJob", work)) {
        printing_ = false;
        // No thread took the job, so it is undone here: abort before end() so that no document is
        // completed, then the painter goes before the printer it paints on.
        job_->printer->abort();
        job_->painter->end();
        job_->painter.reset();
        job_->printer.reset();
        for (QWidget* control : {static_cast<QWidget*>(printers_), static_cast<QWidget*>(print_),
                                 static_cast<QWidget*>(settings_)})
            control->setEnabled(true);
    }
}

void PrintDialog::cancelClicked() {
    // The worker draws from the job until it reports its end; the dialog waits for that.
    if (printing_) {
        // Only asks the worker to stop; closing follows in threadDone().
        job_->cancel = true;
        return;
    }
    closeDialog();
}

void PrintDialog::stopThread(RyThreadId) {
    // Sets the flag and returns without waiting, so the printer and painter may still be in use
    // after this call.
    job_->cancel = true;
}

void PrintDialog::threadDone(RyThreadId) {
    // The worker has finished with the job, so its painter and printer can go, the painter first
    // because it refers to the printer. The dialog then closes whatever the outcome was.
    printing_ = false;
    job_->painter.reset();
    job_->printer.reset();
    closeDialog();
}

void PrintDialog::closeDialog() {
    // Closing goes through the surrounding frame; a dialog without one stays as it is.
    if (QWidget* frame = RyFindFrameParent(this))
        windowSystem().postQuit(RyRef(frame));
}

void PrintDialog::saveProfile() {
    const RyContext& names = context_.frame;
    // Writes the shown text, which is what fillPrinters() searches for next time.
    if (printers_->currentIndex() >= 0)
        names.profile->writeText(names.applicationName, kDefaultPrinterKey,
                                 printers_->currentText().toStdString());
    // Without any settings the block already in the profile is left untouched.
    if (printerData_)
        names.profile->writeData(names.applicationName, kPrinterDataKey,
                                 EncodePrinterData(*printerData_));
}

RyDialogFrame* StartPrintDialog(QWidget* owner, AppContext& context, PrintRequest request) {
    RyFrameContext* parent = owner ? RyGetContext(RyRef(owner)) : nullptr;
    if (!parent)
        return nullptr;
    auto job = std::make_shared<PrintJob>();
    // Read before the request is moved into the job, since the title needs it afterwards.
    const PrintKind kind = request.kind;
    job->request = std::move(request);
    // createParams points to this local object, so the dialog must be constructed before this
    // function returns.
    PrintStart start{context, job};

    RyDialogWindowParams params;
    params.owner = owner;
    params.title = PrintDialogTitle(kind);
    params.dialogId = DLG_PRINT;
    params.context = RyCreateContext(*parent, "", "Drucken");
    params.context->setHelpTable(parent->helpTable());
    params.module = &printModule();
    params.createParams = &start;
    return RyCreateDialogWindow(std::move(params));
}

PrintDialog* PrintDialogOf(RyDialogFrame* frame) {
    // Gives nullptr for a missing frame, a frame without a window, or one that holds another kind
    // of dialog.
    return frame && frame->secWindow() ? qobject_cast<PrintDialog*>(frame->secWindow()->dialog())
                                       : nullptr;
}

} // namespace orvel
