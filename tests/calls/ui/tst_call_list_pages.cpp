// The three call list pages in the real main window against the simulated exchange: reading the
// charge store into a new file, capturing the printout of calls placed meanwhile, selecting by
// subscriber and deleting (file and list agree afterwards), exporting the selection, the question
// about a file of the wrong format, and a picture of each page with data.

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RyMatrix.h"
#include "RyWinLib/ui/RyMenus.h"
#include "calls/CallRows.h"
#include "calls/StoreReader.h"
#include "calls/ui/CallListModel.h"
#include "calls/ui/CallListPageWindow.h"
#include "calls/ui/CallListView.h"
#include "calls/ui/CallStatisticsWindow.h"
#include "calls/ui/PrintDialog.h"
#include "context/PortConfig.h"
#include "pages/PageTable.h"
#include "support/MainWindowOnSim.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <iterator>

using namespace orvel;

namespace {

/// A capture stops after two idle reads of a second each; a store read of the factory's records
/// takes well under this.
constexpr int kJobMs = 20000;

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector, which lets a test poll for a file that is still to be written.
std::vector<std::uint8_t> fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The entries of a record file, as a load would show them.
std::vector<CallEntry> fileEntries(CallListKind kind, const std::string& name) {
    const std::vector<std::uint8_t> bytes = fileBytes(name);
    const std::size_t size = FileRecordSize(kind);
    std::vector<CallEntry> entries;
    // Only whole records are decoded; a shorter rest at the end is skipped. The record number is
    // the position in the file, so the record at offset 2 * size gets number 2.
    for (std::size_t at = 0; at + size <= bytes.size(); at += size)
        entries.push_back(FileRecordToEntry(kind, std::span(bytes).subspan(at, size),
                                            static_cast<std::uint32_t>(at / size)));
    return entries;
}

// The column comes first, then the row. Row 0 sums up the whole list and row 1 the selection;
// column 0 holds the count in both.
QString cell(const CallListPageWindow* page, int column, int row) {
    return page->summary()->cell(column, row)->text();
}

/// The statistics window once it is open, else nullptr.
RyDialogFrame* openStatistics() {
    // Different dialogs share the frame class, so the cast alone does not identify the window;
    // CallStatisticsOf() has to find its dialog inside the frame as well.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<RyDialogFrame*>(widget);
        if (frame && CallStatisticsOf(frame))
            return frame;
    }
    return nullptr;
}

/// The print dialog's window once it is open, else nullptr.
RyDialogFrame* openPrintDialog() {
    // Works like openStatistics(), with PrintDialogOf() deciding which frame it is.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<RyDialogFrame*>(widget);
        if (frame && PrintDialogOf(frame))
            return frame;
    }
    return nullptr;
}

} // namespace

// Each test gets its own folder and main window from init(), but the simulator is started once and
// keeps its stores from test to test. Tests that count store records therefore clear the store
// before they fill it. QObject has to stay the first base class, as moc requires.
class CallListPagesTest : public QObject, public test::MainWindowOnSim {
    Q_OBJECT

private:
    // The directory that was current when init() ran; cleanup() returns to it.
    QString workingDir_;

    // The cast gives nullptr when the page at index is not a call list page.
    CallListPageWindow* page(std::size_t index) {
        return qobject_cast<CallListPageWindow*>(turnTo(index));
    }

    /// Types the record file name as the user does and waits for the reload a second later.
    void useFile(CallListPageWindow* list, const std::string& name) {
        // The name reaches the core at once, but the held file follows only after the delay.
        // Waiting for heldFile() first matters: loading() could still be false simply because the
        // reload has not begun.
        test::type(list->fileField(), QString::fromStdString(name));
        QCOMPARE(list->core().recordFile(), name);
        QTRY_COMPARE_WITH_TIMEOUT(list->core().heldFile(), name, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!list->core().loading(), kJobMs);
    }

