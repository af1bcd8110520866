// Prints a few call list rows on the system's first printer queue through the print dialog. A
// machine without a queue cannot run it: the test then says so and ends with the code CTest
// reports as "not run", never as passed.

#include "calls/ui/PrintTestSupport.h"

#include <QComboBox>
#include <QPrinterInfo>
#include <QPushButton>

#include <cstdio>

using namespace orvel;
using namespace orvel::test;

namespace {
constexpr int kNotRun = 77;
} // namespace

class PrintCupsTest : public QObject {
    Q_OBJECT

private slots:
    void callListOnTheFirstQueue() {
        const QList<QPrinterInfo> queues = QPrinterInfo::availablePrinters();
        QVERIFY(!queues.isEmpty());
        PrintFixture fixture("printcups");
        QPointer<RyDialogFrame> frame = StartPrintDialog(
            fixture.owner, fixture.app,
            PrintRequest::calls(PrintRows(3, "cups.dat"), CallListKind::CALLS_LOG));
        PrintDialog* dialog = PrintDialogOf(frame);
        QVERIFY(dialog);
        QCOMPARE(dialog->printers()->count(), static_cast<int>(queues.size()) + 1);
        dialog->printers()->setCurrentIndex(0);
        std::shared_ptr<PrintJob> job = dialog->job();
        QVERIFY(fixture.runUntilClosed(frame, [dialog] { dialog->printButton()->click(); }));
        QVERIFY(fixture.dialogs.texts().empty());
        QCOMPARE(job->end, PrintEnd::Done);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        std::puts("Keine Druckerwarteschlange eingerichtet: der Test wurde nicht ausgeführt.");
        return kNotRun;
    }
    PrintCupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_print_cups.moc"
