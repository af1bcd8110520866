// The print dialog prints into PDF files that poppler reads back: the call list with its page
// breaks and page sums, the subscriber charges; it waits for its worker before it closes, and
// it keeps job properties only for the printer they were made for.

#include "calls/ui/PrintTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <QPageLayout>
#include <QPrinter>

using namespace orvel;
using namespace orvel::test;

namespace {

// Opens a dialog for the request and selects the last printer entry, the PDF file. The frame goes
// back through the reference because the tests wait for it to close; its QPointer turns null once
// the frame is deleted. The result is null when the frame holds no dialog, so each test checks it
// first.
PrintDialog* openDialog(PrintFixture& fixture, PrintRequest request,
                        QPointer<RyDialogFrame>& frame) {
    frame = StartPrintDialog(fixture.owner, fixture.app, std::move(request));
    PrintDialog* dialog = PrintDialogOf(frame);
    if (dialog)
        dialog->printers()->setCurrentIndex(dialog->printers()->count() - 1);
    return dialog;
}

/// The page of a PDF printer in hundredths of a millimetre, as the worker lays it out.
PrintPageSize pdfPage(const std::optional<PrinterData>& data = std::nullopt) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (data && data->orientation == QPageLayout::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);
    // pageRect leaves out the margins, so this is the printable area and not the whole sheet.
    const QRectF area = printer.pageRect(QPrinter::Millimeter);
    // Rounding keeps a value such as 27699.9999, from a 277 mm side, at 27700; a plain cast would
    // cut it to 27699 and could move a page break.
    return {static_cast<std::int32_t>(std::lround(area.width() * 100)),
            static_cast<std::int32_t>(std::lround(area.height() * 100))};
}