    /// Presses "s~tart lesen" on a store page and waits for the reader's end.
    void readStore(CallListPageWindow* list) {
        QPushButton* start = list->button(kStartReadId);
        QVERIFY(start->isEnabled());
        // The read ends with a result box, so the caller has to queue an answer for it before
        // coming here. The button's text and the core's reading state are both awaited, so a
        // following check sees a finished read.
        start->click();
        QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("s&tart lesen"), kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->core().reading(), kJobMs);
    }

    /// Opens the popup menu over row (or empty space) and leaves it open.
    QMenu* popupAt(CallListPageWindow* list, std::optional<int> row) {
        // The position is in viewport coordinates. Without a row it lies two pixels above the
        // bottom edge, which is empty space only as long as the rows do not fill the view; the
        // lists here have ten rows at most.
        CallListView* view = list->view();
        const QPoint pos =
            row ? view->visualRect(list->model().index(*row, 0)).center()
                : QPoint(view->viewport()->width() / 2, view->viewport()->height() - 2);
        return list->openPopupMenu(pos, false);
    }

    // Events are processed after hiding so that whatever the page does on closing, such as taking
    // the emphasis off the row, has happened before the next check.
    void closeMenu(QMenu* menu) {
        menu->hide();
        QCoreApplication::processEvents();
    }

