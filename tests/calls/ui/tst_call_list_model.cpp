// The list model over a call list's store: texts, alignment and titles per kind, the selection
// bits as a role, and the notices of loads, reads, names and deletes, under Qt's model tester.

#include "calls/CallListPageCore.h"
#include "calls/ui/CallListModel.h"
#include "context/AppContext.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace orvel;

namespace {

// Checks what a Qt view would be told about a call list: the cell texts and roles for hand-made
// entries, and how many change signals each kind of update causes. Some tests append to a store
// directly and publish; others push batches through the page core, whose host is a stub, so the
// test itself plays the load or read job with addEntries() and loadDone(). The model is built on
// the store and follows it, so later changes to the store show through the same model. Signal
// spies are created just before the step they count, because they record from their creation on.
CallEntry call(std::uint32_t number, std::uint16_t minute, std::string_view dialled) {
    CallEntry e;
    e.type = 'G';
    e.subscriber = 12;
    e.day = 3;
    e.month = 4;
    e.year = 97;
    e.hour = 10;
    e.minute = minute;
    e.setNumberText(dialled);
    e.value = 3;
    e.amount = 36;
    e.recordNumber = number;
    return e;
}

// Record numbers run from first to first + count - 1. Odd ones dial "0711" and even ones "089555",
// so calls(0, 10) has five entries of each number at alternating rows. The minute is taken modulo
// 60 to stay valid for large batches.
std::vector<CallEntry> calls(std::uint32_t first, std::uint32_t count) {
    std::vector<CallEntry> entries;
    for (std::uint32_t i = first; i < first + count; ++i)
        entries.push_back(call(i, static_cast<std::uint16_t>(i % 60), i % 2 ? "0711" : "089555"));
    return entries;
}

// Resolves "0711" alone and hands back other numbers unchanged. The name can be changed from the
// test, which the store does not notice until invalidateNames() is called.
class Names final : public SpeedDialNames {
public:
    bool present() const override { return true; }
    std::string nameOf(std::string_view number) const override {
        return number == "0711" ? name : std::string(number);
    }
    std::string name = "Schmidt";
};

// Loads and readers started through this host do nothing, so no thread runs and entries arrive
// exactly when the test adds them.
class Host final : public CallListHost {
public:
    WindowRef window() const override { return nullptr; }
    OwnerThread* ownerThread() const override { return nullptr; }
    void startLoad(CallListPage&) override {}
    void startReader(CallListPage&, AppContext&) override {}
};

} // namespace

class CallListModelTest : public QObject {
    Q_OBJECT

private slots:
    void textsAlignmentAndTitles() {
        CallListStore store(CallListKind::CALLS_LOG);
        CallListModel model(store);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        CallEntry e = call(0, 5, "0301234567");
        e.amount = 1234;
        store.append(e);
        // The same entry with an impossible month goes in as a second row. Its number and amount
        // must show question marks instead of values, while its record number stays readable.
        e.month = 13;
        store.append(e);
        store.publish();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 7);
        const QStringList expected = {"G", "12", "0301234567", "3.04.97", "10:05", "12,34 DM", "3"};
        for (int column = 0; column < 7; ++column)
            QCOMPARE(model.index(0, column).data().toString(), expected[column]);
        QCOMPARE(model.index(1, 2).data().toString(), QString("??????"));
        QCOMPARE(model.index(1, 5).data().toString(), QString("?,??DM"));
        // The mask drops the vertical alignment bits, so only left, right or centre is compared.
        QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Rufnummer"));
        QCOMPARE(model.headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        // Row 1 reports 0 because both entries were appended with record number 0: here the role
        // gives the entry's own number, not the row.
        QCOMPARE(model.index(1, 0).data(CallListModel::RecordNumberRole).toUInt(), 0u);
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

        CallListStore charges(CallListKind::CALLS_1000);
        CallListModel chargeModel(charges);
        QStringList titles;
        for (int i = 0; i < chargeModel.columnCount(); ++i)
            titles << chargeModel.headerData(i, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({"Tln", "Rufnummer", "Datum", "Zeit", "Dauer", "Betrag"}));
        CallListStore incoming(CallListKind::CALLS_75);
        QCOMPARE(CallListModel(incoming).columnCount(), 4);
    }