// Gives -1 when pdfinfo's output has no page line, as for a file it cannot read. No real count
// equals that, so the comparison in the test fails.
int pdfPages(const QString& file) {
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto match = pages.match(Poppler(QStringLiteral("pdfinfo"), {file}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The same number as first and last page limits the output to one page, counted from 1. -layout
// keeps the columns where they stand on the page, and the final "-" sends the text to standard
// output.
QString pdfText(const QString& file, int page) {
    return Poppler(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                    QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-")});
}

} // namespace

class PrintDialogTest : public QObject {
    Q_OBJECT

private slots:
    void callListIntoAPdfFile() {
        PrintFixture fixture("printcalls");
        // The name holds %1, a placeholder of QString::arg. The page check below passes only if
        // the path reaches the paper with it unchanged.
        const std::string records = fixture.dir.file("anlage%1.dat");
        const std::string pdf = fixture.dir.file("gespraeche.pdf");
        auto rows = PrintRows(100, records);
        // The request takes the rows over, so they are copied first: the same rows are laid out
        // again below to get the expected pages.
        const RecordSelection copy = *rows;
        QPointer<RyDialogFrame> frame;
        PrintDialog* dialog = openDialog(
            fixture, PrintRequest::calls(std::move(rows), CallListKind::CALLS_LOG), frame);
        QVERIFY(dialog);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Gespräche Drucken"));
        QCOMPARE(dialog->countText()->text(),
                 QStringLiteral("100 Einträge zum Drucken ausgewählt"));
        QCOMPARE(dialog->printers()->currentText(), QStringLiteral("PDF-Datei"));
        QCOMPARE(dialog->pdfFileName(), fixture.dir.file("Gesprächsdaten.pdf"));
        QImage shot = RyFrameSnapshot(frame);
        QVERIFY(shot.save(ScreenshotDir() + QStringLiteral("/print_dialog.png")));

        fixture.dialogs.chooseFile(pdf);
        // The dialog may be gone once its frame has closed; the job outlives it through this
        // pointer.
        std::shared_ptr<PrintJob> job = dialog->job();
        QVERIFY(fixture.runUntilClosed(frame, [dialog] { dialog->printButton()->click(); }));
        QVERIFY(fixture.dialogs.texts().empty());
        QCOMPARE(job->end, PrintEnd::Done);
        // The file dialog starts in the record file's directory.
        QCOMPARE(fixture.dialogs.fileDialogs().at(0).initialName, fixture.dir.file("*.pdf"));

        // The pages and sums the layout makes for this page size are in the file.
        std::vector<PrintPage> expected;
        // The layout takes a cancel flag. This one stays false, so nothing stops it before the
        // last row.
        const std::atomic<bool> noCancel{false};
        LayoutCallList(CallListKind::CALLS_LOG, copy, pdfPage(), noCancel,
                       [&expected](const PrintPage& page) {
                           expected.push_back(page);
                           return true;
                       });
        // With a single page the test would say nothing about page breaks.
        QVERIFY(expected.size() >= 2);
        const QString file = QString::fromStdString(pdf);
        QCOMPARE(pdfPages(file), static_cast<int>(expected.size()));
        // The vector counts from 0, the tools and the printed page number from 1: expected[0] is
        // checked against page 1, which must read "Seite 1".
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const QString text = pdfText(file, static_cast<int>(p + 1));
            QVERIFY(text.contains(QStringLiteral("Gesprächsdaten - Datei:")));
            QVERIFY(text.contains(QStringLiteral("Seite %1").arg(p + 1)));
            QVERIFY(text.contains(QString::fromStdString(records)));
            QVERIFY(text.contains(QStringLiteral("Summen auf dieser Seite:")));
            for (const PrintStep& step : expected[p]) {
                // Only texts in font 2 that name an amount in DM are compared one by one; the
                // other steps are covered by the page count and the fixed texts above.
                if (step.kind == PrintStep::Kind::Text && step.font == 2 &&
                    step.text.find("DM") != std::string::npos)
                    QVERIFY2(text.contains(QString::fromStdString(step.text)), step.text.c_str());
            }
        }
        // Draws page 1 as a small picture for viewing; its content is not compared. With
        // -singlefile the name gets .png but no page number. A tool that cannot be started gives a
        // negative result and fails the check too.
        QVERIFY(
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                               QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                               QStringLiteral("1"), QStringLiteral("-singlefile"), file,
                               ScreenshotDir() + QStringLiteral("/print_call_list")}) == 0);
    }

    void subscriberChargesIntoAPdfFile() {
        PrintFixture fixture("printcharges");
        const std::string pdf = fixture.dir.file("gebuehren.pdf");
        // Two groups with their own sums: 5,30 + 1,20 = 6,50 and 0,48. The page must add the
        // total, 6,50 + 0,48 = 6,98, which the report does not contain. The date of the first line
        // is expected back behind "gedruckt am".
        const std::string report = "gesichert am 03.04.97 um 10:15:00 Uhr\n"
                                   "A AB-Tln 10      5,30 DM\n"
                                   "A AB-Tln 11      1,20 DM\n"
                                   "Summe:           6,50 DM\n\n"
                                   "B S0-Tln 31      0,48 DM\n"
                                   "Summe:           0,48 DM\n\n";
        QPointer<RyDialogFrame> frame;
        PrintDialog* dialog = openDialog(fixture, PrintRequest::subscriberCharges(report), frame);
        QVERIFY(dialog);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Teilnehmergebühren Drucken"));
        QVERIFY(dialog->countText()->text().isEmpty());
        fixture.dialogs.chooseFile(pdf);
        QVERIFY(fixture.runUntilClosed(frame, [dialog] { dialog->printButton()->click(); }));
        const QString file = QString::fromStdString(pdf);
        QCOMPARE(pdfPages(file), 1);
        const QString text = pdfText(file, 1);
        // The total is looked for in two pieces, so a gap in the extracted text between "6," and
        // "98 DM" does no harm. "6," alone would also match the 6,50 of the first group; "98 DM"
        // fits only the total.
        for (const char* expected :
             {"Teilnehmergebührendaten", "gedruckt am 03.04.97 um 10:15:00 Uhr", "Seite 1",
              "Summe:", "Gesamtsumme:", "6,", "98 DM"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(QProcess::execute(QStringLiteral("pdftoppm"),
                                  {QStringLiteral("-png"), QStringLiteral("-r"),
                                   QStringLiteral("60"), QStringLiteral("-singlefile"), file,
                                   ScreenshotDir() + QStringLiteral("/print_charges")}) == 0);
        // The printer chosen is kept for the next dialog.
        QCOMPARE(fixture.app.frame.profile->queryText("OrvelPM", "DefaultPrinter", 260),
                 std::optional<std::string>("PDF-Datei"));
        // The choice must reach the running program's state as well as the profile.
        QCOMPARE(fixture.app.printerName, std::string("PDF-Datei"));
    }

    void stoppingWhilePrintingWaitsForTheWorker_data() {
        QTest::addColumn<bool>("closeFrame");
        QTest::newRow("Abbruch") << false;
        QTest::newRow("Schließen") << true;
    }

    // Both ways of stopping must only raise the cancel flag and leave the dialog open until the
    // worker has ended. The 20000 rows give the worker enough to do that the stop comes in the
    // middle of the job.
    void stoppingWhilePrintingWaitsForTheWorker() {
        QFETCH(bool, closeFrame);
        PrintFixture fixture("printstop");
        QPointer<RyDialogFrame> frame;
        PrintDialog* dialog =
            openDialog(fixture,
                       PrintRequest::calls(PrintRows(20000, fixture.dir.file("viele.dat")),
                                           CallListKind::CALLS_1000),
                       frame);
        QVERIFY(dialog);
        fixture.dialogs.chooseFile(fixture.dir.file("abbruch.pdf"));
        std::shared_ptr<PrintJob> job = dialog->job();
        // Noted inside the callback and checked after it, because a failing QVERIFY in a lambda
        // leaves only the lambda and not the test.
        bool stayed = false;
        QVERIFY(fixture.runUntilClosed(frame, [&] {
            dialog->printButton()->click();
            // The worker's end report cannot have arrived yet: this runs on the window thread.
            QVERIFY(dialog->printing());
            // Closing applies the frame rules as the message loop does for the Close command.
            if (closeFrame)
                RyCloseWindow(RyRef(frame), RyRef(frame), false);
            else
                dialog->cancelButton()->click();
            // All three must hold right after the stop: the frame still exists, the job still
            // counts as printing, and the worker has been told to cancel.
            stayed = frame && dialog->printing() && job->cancel.load();
        }));
        QVERIFY(stayed);
        // The dialog let go of the printer only when the worker had ended.
        QVERIFY(!job->printer);
        QVERIFY(!job->painter);
    }

    void printerDataOnlyForItsOwnPrinter_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("PDF-Datei") << QStringLiteral("PDF-Datei") << true;
        QTest::newRow("another printer") << QStringLiteral("Buero") << false;
    }

    // The stored block asks for landscape in both rows and only the printer it names differs. The
    // job goes to the PDF entry each time, so a landscape page shows that the block was used and a
    // portrait page that it was ignored.
    void printerDataOnlyForItsOwnPrinter() {
        QFETCH(QString, owner);
        QFETCH(bool, landscape);
        PrintFixture fixture("printdata");
        PrinterData stored;
        stored.printer = owner.toStdString();
        stored.pageSizeId = QPageSize::A4;
        stored.orientation = QPageLayout::Landscape;
        // Written before the dialog is opened, so the block is there whenever the dialog reads it.
        QCOMPARE(fixture.app.frame.profile->writeData("OrvelPM", "PrinterData",
                                                      EncodePrinterData(stored)),
                 NO_ERROR);
        const std::string pdf = fixture.dir.file("lage.pdf");
        QPointer<RyDialogFrame> frame;
        PrintDialog* dialog = openDialog(
            fixture, PrintRequest::calls(PrintRows(3, "x.dat"), CallListKind::CALLS_75), frame);
        QVERIFY(dialog);
        fixture.dialogs.chooseFile(pdf);
        QVERIFY(fixture.runUntilClosed(frame, [dialog] { dialog->printButton()->click(); }));
        // pdfinfo gives width, then height, in points. Upright A4 is about 595 x 842, so the width
        // is the larger number only in landscape.
        const QRegularExpression size(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"));
        const auto match =
            size.match(Poppler(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)}));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1).toDouble() > match.captured(2).toDouble(), landscape);
        // The stored block stays as it was for its printer.
        const auto kept = fixture.app.frame.profile->queryData("OrvelPM", "PrinterData");
        QVERIFY(kept);
        QCOMPARE(DecodePrinterData(*kept), std::optional<PrinterData>(stored));
    }

    // The folders in the chosen path are not created, so the file cannot be opened. The failure
    // must leave a dialog in which the user can choose another file and print again.
    void unwritablePdfFileKeepsTheDialogOpen() {
        PrintFixture fixture("printfail");
        QPointer<RyDialogFrame> frame;
        PrintDialog* dialog = openDialog(
            fixture, PrintRequest::calls(PrintRows(3, "x.dat"), CallListKind::CALLS_75), frame);
        QVERIFY(dialog);
        fixture.dialogs.chooseFile(fixture.dir.file("fehlt/nirgends/x.pdf"));
        // Clicked directly and not through runUntilClosed, since the frame is not meant to close.
        // The message must therefore have been shown by the time click() returns.
        dialog->printButton()->click();
        // Comparing the whole list also proves that exactly one message appeared.
        QCOMPARE(fixture.dialogs.texts(),
                 std::vector<std::string>{
                     "Gerätekontext konnte nicht geöffnet werden.\nPMERR_INV_LOGICAL_ADDRESS\nAn "
                     "invalid device logical address was specified. "});
        QCOMPARE(fixture.dialogs.boxes().at(0).title, std::string("Orvel - Drucken"));
        // Checked before the dialog is used again: had the frame been deleted, the plain dialog
        // pointer could dangle.
        QVERIFY(frame);
        QVERIFY(!dialog->printing());
        QVERIFY(dialog->printButton()->isEnabled());
    }
};

QTEST_MAIN(PrintDialogTest)
#include "tst_print_dialog.moc"