private slots:
    // The charge port's name is known only once the simulator runs, and it has to be in the
    // environment before init() opens the first window.
    void initTestCase() {
        startSimulator();
        qputenv("ORVEL_COM2", QByteArray::fromStdString(sim_->charge()));
    }

    void init() {
        // A file dialog's choice becomes the working directory; the test's folder goes away.
        workingDir_ = QDir::currentPath();
        // The folder is made before the window is opened, and a new one for each test, so no
        // record file or setting carries over from the test before.
        dir_ = std::make_unique<test::TempDir>("calllists");
        open(QSize(900, 620));
        show();
    }

    // The working directory is moved out of the test's folder before that folder can be removed.
    // If closeWhenIdle() returns false, the folder stays until the next init() replaces it, so a
    // job still running does not lose its files.
    void cleanup() {
        QDir::setCurrent(workingDir_);
        if (closeWhenIdle())
            dir_.reset();
    }

    void chargeStoreReadShowsRowsAndSums() {
        test::ScriptedDialogs dialogs;
        // Clearing first makes the nine filled records the whole content of the store, which the
        // exact counts below rely on.
        QVERIFY(sim_->command("clear charge").starts_with("ok"));
        QVERIFY(sim_->command("fill charge 9").starts_with("ok"));
        CallListPageWindow* list = page(PAGE_CHARGES_1000);
        QVERIFY(list);
        QCOMPARE(list->kind(), CallListKind::CALLS_1000);
        const std::string file = dir_->file("gebuehren.geb");
        useFile(list, file);
        QCOMPARE(list->model().rowCount(), 0);
        QCOMPARE(cell(list, 0, 0), QStringLiteral("0"));

        // The answer is queued ahead because the result box appears while readStore() is waiting.
        // Exactly one box may come up in the whole read.
        dialogs.answer({MBID_NO});
        readStore(list);
        const auto boxes = dialogs.boxes();
        QCOMPARE(boxes.size(), std::size_t{1});
        QVERIFY(boxes[0].text.starts_with("Es wurden 9 neue Datensätze gelesen.\n"));

        // The record file serves as the reference: its entries are decoded again, and the list's
        // numbers and the summary's sums are compared with them.
        const std::vector<CallEntry> entries = fileEntries(CallListKind::CALLS_1000, file);
        QCOMPARE(entries.size(), std::size_t{9});
        QCOMPARE(list->model().rowCount(), 9);
        std::uint64_t amount = 0;
        std::uint64_t seconds = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            amount += entries[i].amount;
            // On this page an entry's value is its duration, summed up in column 2. On the log
            // page the same field holds units.
            seconds += entries[i].value;
            const QModelIndex number = list->model().index(
                static_cast<int>(i), list->model().sectionOf(CallColumn::Number));
            QCOMPARE(number.data().toString(),
                     QString::fromStdString(NumberDigitsText(entries[i].numberText())));
        }
        QCOMPARE(cell(list, 0, 0), QStringLiteral("9"));
        QCOMPARE(cell(list, 2, 0), QString::fromStdString(DurationSumText(seconds)));
        QCOMPARE(cell(list, 3, 0), QString::fromStdString(AmountSumText(amount)));
        // Nothing is selected yet, so the selection row counts zero beside the nine of the list.
        QCOMPARE(cell(list, 0, 1), QStringLiteral("0"));
        QVERIFY(cell(list, 1, 0).contains(QStringLiteral(" - ")));

        // The help of the result box tells the counts of this read.
        const auto help = list->ownerHelpText(
            QString::number(RyMessageHelpPanel(kReadResultHelpId).value_or(0)), 1);
        QVERIFY(help);
        QVERIFY2(help->contains(QStringLiteral("9 Datensätze wurden aus der Anlage gelesen")),
                 qPrintable(*help));
        // An id other than that of the result box gets no text of its own from the page.
        QVERIFY(!list->ownerHelpText(QStringLiteral("34001"), 1));
        shoot("call_list_charges");
    }

    void capturedCallsAppearWhileCapturing() {
        test::ScriptedDialogs dialogs;
        CallListPageWindow* list = page(PAGE_CALLS);
        QVERIFY(list);
        const std::string file = dir_->file("gespraeche.gsp");
        useFile(list, file);
        QPushButton* start = list->button(kStartReadId);
        QVERIFY(start->isEnabled());
        start->click();
        QCOMPARE(start->text(), QStringLiteral("s&top lesen"));
        // Delete, export and print stay offered on this page while it captures.
        QVERIFY(list->core().reading());
        // The capture opens its port within its first round.
        QTest::qWait(1500);

        // The second call is placed only after the first has appeared, which fixes the order of
        // the rows: 0 is the call of subscriber 12, 1 the private one.
        QVERIFY(sim_->command("call 12 0301234567 3").starts_with("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(list->model().rowCount(), 1, kJobMs);
        QVERIFY(sim_->command("call - privat 2 V").starts_with("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(list->model().rowCount(), 2, kJobMs);
        CallListModel& model = list->model();
        QCOMPARE(model.index(0, model.sectionOf(CallColumn::Number)).data().toString(),
                 QStringLiteral("0301234567"));
        QCOMPARE(model.index(0, model.sectionOf(CallColumn::Type)).data().toString(),
                 QStringLiteral("G"));
        // A call placed with "-" in place of a subscriber is listed as "AVA".
        QCOMPARE(model.index(1, model.sectionOf(CallColumn::Subscriber)).data().toString(),
                 QStringLiteral("AVA"));
        QCOMPARE(cell(list, 0, 0), QStringLiteral("2"));
        // The two calls have 3 and 2 units, so the sum is 5; at 12 per unit the amount is 60.
        QCOMPARE(cell(list, 3, 0), QStringLiteral("5"));
        QCOMPARE(cell(list, 2, 0), QString::fromStdString(AmountSumText(60)));
        // The file is read before the capture is stopped: both records must already be in it while
        // the port is still open.
        QCOMPARE(fileEntries(CallListKind::CALLS_LOG, file).size(), std::size_t{2});
        shoot("call_list_log");

        // Stopping is a request. The button shows "moment" until the capture has run out, and only
        // then offers the start again.
        start->click();
        QCOMPARE(start->text(), QStringLiteral("moment"));
        QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("s&tart lesen"), kJobMs);
        QVERIFY(!list->core().reading());
    }

    void selectBySubscriberDeleteAndExport() {
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command("clear charge").starts_with("ok"));
        // Each call placed is also a record of the charge store: subscriber 12 three times.
        for (const char* subscriber : {"12", "13", "12", "14", "12", "13"})
            QVERIFY(sim_->command(std::string("call ") + subscriber + " 0301234567 2")
                        .starts_with("ok"));
        CallListPageWindow* list = page(PAGE_CHARGES_1000);
        const std::string file = dir_->file("auswahl.geb");
        useFile(list, file);
        dialogs.answer({MBID_NO});
        readStore(list);
        CallListModel& model = list->model();
        QCOMPARE(model.rowCount(), 6);

        // The row menu of the charge page: no type items, the value items are the duration.
        QMenu* rowMenu = popupAt(list, 2);
        QVERIFY(rowMenu);
        QCOMPARE(rowMenu, list->menu(kMenuRow));
        QCOMPARE(list->contextRow(), std::optional<std::size_t>(2));
        // While the menu is open, the view emphasizes the row it belongs to; once it has closed,
        // the emphasis must be gone.
        QCOMPARE(list->view()->delegate()->emphasizedRow(), std::optional<int>(2));
        QVERIFY(!RyMenuItem(rowMenu, MI_SELECT_BASE + MI_SAME_TYPE_OFFSET)->isVisible());
        QCOMPARE(RyMenuItem(rowMenu, MI_SELECT_BASE + MI_SAME_VALUE_OFFSET)->text(),
                 QStringLiteral("selbe &Dauer"));
        QCOMPARE(RyMenuItem(rowMenu, MI_DELETE_ROWS)->text(), QStringLiteral("Eintrag löschen"));
        QVERIFY(RyMenuItem(rowMenu, MI_PRINT_ROWS)->isEnabled());
        // The command is sent while the menu is still open over row 2, whose subscriber it is to
        // match.
        list->menuCommand(MI_SELECT_BASE + 5); // selber T~ln
        closeMenu(rowMenu);
        QCOMPARE(list->view()->delegate()->emphasizedRow(), std::nullopt);

        const QString subscriber =
            model.index(2, model.sectionOf(CallColumn::Subscriber)).data().toString();
        // The expected rows are worked out from the texts shown, not from the selection. The
        // store's bits, read through the model's role, and Qt's selection model must both agree
        // with them for each row.
        std::vector<int> chosen;
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool same =
                model.index(row, model.sectionOf(CallColumn::Subscriber)).data().toString() ==
                subscriber;
            QCOMPARE(model.index(row, 0).data(CallListModel::SelectedRole).toBool(), same);
            QCOMPARE(list->view()->selectionModel()->isRowSelected(row, {}), same);
            if (same)
                chosen.push_back(row);
        }
        QCOMPARE(chosen, (std::vector<int>{0, 2, 4}));
        QCOMPARE(cell(list, 0, 1), QString::number(chosen.size()));
        QVERIFY(list->button(kDeleteRowsId)->isEnabled());

        // "~Drucken..." hands the selected rows to the print dialog (whose printing has its own
        // test); it closes unprinted.
        QVERIFY(list->button(kPrintRowsId)->isEnabled());
        list->button(kPrintRowsId)->click();
        // The pointer turns null when the frame is destroyed, which is how the test sees that the
        // dialog has really gone.
        QPointer<RyDialogFrame> printFrame;
        QTRY_VERIFY((printFrame = openPrintDialog()) != nullptr);
        PrintDialog* print = PrintDialogOf(printFrame);
        QVERIFY(print);
        QCOMPARE(print->countText()->text(),
                 QStringLiteral("%1 Einträge zum Drucken ausgewählt").arg(chosen.size()));
        // Without the program's message loop the quit that "Abbruch" posts is dispatched here.
        print->cancelButton()->click();
        printFrame->quitDispatched();
        QTRY_VERIFY(printFrame.isNull());

        // Over a row outside the selection the row menu acts on that row alone.
        const int outside = chosen.front() == 0 ? 1 : 0;
        rowMenu = popupAt(list, outside);
        QCOMPARE(RyMenuItem(rowMenu, MI_DELETE_ROWS)->text(), QStringLiteral("Eintrag löschen"));
        closeMenu(rowMenu);
        // Row 0 belongs to the selection, so the item now stands for the three selected rows and
        // its text changes to the plural.
        rowMenu = popupAt(list, chosen.front());
        QCOMPARE(RyMenuItem(rowMenu, MI_DELETE_ROWS)->text(), QStringLiteral("Einträge löschen"));
        closeMenu(rowMenu);

        // The export appends the selection as a table to the chosen text file.
        std::vector<CallRow> rows;
        for (const int row : chosen)
            rows.push_back(RowTexts(list->core().store().row(static_cast<std::size_t>(row)),
                                    CallListKind::CALLS_1000));
        const std::string text = dir_->file("auswahl.txt");
        // The file dialog opens on the click, so its result has to be set up beforehand.
        dialogs.chooseFile(text);
        list->button(kSaveRowsId)->click();
        // The expected text comes from the same formatter and row texts as the program has, so
        // this checks which rows are exported and that they arrive complete, not the layout of the
        // table.
        const std::string table = FormatExportTable(CallListKind::CALLS_1000, rows);
        // The export may finish after the click returns, so the size is polled first; a file that
        // does not exist yet counts as zero bytes. The contents are compared once the size fits.
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(text).size(), table.size(), kJobMs);
        const auto exported = fileBytes(text);
        QCOMPARE(std::string(exported.begin(), exported.end()), table);
        QCOMPARE(list->core().textFile(), text);

        // Delete: the file keeps exactly the rows the list keeps.
        dialogs.clear();
        // The boxes recorded so far were cleared, so the count below covers the delete question
        // alone. It must already be there when click() returns.
        dialogs.answer({MBID_YES});
        list->button(kDeleteRowsId)->click();
        QCOMPARE(dialogs.boxes().size(), std::size_t{1});
        QCOMPARE(dialogs.boxes()[0].text,
                 QStringLiteral("%1 Datensätze ausgewählt.\nDie Datensätze wirklich löschen?")
                     .arg(chosen.size())
                     .toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!list->core().deleting(), kJobMs);
        // Three of the six records go, so three stay in the list and in the file. The file is read
        // only after deleting() has ended.
        const int left = 6 - static_cast<int>(chosen.size());
        QCOMPARE(model.rowCount(), left);
        const std::vector<CallEntry> entries = fileEntries(CallListKind::CALLS_1000, file);
        QCOMPARE(entries.size(), static_cast<std::size_t>(left));
        for (int row = 0; row < left; ++row) {
            const auto& entry = entries[static_cast<std::size_t>(row)];
            QCOMPARE(model.index(row, model.sectionOf(CallColumn::Subscriber)).data().toString(),
                     QString::number(entry.subscriber));
            QVERIFY(model.index(row, model.sectionOf(CallColumn::Subscriber)).data().toString() !=
                    subscriber);
            // The rows left were 1, 3 and 5 before. Their record numbers must now be 0, 1 and 2,
            // matching their new places in the file, or a later delete would hit the wrong
            // records.
            QCOMPARE(model.index(row, 0).data(CallListModel::RecordNumberRole).toUInt(),
                     static_cast<uint>(row));
        }
        // The selection went with its rows: its count is back to zero and there is nothing left
        // for the delete button to act on.
        QCOMPARE(cell(list, 0, 0), QString::number(left));
        QCOMPARE(cell(list, 0, 1), QStringLiteral("0"));
        QVERIFY(!list->button(kDeleteRowsId)->isEnabled());
    }

    void statisticsOfTheListOrItsSelection() {
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command("clear charge").starts_with("ok"));
        // Six calls of three subscribers: three by 12, two by 13 and one by 14. The statistics
        // below must find exactly these groups.
        for (const char* subscriber : {"12", "13", "12", "14", "12", "13"})
            QVERIFY(sim_->command(std::string("call ") + subscriber + " 0301234567 2")
                        .starts_with("ok"));
        CallListPageWindow* list = page(PAGE_CHARGES_1000);
        useFile(list, dir_->file("statistik.geb"));
        // Nothing to count in an empty list.
        QMenu* menu = popupAt(list, std::nullopt);
        QVERIFY(!RyMenuItem(menu, MI_STATISTICS)->isEnabled());
        closeMenu(menu);
        dialogs.answer({MBID_NO});
        readStore(list);
        QCOMPARE(list->model().rowCount(), 6);

        // Without a selection: the whole list.
        menu = popupAt(list, std::nullopt);
        QCOMPARE(RyMenuItem(menu, MI_STATISTICS)->text(), QStringLiteral("Stat&istik..."));
        QVERIFY(RyMenuItem(menu, MI_STATISTICS)->isEnabled());
        list->menuCommand(MI_STATISTICS);
        closeMenu(menu);
        QPointer<RyDialogFrame> frame;
        QTRY_VERIFY((frame = openStatistics()) != nullptr);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Statistik: Gebühren 1000"));
        CallStatisticsDialog* statistics = CallStatisticsOf(frame);
        // Six calls in total, grouped under three subscribers.
        QCOMPARE(statistics->statistics().total.calls, 6u);
        QCOMPARE(statistics->statistics().perSubscriber.size(), std::size_t{3});
        QVERIFY2(statistics->header()->text().contains(QStringLiteral(": 6 Gespräche, Dauer ")),
                 qPrintable(statistics->header()->text()));
        QVERIFY(RyFrameSnapshot(frame).save(test::screenshotDir() +
                                            QStringLiteral("/call_statistics.png")));
        // The program's message loop does not run in this test, so the frame is told of its quit
        // directly.
        frame->quitDispatched();
        // The frame has to be gone before the next part, because openStatistics() returns the
        // first statistics window it finds and could pick up this one again.
        QTRY_VERIFY(frame.isNull());

        // With a selection: the selected rows, from the row menu too.
        menu = popupAt(list, 0);
        // Row 0 is a call of subscriber 12, so rows 0, 2 and 4 become selected.
        list->menuCommand(MI_SELECT_BASE + 5); // selber T~ln
        closeMenu(menu);
        // Row 1 is outside the selection. The delete item would act on that row alone, but the
        // statistics still count the selected rows: three calls, one subscriber, "12".
        menu = popupAt(list, 1);
        QVERIFY(RyMenuItem(menu, MI_STATISTICS)->isEnabled());
        list->menuCommand(MI_STATISTICS);
        closeMenu(menu);
        QTRY_VERIFY((frame = openStatistics()) != nullptr);
        statistics = CallStatisticsOf(frame);
        QCOMPARE(statistics->statistics().total.calls, 3u);
        QCOMPARE(statistics->statistics().perSubscriber.size(), std::size_t{1});
        QCOMPARE(statistics->statistics().perSubscriber[0].label, std::string("12"));
        frame->quitDispatched();
        QTRY_VERIFY(frame.isNull());
        QCOMPARE(dialogs.boxes().size(), std::size_t{1}); // the read's result only
    }

    void viewGesturesSetTheSelectionBits() {
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command("clear incoming").starts_with("ok"));
        QVERIFY(sim_->command("fill incoming 10").starts_with("ok"));
        CallListPageWindow* list = page(PAGE_INCOMING_CALLS);
        QCOMPARE(list->kind(), CallListKind::CALLS_75);
        useFile(list, dir_->file("kommend.gsk"));
        dialogs.answer({MBID_NO});
        readStore(list);
        QCOMPARE(list->model().rowCount(), 10);
        // The summary has just the count and the period here; there are no columns for duration
        // and amount sums.
        QCOMPARE(list->summary()->columns(), 2);

        CallListView* view = list->view();
        QWidget* viewport = view->viewport();
        const auto rowPoint = [&](int row) {
            return view->visualRect(list->model().index(row, 1)).center();
        };
        // The plain click selects row 0 alone, Shift extends this to rows 0-2, and Ctrl adds row
        // 5, which makes four rows.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(0));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(2));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowPoint(5));
        // Held by reference, so the checks below see the bits as they are after each gesture.
        const CallListStore& store = list->core().store();
        QCOMPARE(store.selectedCount(), std::size_t{4});
        for (int row = 0; row < 10; ++row)
            QCOMPARE(store.isSelected(static_cast<std::size_t>(row)), row <= 2 || row == 5);
        // Rows 1-3 and 6 of the list: the selection's period in parentheses.
        QTRY_COMPARE(cell(list, 0, 1), QStringLiteral("4"));
        QVERIFY(cell(list, 1, 1).startsWith(QLatin1Char('(')));
        QVERIFY(list->button(kDeleteRowsId)->isEnabled());

        // Ctrl+click takes a row out again; Shift+End reaches the last row from the current one.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowPoint(5));
        // The parentheses stand for a period with gaps. Rows 0-2 with row 5 had them; once row 5
        // is out, rows 0-2 are adjacent and they disappear.
        QTRY_VERIFY(!cell(list, 1, 1).startsWith(QLatin1Char('(')));
        QCOMPARE(store.selectedCount(), std::size_t{3});
        // A plain click drops the earlier rows and makes 7 the current one, and Shift+End extends
        // to 9. The count is three again as before, so the single rows have to be checked too.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(7));
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(store.selectedCount(), std::size_t{3});
        QVERIFY(store.isSelected(7) && store.isSelected(9) && !store.isSelected(0));

        // The incoming page's row menu has neither type nor value items; "ab hier" from row 4.
        QMenu* rowMenu = popupAt(list, 4);
        QVERIFY(!RyMenuItem(rowMenu, MI_SELECT_BASE + MI_SAME_VALUE_OFFSET)->isVisible());
        QVERIFY(!RyMenuItem(rowMenu, MI_DESELECT_BASE + MI_SAME_TYPE_OFFSET)->isVisible());
        // From row 4 to the end are rows 4-9, six in all. The view's selection must follow the
        // store, although the change came from a menu and not from the view.
        list->menuCommand(MI_SELECT_BASE + 2);
        closeMenu(rowMenu);
        QCOMPARE(store.selectedCount(), std::size_t{6});
        for (int row = 0; row < 10; ++row)
            QCOMPARE(view->selectionModel()->isRowSelected(row, {}), row >= 4);

        // The menu over empty space inverts the whole selection.
        QMenu* spaceMenu = popupAt(list, std::nullopt);
        QCOMPARE(spaceMenu, list->menu(kMenuNoRow));
        QCOMPARE(list->contextRow(), std::nullopt);
        // The menu item itself is triggered here, which also covers its connection to the page.
        // Six of ten rows were selected, so inverting leaves rows 0-3.
        RyMenuItem(spaceMenu, MI_INVERT)->trigger();
        closeMenu(spaceMenu);
        QCOMPARE(store.selectedCount(), std::size_t{4});
        QVERIFY(view->selectionModel()->isRowSelected(0, {}));
        QVERIFY(!view->selectionModel()->isRowSelected(4, {}));
        shoot("call_list_incoming");
    }

    void startSwitchStartsThePageReaderAfterItsFirstLoad_data() {
        // The flag column is an index into the flags array of the test, index is the page's place
        // in the page table, and profileKey is the setting that holds this page's file name.
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("profileKey");
        QTest::newRow("/RG") << 0 << int(PAGE_CALLS) << QStringLiteral("GebFile");
        QTest::newRow("/RG1000") << 1 << int(PAGE_CHARGES_1000) << QStringLiteral("Geb1000");
        QTest::newRow("/RG75") << 2 << int(PAGE_INCOMING_CALLS) << QStringLiteral("Geb75");
    }

    void startSwitchStartsThePageReaderAfterItsFirstLoad() {
        QFETCH(int, flag);
        QFETCH(int, index);
        QFETCH(QString, profileKey);
        // The order has to match the flag numbers 0, 1 and 2 of the data rows.
        const StartFlag flags[] = {SF_RECORD_CHARGES, SF_READ_CHARGES, SF_READ_INCOMING};
        test::ScriptedDialogs dialogs;
        QVERIFY(sim_->command("clear charge").starts_with("ok"));
        // The two stores get different numbers of records, three and four, so the final row count
        // also tells which store was read.
        QVERIFY(sim_->command("fill charge 3").starts_with("ok"));
        QVERIFY(sim_->command("clear incoming").starts_with("ok"));
        QVERIFY(sim_->command("fill incoming 4").starts_with("ok"));
        // A window of its own: the switch and the file name are there before the pages are made.
        close();
        const std::string file = dir_->file("schalter.dat");
        // The context is replaced only after the window from init() has been closed. Profile,
        // ports, file name and start flag then go into the new one before the pages are registered
        // and the window is created.
        context_ = std::make_unique<AppContext>();
        OpenSettingsProfile(*context_, dir_->file("Orvel.ini"));
        const std::array<std::uint8_t, 2> com1{0x00, 0x48};
        context_->frame.profile->writeData("OrvelPM", "Com", com1);
        context_->frame.profile->writeData("OrvelPM", "ComG", DefaultPortConfig(1, 2).bytes);
        // The capture's file does not exist yet; only its name is set.
        context_->frame.profile->writeText("OrvelPM", profileKey.toStdString(), file);
        context_->startFlags.set(flags[flag]);
        // Pages are registered before the main window is made from the context; their ids are used
        // below to find each page's window.
        RegisterProgramPages(*context_);
        frame_ = CreateMainWindow(*context_, RyCreateContext(context_->frame, *context_));
        show();

        auto* list = qobject_cast<CallListPageWindow*>(
            RyPageWindow(notebook(), context_->pageIds[static_cast<std::size_t>(index)]));
        QVERIFY(list);
        // Step 2 is the state after the automatic start. The other two pages must still be at 0,
        // so the switch reaches just its own page.
        QTRY_COMPARE_WITH_TIMEOUT(list->core().autoStartStep(), std::uint8_t{2}, kJobMs);
        for (const std::size_t other : {PAGE_CALLS, PAGE_CHARGES_1000, PAGE_INCOMING_CALLS}) {
            auto* otherList = qobject_cast<CallListPageWindow*>(
                RyPageWindow(notebook(), context_->pageIds[other]));
            QVERIFY(otherList);
            if (otherList != list)
                QCOMPARE(otherList->core().autoStartStep(), std::uint8_t{0});
        }
        QPushButton* start = list->button(kStartReadId);
        // A capture goes on until it is stopped, so the test places a call, waits for its row and
        // clicks stop. The store readers of the other two pages end by themselves.
        if (list->kind() == CallListKind::CALLS_LOG) {
            QCOMPARE(start->text(), QStringLiteral("s&top lesen"));
            QTest::qWait(1500);
            QVERIFY(sim_->command("call 21 0815 1").starts_with("ok"));
            QTRY_COMPARE_WITH_TIMEOUT(list->model().rowCount(), 1, kJobMs);
            start->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(start->text(), QStringLiteral("s&tart lesen"), kJobMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->core().reading(), kJobMs);
        // One placed call for the capture, and the three or four filled records for the store
        // readers. The list and the file must both hold that many.
        const int expected = list->kind() == CallListKind::CALLS_LOG    ? 1
                             : list->kind() == CallListKind::CALLS_1000 ? 3
                                                                        : 4;
        QCOMPARE(list->model().rowCount(), expected);
        QCOMPARE(fileEntries(list->kind(), file).size(), static_cast<std::size_t>(expected));
        // The switch acts once.
        QCOMPARE(list->core().autoStartStep(), std::uint8_t{2});
    }

    void wrongFormatAsksAndLoadsNothingWhenRefused() {
        test::ScriptedDialogs dialogs;
        const std::string file = dir_->file("kaputt.geb");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the page tries to load it.
        std::ofstream(file, std::ios::binary) << std::string(26, '\x01');
        CallListPageWindow* list = page(PAGE_CHARGES_1000);
        useFile(list, file);
        // No answer is scripted for the question. The box is recorded all the same, and the list
        // has to stay empty afterwards.
        const auto boxes = dialogs.boxes();
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].text, "Die Datei '" + file +
                                    "' liegt in einem falschen Format vor.\nSoll die Datei "
                                    "trotzdem geladen werden?");
        QCOMPARE(boxes[0].title, std::string("Gespräche"));
        // The style carries other bits besides the buttons, so it is masked before it is compared.
        QCOMPARE(boxes[0].style & MB_BUTTON_MASK, MB_YESNO);
        QCOMPARE(list->model().rowCount(), 0);
        // No load job may be left behind once the question has been dealt with.
        QVERIFY(!list->core().loadJobRunning());
    }
};

QTEST_MAIN(CallListPagesTest)
#include "tst_call_list_pages.moc"
