// The statistics window over call list rows: its line above the charts, the picture it saves as
// PNG, and its page printed into a PDF file through the print dialog.

#include "RyWinLib/ui/RyHelpWindow.h"
#include "calls/CallExport.h"
#include "calls/ui/CallStatisticsWindow.h"
#include "calls/ui/PrintTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

using namespace orvel;
using namespace orvel::test;

namespace {

// The print dialog opens in a top-level frame of its own and the test is handed no pointer to it,
// so the frame is searched for. PrintDialogOf tells it from the statistics frame, which is open as
// well. Null means no print dialog is open, so callers check before use.
RyDialogFrame* printFrame() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<RyDialogFrame*>(widget);
        if (frame && PrintDialogOf(frame))
            return frame;
    }
    return nullptr;
}

} // namespace

class CallStatisticsTest : public QObject {
    Q_OBJECT

private slots:
    // One row for each shape of the line: units and cost, duration and cost, or the count alone.
    // The figures fit together: 0:06:35 is 395 seconds, and 395 units at 0,12 DM make 47,40 DM.
    void headerTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("header");
        QTest::newRow("Gespräche") << static_cast<int>(CallListKind::CALLS_LOG)
                                   << QStringLiteral("Gespräche vom 03.04.1997 bis 03.04.1997: "
                                                     "100 Gespräche, 395 Einheiten, 47,40 DM");
        QTest::newRow("Gebühren") << static_cast<int>(CallListKind::CALLS_1000)
                                  << QStringLiteral("Gebühren 1000 vom 03.04.1997 bis 03.04.1997: "
                                                    "100 Gespräche, Dauer 0:06:35, 47,40 DM");
        QTest::newRow("kommend") << static_cast<int>(CallListKind::CALLS_75)
                                 << QStringLiteral("Gespräche kommend vom 03.04.1997 bis "
                                                   "03.04.1997: 100 Gespräche");
    }
    void headerTexts() {
        QFETCH(int, kind);
        QFETCH(QString, header);
        const auto rows = PrintRows(100, "gespraeche.dat");
        const auto listKind = static_cast<CallListKind>(kind);
        QCOMPARE(QString::fromStdString(
                     StatisticsHeaderText(listKind, BuildCallStatistics(listKind, *rows))),
                 header);
        // Default statistics stand for a list without calls: the line then has the title and no
        // dates or sums.
        QCOMPARE(QString::fromStdString(StatisticsHeaderText(listKind, CallStatistics{})),
                 QString::fromStdString(std::string(ListKindTitle(listKind))) +
                     QStringLiteral(": keine Gespräche"));
    }

    void helpPanelIsBuiltIn() {
        const auto library = RyHelpLibrary::builtIn();
        QVERIFY(library);
        QVERIFY(library->find(QString::fromLatin1(kStatisticsPanel)));
    }

    void savesAPictureAndPrintsIntoAPdf() {
        PrintFixture fixture("statistics");
        // The rows carry a path inside the fixture's directory, and the PDF name suggested further
        // down is expected in that same directory.
        const auto rows = PrintRows(100, fixture.dir.file("gespraeche.dat"));
        QPointer<RyDialogFrame> frame =
            StartCallStatistics(fixture.owner, fixture.app, CallListKind::CALLS_LOG, *rows);
        CallStatisticsDialog* statistics = CallStatisticsOf(frame);
        QVERIFY(statistics);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Statistik: Gespräche"));
        QCOMPARE(statistics->statistics().topNumbers.size(), kTopNumberCount);
        QVERIFY(RyFrameSnapshot(frame).save(ScreenshotDir() +
                                            QStringLiteral("/call_statistics_window.png")));

        const std::string png = fixture.dir.file("bild.png");
        // The answer has to be in place before the click that asks for it. The file is read right
        // after click() returns, so saving must be finished by then.
        fixture.dialogs.chooseFile(png);
        statistics->pictureButton()->click();
        QVERIFY(fixture.dialogs.texts().empty());
        const QImage saved(QString::fromStdString(png));
        QVERIFY(!saved.isNull());
        QVERIFY(saved.width() >= statistics->header()->width());
        // Not a blank page: the charts drew something dark.
        bool dark = false;
        // Every fourth pixel in both directions is enough, and the first hit ends both loops.
        // qGray runs from 0 for black to 255 for white.
        for (int y = 0; y < saved.height() && !dark; y += 4)
            for (int x = 0; x < saved.width() && !dark; x += 4)
                dark = qGray(saved.pixel(x, y)) < 96;
        QVERIFY(dark);

        const std::string pdf = fixture.dir.file("statistik.pdf");
        statistics->printButton()->click();
        QPointer<RyDialogFrame> print = printFrame();
        QVERIFY(print);
        QCOMPARE(print->windowTitle(), QStringLiteral("Statistik Drucken"));
        PrintDialog* dialog = PrintDialogOf(print);
        // The PDF entry is the last one, so this index holds however many printers the system has.
        dialog->printers()->setCurrentIndex(dialog->printers()->count() - 1);
        QCOMPARE(dialog->pdfFileName(), fixture.dir.file("Gesprächsstatistik.pdf"));
        fixture.dialogs.chooseFile(pdf);
        // Closing may destroy the dialog, so the job is held here to read its end afterwards.
        std::shared_ptr<PrintJob> job = dialog->job();
        QVERIFY(fixture.runUntilClosed(print, [dialog] { dialog->printButton()->click(); }));
        QCOMPARE(job->end, PrintEnd::Done);
        const QString info = Poppler(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)});
        // The line break after the 1 matters: without it, 10 or 12 pages would match too.
        QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(info).hasMatch(),
                 qPrintable(info));
    }
};

QTEST_MAIN(CallStatisticsTest)
#include "tst_call_statistics.moc"