    void aLoadIsOneResetAndAReadComesInGroups() {
        AppContext context;
        Host host;
        CallListPageCore core(CallListKind::CALLS_1000, context, host, nullptr);
        CallListModel model(core.store());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        // Four batches of 1000 stay out of sight until loadDone(). The view then gets one reset
        // for 4000 rows and no insert signal.
        for (std::uint32_t batch = 0; batch < 4; ++batch)
            core.addEntries(calls(batch * 1000, 1000));
        QCOMPARE(model.rowCount(), 0);
        core.loadDone(4000, 0, 0);
        QCOMPARE(model.rowCount(), 4000);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);

        // startLoad() is a stub, so the test sets the record file and the loaded file to the same
        // name itself before it presses start.
        context.callFileName(CallFileName::ChargeRecordFile) = "x.geb";
        context.callFileName(CallFileName::ChargeLoadedFile) = "x.geb";
        core.pressStartRead();
        QVERIFY(core.reading());
        // Twelve single entries give two inserts and 4010 rows, so two entries are still held
        // back. loadDone() brings them out with a third insert, making 4012, and without another
        // reset.
        for (std::uint32_t i = 0; i < 12; ++i)
            core.addEntries(calls(4000 + i, 1));
        QCOMPARE(inserts.count(), 2);
        QCOMPARE(model.rowCount(), 4010);
        core.loadDone(12, 0, 0);
        QCOMPARE(model.rowCount(), 4012);
        QCOMPARE(inserts.count(), 3);
        QCOMPARE(resets.count(), 1);
    }

    void captureRowsComeOneByOne() {
        AppContext context;
        Host host;
        CallListPageCore core(CallListKind::CALLS_LOG, context, host, nullptr);
        CallListModel model(core.store());
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        core.addEntries(calls(0, 3));
        core.loadDone(3, 0, 0);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        // With the load over, each entry added on this page is announced at once: two inserts, and
        // 3 + 1 + 1 rows.
        core.addEntries(calls(3, 1));
        core.addEntries(calls(4, 1));
        QCOMPARE(inserts.count(), 2);
        QCOMPARE(model.rowCount(), 5);
    }

    void selectionBitsNamesAndDeletes() {
        Names names;
        CallListStore store(CallListKind::CALLS_75, &names);
        CallListModel model(store);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        store.append(calls(0, 10));
        store.publish();
        QCOMPARE(model.index(1, 1).data().toString(), QString("Schmidt"));
        QCOMPARE(model.index(2, 1).data().toString(), QString("089555"));

        QSignalSpy bits(&model, &CallListModel::selectionBitsChanged);
        // Row 1 dials "0711", so its same-number selection takes rows 1, 3, 5, 7 and 9, reported
        // by one signal.
        store.applySelection(1, SEL_SELECT | SEL_SAME_NUMBER);
        QCOMPARE(bits.count(), 1);
        QVERIFY(model.index(3, 0).data(CallListModel::SelectedRole).toBool());
        QVERIFY(!model.index(4, 0).data(CallListModel::SelectedRole).toBool());
        QCOMPARE(model.selection().size(), 5);
        // The range includes both ends and adds to the selection. selection() counts runs of
        // adjacent rows: five single rows before, now 1, 3-7 and 9, which makes three runs over
        // seven rows.
        store.setRangeSelected(4, 6, true);
        QCOMPARE(model.selection().size(), 3);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        names.name = "Schulz";
        store.invalidateNames();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(1, 1).data().toString(), QString("Schulz"));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Removing the seven selected records leaves the former rows 0, 2 and 8. They are
        // renumbered, so the last one now reports record number 2 instead of 8.
        store.removeRecords(*store.buildSelection(std::nullopt));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 0).data(CallListModel::RecordNumberRole).toUInt(), 2u);
        store.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

// The test class is declared in this source file, so the moc output has to be included here, after
// the class.
QTEST_MAIN(CallListModelTest)
#include "tst_call_list_model.moc"
