// The call list store and the page's rules without a window: selection operations, sums and
// period texts, names through the cache, the selection handed to jobs, the reload state machine
// and the delete that must act on the file the list holds.

#include "CallsTestSupport.h"
#include "calls/CallListPageCore.h"
#include "calls/CallListStore.h"
#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace orvel {
namespace {

using test::loggedCall;

/// Ten logged calls on the 1st to the 10th of April 97, 10:0n; rows 0-4 type G, subscriber 12,
/// number 0301234567, 3 units; rows 5-9 type V, subscriber 13, number 089555, 5 units.
std::vector<CallEntry> tenCalls() {
    std::vector<CallEntry> entries;
    for (std::uint16_t i = 0; i < 10; ++i) {
        CallEntry e =
            loggedCall(static_cast<std::uint16_t>(i + 1), i, i < 5 ? "0301234567" : "089555");
        // Record numbers equal row positions, so tests can name a row by either and can check the
        // renumbering after a delete.
        e.recordNumber = i;
        // The amounts run from 100 to 1000 in steps of 100, so no two rows weigh the same. The
        // total is 5500, which the summary shows as 55,00 DM.
        e.amount = 100u * (i + 1);
        // Type, subscriber, number and units all change at row 5, so each "same ..." filter must
        // pick exactly one half of the list. The units add up to 5 * 3 + 5 * 5 = 40.
        if (i >= 5) {
            e.type = 'V';
            e.subscriber = 13;
            e.value = 5;
        }
        entries.push_back(e);
    }
    return entries;
}

// One character per row with row 0 leftmost, so a failed comparison shows at once which rows
// differ.
std::string bitsOf(const CallListStore& store) {
    std::string bits;
    for (std::size_t i = 0; i < store.size(); ++i)
        bits += store.isSelected(i) ? '1' : '0';
    return bits;
}

/// The selected sums as they must be, counted row by row.
void expectSumsFromBits(const CallListStore& store) {
    // The expected values are counted afresh from the bits, so a sum that the store let drift from
    // its selection shows up here. The totals are 64 bits wide because the rows' 32-bit amounts
    // can add up to more than 32 bits hold.
    std::size_t count = 0;
    std::uint64_t amount = 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < store.size(); ++i) {
        if (!store.isSelected(i))
            continue;
        ++count;
        amount += store.row(i).amount;
        value += store.row(i).value;
    }
    EXPECT_EQ(store.selectedCount(), count);
    EXPECT_EQ(store.selectedAmountSum(), amount);
    EXPECT_EQ(store.selectedValueSum(), value);
}

TEST(CallListStoreTest, SelectionOperations) {
    // One operation on the ten calls: bits before, the row the operation refers to if there is
    // one, the operation code, and bits after.
    struct Case {
        const char* name;
        std::string before;
        std::optional<std::size_t> reference;
        std::uint32_t code;
        std::string after;
    };
    // The reference is a zero-based row and belongs to the range in both directions: with
    // reference 4, "up to here" covers rows 0 to 4 and "from here" rows 4 to 9. A filter leaves
    // the rows it does not match alone. Inverting the type of row 0 in 1000010000 turns the first
    // half from 10000 to 01111 and keeps the second half at 10000.
    const std::vector<Case> cases = {
        {"all", "0000000000", std::nullopt, SEL_SELECT, "1111111111"},
        {"none", "1100110011", std::nullopt, SEL_DESELECT, "0000000000"},
        {"invert", "1100110011", std::nullopt, SEL_INVERT, "0011001100"},
        {"up to the fifth row", "0000000000", 4, SEL_SELECT | SEL_UP_TO_HERE, "1111100000"},
        {"from the fifth row", "0000000000", 4, SEL_SELECT | SEL_FROM_HERE, "0000111111"},
        {"deselect from here", "1111111111", 7, SEL_DESELECT | SEL_FROM_HERE, "1111111000"},
        {"same type", "0000000000", 6, SEL_SELECT | SEL_SAME_TYPE, "0000011111"},
        {"same subscriber", "0000000000", 1, SEL_SELECT | SEL_SAME_SUBSCRIBER, "1111100000"},
        {"same number", "0000000000", 9, SEL_SELECT | SEL_SAME_NUMBER, "0000011111"},
        {"same units, deselected", "1111111111", 0, SEL_DESELECT | SEL_SAME_VALUE, "0000011111"},
        {"invert same type", "1000010000", 0, SEL_INVERT | SEL_SAME_TYPE, "0111110000"},
        {"a filter without reference does nothing", "1000000000", std::nullopt,
         SEL_SELECT | SEL_SAME_TYPE, "1000000000"},
    };
    // Each case gets a fresh store, so no selection or sum carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallListStore store(CallListKind::CALLS_LOG);
        store.append(tenCalls());
        for (std::size_t i = 0; i < c.before.size(); ++i)
            store.setSelected(i, c.before[i] == '1');
        store.applySelection(c.reference, c.code);
        EXPECT_EQ(bitsOf(store), c.after);
        expectSumsFromBits(store);
    }
}

// In the item numbers tested here 0x2000 selects and 0x3000 deselects, and the last digit picks
// the rows: 2 from here, 3 up to here, 6 same number, 7 same units. An item that is no selection
// operation gives nullopt, as does 0x2008, one past the last filter.
TEST(CallListStoreTest, MenuItemsMapToOperations) {
    EXPECT_EQ(SelectionCodeOfMenuItem(MI_SELECT_ALL), SEL_SELECT);
    EXPECT_EQ(SelectionCodeOfMenuItem(MI_INVERT), SEL_INVERT);
    EXPECT_EQ(SelectionCodeOfMenuItem(0x2002), SEL_SELECT | SEL_FROM_HERE);
    EXPECT_EQ(SelectionCodeOfMenuItem(0x3003), SEL_DESELECT | SEL_UP_TO_HERE);
    EXPECT_EQ(SelectionCodeOfMenuItem(0x2006), SEL_SELECT | SEL_SAME_NUMBER);
    EXPECT_EQ(SelectionCodeOfMenuItem(0x3007), SEL_DESELECT | SEL_SAME_VALUE);
    EXPECT_EQ(SelectionCodeOfMenuItem(MI_DELETE_ROWS), std::nullopt);
    EXPECT_EQ(SelectionCodeOfMenuItem(0x2008), std::nullopt);
    EXPECT_TRUE(RowMenuAdaptionOf(CallListKind::CALLS_LOG).removed.empty());
    // For this kind the value of a row is a duration, so the "same units" item needs another text.
    // The log keeps its menu whole, while CALLS_75 loses four items.
    EXPECT_EQ(RowMenuAdaptionOf(CallListKind::CALLS_1000).valueItemText, "selbe ~Dauer");
    EXPECT_EQ(RowMenuAdaptionOf(CallListKind::CALLS_75).removed.size(), 4u);
}

TEST(CallListStoreTest, SummaryAndPeriods) {
    CallListStore store(CallListKind::CALLS_LOG);
    // An empty list has no first or last call, so the period is an empty text and not a made-up
    // date.
    EXPECT_EQ(store.summary().all[1], "");
    store.append(tenCalls());
    CallListSummary summary = store.summary();
    EXPECT_EQ(summary.all[0], "10");
    EXPECT_EQ(summary.all[1], "1.04.97 10:00 - 10.04.97 10:09");
    EXPECT_EQ(summary.all[2], "55,00 DM");
    EXPECT_EQ(summary.all[3], "40");
    EXPECT_EQ(summary.selected[0], "0");
    EXPECT_EQ(summary.selected[1], "");

    // Rows 0 to 2 and 5 leave a gap, and the brackets say that the period also spans calls that
    // are not selected. Once row 5 is dropped the rows are adjacent and the brackets go. A single
    // row shows one time instead of a range.
    for (std::size_t i : {0, 1, 2, 5})
        store.setSelected(i, true);
    EXPECT_EQ(store.selectionPeriodText(), "(1.04.97 10:00 - 6.04.97 10:05)");
    store.setSelected(5, false);
    EXPECT_EQ(store.selectionPeriodText(), "1.04.97 10:00 - 3.04.97 10:02");
    store.applySelection(std::nullopt, SEL_DESELECT);
    store.setSelected(3, true);
    EXPECT_EQ(store.selectionPeriodText(), "4.04.97 10:03");
    // Only row 3 is selected now, and its amount is 400.
    EXPECT_EQ(store.summary().selected[2], "4,00 DM");

    CallListStore charges(CallListKind::CALLS_1000);
    CallEntry e = loggedCall(3, 15, "0301");
    // The log's calls carry a two-digit year and this one carries four digits. The text prints the
    // year as the row holds it.
    e.year = 1997;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as " 1:02:05" with a leading blank.
    // For this kind the duration stands in column 2 and the money in column 3, while the log has
    // money in column 2 and units in column 3.
    e.value = 3725;
    charges.append(e);
    summary = charges.summary();
    EXPECT_EQ(summary.all[1], "3.04.1997 10:15");
    EXPECT_EQ(summary.all[2], " 1:02:05");
    EXPECT_EQ(summary.all[3], "0,36 DM");
    EXPECT_EQ(CallListStore(CallListKind::CALLS_75).summary().columns, 2);
}

// 32-bit totals overflow on large files: two calls of 30 million DM each.
TEST(CallListStoreTest, SumsDoNotOverflowThirtyTwoBits) {
    CallListStore store(CallListKind::CALLS_LOG);
    CallEntry e = loggedCall(3, 15, "0301");
    // Each value fits into 32 bits, whose limit is 4294967295, but two of them do not: 3000000000
    // twice is 6000000000, or 60000000,00 DM at 100 to the mark.
    e.amount = 3'000'000'000u;
    e.value = 4'000'000'000u;
    store.append(e);
    store.append(e);
    EXPECT_EQ(store.amountSum(), 6'000'000'000u);
    EXPECT_EQ(store.summary().all[2], "60000000,00 DM");
    EXPECT_EQ(store.summary().all[3], "8000000000");
    store.applySelection(std::nullopt, SEL_SELECT);
    EXPECT_EQ(store.summary().selected[2], "60000000,00 DM");
    // Inverting a full selection empties it, so after the next line row 1 alone must make up the
    // selected sum.
    store.applySelection(std::nullopt, SEL_INVERT);
    store.setSelected(1, true);
    EXPECT_EQ(store.selectedValueSum(), 4'000'000'000u);
}

TEST(CallListStoreTest, ImpossibleDateAddsNothing) {
    CallListStore store(CallListKind::CALLS_LOG);
    CallEntry e = loggedCall(3, 15, "0301");
    // The row stays in the list, but its amount of 36 is left out of the sum and its texts turn
    // into question marks, even though the number itself is readable.
    e.month = 13;
    store.append(e);
    EXPECT_EQ(store.amountSum(), 0u);
    EXPECT_EQ(store.shownNumber(0), "??????");
    EXPECT_EQ(RowTexts(store.row(0), CallListKind::CALLS_LOG).amountText, "?,??DM");
}

/// Speed-dial data as a table, counting the lookups.
class TableNames final : public SpeedDialNames {
public:
    bool present() const override { return present_; }
    std::string nameOf(std::string_view number) const override {
        // Counted before the test for an empty number, so lookups for calls without a number are
        // caught too. The map is mutable because nameOf is const.
        ++lookups[std::string(number)];
        if (number.empty())
            return "- unbekannt -";
        const auto found = names.find(std::string(number));
        // A number without an entry comes back as its own name, so a caller cannot tell from the
        // result whether an entry was found.
        return found == names.end() ? std::string(number) : found->second;
    }
    std::map<std::string, std::string> names;
    mutable std::map<std::string, int> lookups;
    bool present_ = true;
};

// Counts the store's notices by sort and keeps the published ranges, so a test can tell one notice
// for a whole operation from one notice per row.
struct CountingObserver final : CallListStoreObserver {
    void storeReset() override { ++resets; }
    void rowsPublished(std::size_t first, std::size_t last) override {
        published.emplace_back(first, last);
    }
    void selectionChanged(std::size_t, std::size_t) override { ++selections; }
    void namesChanged() override { ++names; }
    int resets = 0;
    std::vector<std::pair<std::size_t, std::size_t>> published;
    int selections = 0;
    int names = 0;
};

TEST(CallListStoreTest, NamesAreLookedUpWithTheRowsOwnNumberOnce) {
    TableNames names;
    // Two different numbers share the name Müller. The "same number" filter further down depends
    // on this.
    names.names = {{"0301234567", "Müller"}, {"089555", "Müller"}, {"0711", "Schmidt"}};
    CallListStore store(CallListKind::CALLS_LOG, &names);
    CountingObserver observer;
    store.addObserver(&observer);
    std::vector<CallEntry> entries = tenCalls();
    entries[9].setNumberText("0711");
    entries[8].setNumberText("");
    entries[8].type = 'G';
    store.append(entries);
    EXPECT_EQ(store.shownNumber(9), "Schmidt");
    EXPECT_EQ(store.shownNumber(0), "Müller");
    EXPECT_EQ(store.shownNumber(5), "Müller");
    EXPECT_EQ(store.shownNumber(8), "- unbekannt -");
    for (std::size_t i = 0; i < store.size(); ++i)
        store.shownNumber(i);
    // Ten rows hold four different numbers, the empty one included. Each row has been asked for at
    // least once and some twice, yet each number may reach the speed-dial data only once.
    for (const auto& [number, count] : names.lookups)
        EXPECT_EQ(count, 1) << number;

    // The same name counts as the same number.
    store.applySelection(0, SEL_SELECT | SEL_SAME_NUMBER);
    // Rows 5 to 7 have another number than row 0 but show the same name, so they match. Row 8 has
    // no number and row 9 has another name, so both stay out.
    EXPECT_EQ(bitsOf(store), "1111111100");

    // New speed-dial data: one notice, and every row asks again with its own number.
    names.names["0711"] = "Schulz";
    names.lookups.clear();
    store.invalidateNames();
    EXPECT_EQ(observer.names, 1);
    EXPECT_EQ(store.shownNumber(9), "Schulz");
    EXPECT_EQ(store.shownNumber(0), "Müller");
    // The lookups were cleared before the names were invalidated, so an entry here proves that the
    // store asked again instead of showing the name it had kept.
    EXPECT_EQ(names.lookups.count("0711"), 1u);

    // Without data the numbers show, and the private call reads as such.
    names.present_ = false;
    // invalidateNames is not called in between, so the store must itself notice that the data is
    // gone and must not go on showing the cached Schulz.
    EXPECT_EQ(store.shownNumber(9), "0711");
    EXPECT_EQ(store.shownNumber(8), "- Privat ? -");
    store.applySelection(std::nullopt, SEL_DESELECT);
    store.applySelection(0, SEL_SELECT | SEL_SAME_NUMBER);
    // With no names to compare, the numbers decide: rows 5 to 7 no longer match row 0.
    EXPECT_EQ(bitsOf(store), "1111100000");
}

TEST(CallListStoreTest, SelectionForButtonsAndMenus) {
    TableNames names;
    names.names = {{"089555", "Meier"}};
    CallListStore store(CallListKind::CALLS_LOG, &names);
    store.append(tenCalls());
    // With neither a selected row nor a row under the menu there is nothing to act on, and the
    // result is null. Callers have to check for it.
    EXPECT_EQ(store.buildSelection(std::nullopt), nullptr);
    // Nothing selected: a menu over a row acts on that row alone.
    auto selection = store.buildSelection(3);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->count(), 1u);
    // A row taken by itself from outside the selection comes without a reference row.
    EXPECT_FALSE(selection->referenceRow);

    for (std::size_t i : {1, 2, 6})
        store.setSelected(i, true);
    // Row 4 is not selected, so a menu over it acts on row 4 only. Row 2 belongs to the selection,
    // so a menu over it acts on the whole selection. The item texts follow the same answer,
    // singular or plural.
    EXPECT_TRUE(store.actsOnOneRow(4));
    EXPECT_FALSE(store.actsOnOneRow(2));
    EXPECT_FALSE(store.actsOnOneRow(std::nullopt));
    EXPECT_EQ(RowActionTexts(store.actsOnOneRow(4))[0], "Eintrag löschen");
    EXPECT_EQ(RowActionTexts(store.actsOnOneRow(2))[2], "Einträge drucken");

    selection = store.buildSelection(std::nullopt);
    ASSERT_EQ(selection->count(), 3u);
    EXPECT_EQ(selection->rows[2].recordNumber, 6u);
    // The reference is a position within the handed-out rows, not a row of the list. Rows 1, 2 and
    // 6 are handed out as 0, 1 and 2; without a menu row the last one is the reference, and with
    // the menu over list row 2 it is position 1.
    EXPECT_EQ(selection->referenceRow, 2u);
    // Names resolved once each, rows referring to them.
    EXPECT_EQ(selection->texts(0, CallListKind::CALLS_LOG).shownNumber, "0301234567");
    EXPECT_EQ(selection->texts(2, CallListKind::CALLS_LOG).shownNumber, "Meier");
    // Three rows but two names, because rows 1 and 2 have the same number and share one entry.
    EXPECT_EQ(selection->names.size(), 2u);

    selection = store.buildSelection(2);
    EXPECT_EQ(selection->count(), 3u);
    EXPECT_EQ(selection->referenceRow, 1u);
    EXPECT_EQ(store.buildSelection(4)->rows[0].recordNumber, 4u);
}

TEST(CallListStoreTest, SelectedRuns) {
    CallListStore store(CallListKind::CALLS_75);
    // All rows are alike, so the runs can come only from the selection bits and not from the
    // contents.
    std::vector<CallEntry> entries(200, loggedCall(3, 15, "0301"));
    store.append(entries);
    // Both ends are included, here and in the runs below. A single selected row, such as the first
    // or the last, gives a run with equal ends.
    store.setRangeSelected(60, 130, true);
    store.setSelected(0, true);
    store.setSelected(199, true);
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(store.selectedRuns(), (Runs{{0, 0}, {60, 130}, {199, 199}}));
    store.applySelection(std::nullopt, SEL_INVERT);
    // The inverted runs are the gaps between the old ones: rows 1 to 59 are 59 rows and rows 131
    // to 198 are 68. With the 73 rows selected before, that makes up the 200.
    EXPECT_EQ(store.selectedRuns(), (Runs{{1, 59}, {131, 198}}));
    EXPECT_EQ(store.selectedCount(), 59u + 68u);
}

// After a delete the selected count and sums follow the bits of the rows that are left; a delete
// of the context row alone leaves the selection standing.
TEST(CallListStoreTest, RemovedRowsRenumberAndSumsFollowTheBits) {
    CallListStore store(CallListKind::CALLS_LOG);
    store.append(tenCalls());
    for (std::size_t i : {1, 2, 6})
        store.setSelected(i, true);
    // Row 4 is not selected, so this selection holds row 4 alone while rows 1, 2 and 6 stay
    // selected in the list.
    auto alone = store.buildSelection(4);
    store.removeRecords(*alone);
    EXPECT_EQ(store.size(), 9u);
    // The bits must move up together with their rows: the selected row 6 is now row 5. The total
    // falls by the 500 of the removed row, from 5500 to 5000.
    EXPECT_EQ(bitsOf(store), "011001000");
    expectSumsFromBits(store);
    EXPECT_EQ(store.selectedCount(), 3u);
    EXPECT_EQ(store.amountSum(), 5000u);
    // The numbers are closed up again after the removal, so the next delete or load can count on
    // number and position being equal.
    for (std::size_t i = 0; i < store.size(); ++i)
        EXPECT_EQ(store.row(i).recordNumber, i);

    // The user goes on selecting while the delete of the selection runs.
    const auto selected = store.buildSelection(std::nullopt);
    // This row is selected after the delete's rows were fixed, so it must survive. It is the
    // former row 8 with amount 900, and it ends up as row 4 when rows 1, 2 and 5 go.
    store.setSelected(7, true);
    store.removeRecords(*selected);
    EXPECT_EQ(store.size(), 6u);
    EXPECT_EQ(bitsOf(store), "000010");
    EXPECT_EQ(store.selectedAmountSum(), 900u);
    expectSumsFromBits(store);
    // The next load has to continue right behind the rows that are left, so the index shrinks with
    // the list.
    EXPECT_EQ(store.nextIndex(), 6u);
}

TEST(CallListStoreTest, PublishingTellsObserversOnce) {
    CallListStore store(CallListKind::CALLS_1000);
    CountingObserver observer;
    store.addObserver(&observer);
    store.append(tenCalls());
    // Appending alone tells the observers nothing. Rows count as shown only after publish.
    EXPECT_EQ(store.publishedCount(), 0u);
    store.publish();
    // The first publish of a store that has shown nothing is reported as a reset, and a later one
    // as the range of new rows.
    EXPECT_EQ(observer.resets, 1);
    store.append(loggedCall(3, 15, "0301"));
    store.publish();
    ASSERT_EQ(observer.published.size(), 1u);
    // The range includes both ends, so the single new row 10 is reported as 10 to 10.
    EXPECT_EQ(observer.published[0], std::make_pair(std::size_t{10}, std::size_t{10}));
    store.applySelection(std::nullopt, SEL_SELECT);
    EXPECT_EQ(observer.selections, 1);
}

// ---------------------------------------------------------------------------------------------
// The page's rules

class FakeHost final : public CallListHost {
public:
    // This host starts no threads and shows no windows. It notes what the page asked for, and the
    // test then plays the job by calling addEntries, loadDone, deleteDone or readDone itself.
    WindowRef window() const override { return nullptr; }
    OwnerThread* ownerThread() const override { return nullptr; }
    // The file name is taken at the time of the call, as a job would ask for it, so later edits of
    // the field do not change the note.
    void startLoad(CallListPage& page) override { loads.push_back(page.queryFile()); }
    void startDelete(std::unique_ptr<RecordSelection> selection) override {
        deletes.push_back(std::move(selection));
    }
    void startExport(std::unique_ptr<RecordSelection> selection) override {
        exports.push_back(std::move(selection));
    }
    void startReader(CallListPage&, AppContext&) override { ++readers; }
    void showFileName(const std::string& name) override { shownName = name; }
    void restartReloadTimer() override { ++timerStarts; }

    std::vector<std::string> loads;
    std::vector<std::unique_ptr<RecordSelection>> deletes;
    std::vector<std::unique_ptr<RecordSelection>> exports;
    int readers = 0;
    // Optional, so that a page that never set the name can be told from one that set it to an
    // empty text.
    std::optional<std::string> shownName;
    int timerStarts = 0;
};

// A page core with a fake host, scripted answers to its questions and a directory of its own, so
// each test drives the page step by step without waiting for timers or jobs.
struct PageFixture {
    explicit PageFixture(CallListKind kind = CallListKind::CALLS_LOG)
        : core(kind, context, host, nullptr) {}

    // Writes zero bytes, enough for the given number of records of the page's kind. Only the size
    // matters here, because the rows come from the test. The extra bytes make a file whose size
    // does not fit the format.
    std::string file(std::string_view name, std::size_t records, std::size_t extra = 0) {
        return dir.write(name, std::string(records * FileRecordSize(core.kind()) + extra, '\0'));
    }
    /// The user types name and the reload timer runs out.
    void typeFile(const std::string& name) {
        core.fileNameEdited(name);
        core.reloadTimerFired();
    }
    // Plays the load job for ten rows. It has to follow a started load, normally by way of
    // typeFile.
    void loadTen() {
        core.addEntries(tenCalls());
        core.loadDone(10, 0, 0);
    }

    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    AppContext context;
    FakeHost host;
    // Declared last because it is built with the context and the host: members are constructed in
    // this order and destroyed in reverse, so both outlive the core.
    CallListPageCore core;
};

TEST(CallListPageTest, ReloadLoadsANewFileIntoAnEmptiedList) {
    PageFixture page;
    const std::string a = page.file("a.geb", 10);
    page.typeFile(a);
    ASSERT_EQ(page.host.loads, std::vector<std::string>{a});
    // From here until loadDone the page counts as loading. This blocks the read button and makes a
    // further reload do nothing.
    EXPECT_TRUE(page.core.loadJobRunning());
    EXPECT_FALSE(page.core.enabling().startRead);
    // Ignored while the load runs.
    page.core.reload();
    EXPECT_EQ(page.host.loads.size(), 1u);
    page.core.addEntries(tenCalls());
    EXPECT_EQ(page.core.store().publishedCount(), 0u)
        << "a load into an empty list draws at its end";
    page.core.loadDone(10, 0, 0);
    EXPECT_EQ(page.core.store().publishedCount(), 10u);
    EXPECT_FALSE(page.core.loading());

    // The same file again (other case): the rows stay, the load asks for what lies behind them.
    page.typeFile(page.dir.file("A.GEB"));
    // Names that differ only in case count as the same file, so the ten rows stay and the new load
    // starts at index 10 instead of reading them twice.
    EXPECT_EQ(page.core.store().size(), 10u);
    EXPECT_EQ(page.core.nextIndex(), 10u);
    page.core.loadDone(0, 0, 0);

    // Another file: the list empties first; a missing file loads nothing.
    page.typeFile(page.dir.file("missing.geb"));
    EXPECT_EQ(page.core.store().size(), 0u);
    EXPECT_EQ(page.core.store().amountSum(), 0u);
    // The two loads are those for a.geb and A.GEB. The missing file adds none and must not leave
    // the page in the loading state, or later reloads would be ignored.
    EXPECT_EQ(page.host.loads.size(), 2u);
    EXPECT_FALSE(page.core.loading());
    // One start for each typed name. The direct call of reload does not touch the timer.
    EXPECT_EQ(page.host.timerStarts, 3);
}

TEST(CallListPageTest, WrongFormatIsAskedAbout) {
    PageFixture page(CallListKind::CALLS_1000);
    // No whole records, only 24 bytes, which is enough to make the page ask before it loads.
    const std::string odd = page.file("odd.geb", 0, 24);
    page.dialogs.answer({MBID_NO});
    page.typeFile(odd);
    ASSERT_EQ(page.dialogs.texts().size(), 1u);
    EXPECT_EQ(page.dialogs.texts()[0], "Die Datei '" + odd +
                                           "' liegt in einem falschen Format vor.\n"
                                           "Soll die Datei trotzdem geladen werden?");
    EXPECT_TRUE(page.host.loads.empty());
    // Refusing must end the loading state, otherwise the reload below would be ignored. That
    // reload needs no new name, so the refused one is still in the field.
    EXPECT_FALSE(page.core.loading());
    page.dialogs.answer({MBID_YES});
    page.core.reload();
    EXPECT_EQ(page.host.loads.size(), 1u);
}

TEST(CallListPageTest, FailedLoadShowsTheErrorAndClearsTheField) {
    PageFixture page;
    page.typeFile(page.file("a.geb", 1));
    page.core.loadDone(0, CALLS_CANNOT_OPEN, 0);
    // The error takes the place of the row count. The file name goes from both the field and the
    // page, and the next reload, now without a file, brings the count back as 0.
    EXPECT_EQ(page.core.summary().all[0], "Fehler 5");
    EXPECT_EQ(page.host.shownName, "");
    EXPECT_EQ(page.core.recordFile(), "");
    page.core.reload();
    EXPECT_EQ(page.core.summary().all[0], "0");
}

TEST(CallListPageTest, AutoStartAfterTheFirstLoadAlsoWithoutAFile) {
    PageFixture probe; // a page made before the switch is set does not start
    AppContext context;
    context.startFlags.set(SF_RECORD_CHARGES);
    test::TempDir dir;
    FakeHost host;
    context.callFileName(CallFileName::LogRecordFile) = dir.file("new.geb");
    CallListPageCore core(CallListKind::CALLS_LOG, context, host, nullptr);
    // Step 1 means that the start is due but has not happened. The first reload brings it to 2,
    // even though new.geb does not exist and there is nothing to load.
    EXPECT_EQ(core.autoStartStep(), 1);
    core.reload();
    EXPECT_EQ(host.readers, 1);
    EXPECT_EQ(core.autoStartStep(), 2);
    EXPECT_EQ(core.startButtonText(), kStopReadText);
    core.pressStartRead();
    // Pressing the button during a read only asks for the stop, by setting the cancel bit of this
    // kind. The text stays at "stopping" until readDone reports the end.
    EXPECT_EQ(core.startButtonText(), kStoppingReadText);
    EXPECT_TRUE(context.linkState.load() & CancelBitOf(CallListKind::CALLS_LOG));
    core.readDone();
    EXPECT_EQ(core.startButtonText(), kStartReadText);
    core.reload();
    // The automatic start happens once. A reload after the read has ended must not start the
    // reader again.
    EXPECT_EQ(host.readers, 1);
    EXPECT_EQ(probe.core.autoStartStep(), 0);
}

TEST(CallListPageTest, StorePagesDrawReadRowsInGroupsOfFive) {
    PageFixture page(CallListKind::CALLS_1000);
    page.typeFile(page.file("a.geb", 10));
    page.loadTen();
    page.core.pressStartRead();
    EXPECT_FALSE(page.core.enabling().rowMenuItems);
    for (int i = 0; i < 7; ++i)
        page.core.addEntries(std::vector<CallEntry>{loggedCall(3, 15, "0301")});
    // Ten rows were drawn by the load. Of the seven read since, the first five were drawn as a
    // group and two are waiting.
    EXPECT_EQ(page.core.store().publishedCount(), 15u);
    page.core.loadDone(7, 0, 0);
    // The end of the read draws the two that were left over, 10 + 7 = 17. For this kind loadDone
    // also ends the reading state.
    EXPECT_EQ(page.core.store().publishedCount(), 17u);
    EXPECT_FALSE(page.core.reading());
    EXPECT_TRUE(page.core.enabling().rowMenuItems);
}

TEST(CallListPageTest, CaptureDrawsEachRowAtOnce) {
    PageFixture page;
    page.typeFile(page.file("a.geb", 10));
    page.loadTen();
    page.core.pressStartRead();
    page.core.addEntries(std::vector<CallEntry>{loggedCall(3, 15, "0301")});
    // Unlike the pages that draw in groups of five, a single new row is published straight away:
    // 10 + 1.
    EXPECT_EQ(page.core.store().publishedCount(), 11u);
    EXPECT_TRUE(page.core.enabling().rowMenuItems)
        << "the logged calls can be deleted while capturing";
}

// A delete acts on the file the list holds, also when the field names another file by now.
TEST(CallListPageTest, DeleteTargetsTheHeldFile) {
    PageFixture page;
    const std::string a = page.file("a.geb", 10);
    page.typeFile(a);
    page.loadTen();
    page.core.store().setSelected(2, true);
    // The user types another name; the reload delay has not run out.
    page.core.fileNameEdited(page.dir.file("b.geb"));
    page.dialogs.answer({MBID_YES});
    ASSERT_TRUE(page.core.deleteRows(std::nullopt));
    ASSERT_EQ(page.host.deletes.size(), 1u);
    // The name was edited but the timer has not fired, so the rows on the list still come from
    // a.geb. Taking the name from the field would apply their record numbers to b.geb.
    EXPECT_EQ(page.host.deletes[0]->fileName, a);
    EXPECT_EQ(page.dialogs.texts()[0], "Ein Datensatz ausgewählt.\nDen Datensatz wirklich löschen");

    // An error cleared the field meanwhile: still the held file.
    PageFixture cleared;
    const std::string c = cleared.file("c.geb", 10);
    cleared.typeFile(c);
    cleared.loadTen();
    cleared.core.store().applySelection(std::nullopt, SEL_SELECT);
    cleared.core.fileNameEdited("");
    cleared.dialogs.answer({MBID_YES});
    ASSERT_TRUE(cleared.core.deleteRows(std::nullopt));
    EXPECT_EQ(cleared.host.deletes[0]->fileName, c);
    EXPECT_EQ(cleared.dialogs.texts()[0],
              "10 Datensätze ausgewählt.\nDie Datensätze wirklich löschen?");
}

// A reload that arrives while a delete runs waits for it; the file controls are disabled meanwhile.
TEST(CallListPageTest, ReloadDuringADeleteWaitsForIt) {
    PageFixture page;
    const std::string a = page.file("a.geb", 10);
    page.typeFile(a);
    page.loadTen();
    for (std::size_t i : {1, 2, 6})
        page.core.store().setSelected(i, true);
    page.dialogs.answer({MBID_YES});
    ASSERT_TRUE(page.core.deleteRows(4)); // the context row alone
    EXPECT_TRUE(page.core.busy());
    EXPECT_FALSE(page.core.enabling().fileSelection);

    const std::string b = page.file("b.geb", 3);
    page.core.fileNameEdited(b);
    page.core.reloadTimerFired();
    // The reload is remembered, not dropped. Until the delete reports back, the held file and its
    // ten rows stay as they are, because deleteDone must still find the rows it was started for.
    EXPECT_TRUE(page.core.reloadDeferred());
    EXPECT_EQ(page.core.heldFile(), a);
    EXPECT_EQ(page.core.store().size(), 10u);
    // Selection operations wait too.
    page.core.selectionOperation(SEL_SELECT, std::nullopt);
    EXPECT_EQ(page.core.store().selectedCount(), 3u);

    // The test hands the job's selection back to the page, and this same call also runs the
    // deferred reload.
    page.core.deleteDone(std::move(page.host.deletes[0]), CALLS_DONE);
    EXPECT_FALSE(page.core.busy());
    // The delete's rows went from file a's list before the deferred reload emptied it for b.
    EXPECT_EQ(page.host.loads.back(), b);
    EXPECT_EQ(page.core.heldFile(), b);
    EXPECT_EQ(page.core.store().size(), 0u);
}

TEST(CallListPageTest, DeleteDoneRemovesTheRowsAndKeepsTheSelection) {
    PageFixture page;
    page.typeFile(page.file("a.geb", 10));
    page.loadTen();
    for (std::size_t i : {1, 2, 6})
        page.core.store().setSelected(i, true);
    // Two answers for three delete attempts: the refused one in the middle must not ask, so the
    // second answer is left for the last delete.
    page.dialogs.answer({MBID_YES, MBID_YES});
    ASSERT_TRUE(page.core.deleteRows(4));
    // A second delete is refused while the first runs.
    EXPECT_FALSE(page.core.deleteRows(std::nullopt));
    page.core.deleteDone(std::move(page.host.deletes[0]), CALLS_DONE);
    EXPECT_EQ(page.core.store().size(), 9u);
    // Row 4 was deleted by way of the menu, so the selected rows 1, 2 and 6 are still selected at
    // their new places.
    EXPECT_EQ(page.core.summary().selected[0], "3");
    expectSumsFromBits(page.core.store());

    // A failed delete leaves the rows.
    ASSERT_TRUE(page.core.deleteRows(std::nullopt));
    // Index 1 is the second delete that reached the host. The refused attempt left no entry, and
    // the first entry is still in the list, emptied by the move.
    page.core.deleteDone(std::move(page.host.deletes[1]), CALLS_WRITE_FAILED);
    EXPECT_EQ(page.core.store().size(), 9u);
}

// deleteDone applies only to the file and rows it was started for.
TEST(CallListPageTest, DeleteReportForOtherRowsIsIgnored) {
    PageFixture page;
    page.typeFile(page.file("a.geb", 10));
    page.loadTen();
    page.core.store().setSelected(0, true);
    page.dialogs.answer({MBID_YES});
    ASSERT_TRUE(page.core.deleteRows(std::nullopt));
    auto selection = std::move(page.host.deletes[0]);
    // Makes the report name a file that the list does not hold. Its rows must not be taken out of
    // this list, but the delete still counts as finished, so the page is free again.
    selection->fileName = page.dir.file("other.geb");
    page.core.deleteDone(std::move(selection), CALLS_DONE);
    EXPECT_EQ(page.core.store().size(), 10u);
    EXPECT_FALSE(page.core.busy());
}

TEST(CallListPageTest, EnablingFollowsTheState) {
    PageFixture page(CallListKind::CALLS_75);
    EXPECT_FALSE(page.core.enabling().startRead) << "no file name";
    page.typeFile(page.file("a.geb", 10));
    page.loadTen();
    CallListEnabling enabling = page.core.enabling();
    // The buttons need a selected row, while the menu can act on the row beneath it and needs only
    // a filled list.
    EXPECT_FALSE(enabling.rowButtons);
    EXPECT_TRUE(enabling.rowMenuItems);
    EXPECT_TRUE(enabling.fileSelection);
    EXPECT_TRUE(enabling.startRead);
    page.core.store().setSelected(0, true);
    EXPECT_TRUE(page.core.enabling().rowButtons);
    // A service dialog blocks a new read, not the stop of a running one.
    int serviceWindow = 0;
    // Only whether the entry is null matters to the test, so any address serves as an open dialog.
    page.context.serviceWindows[0] = &serviceWindow;
    EXPECT_FALSE(page.core.enabling().startRead);
    page.context.serviceWindows[0] = nullptr;
    page.core.pressStartRead();
    page.context.serviceWindows[0] = &serviceWindow;
    enabling = page.core.enabling();
    // While a read runs this same button stops it, so it must stay usable even with a service
    // dialog open. Row buttons and file choice are blocked by the read.
    EXPECT_TRUE(enabling.startRead);
    EXPECT_FALSE(enabling.rowButtons);
    EXPECT_FALSE(enabling.fileSelection);
}

TEST(CallListPageTest, ExportAndPrintTakeTheirFiles) {
    PageFixture page;
    const std::string a = page.file("a.geb", 10);
    page.typeFile(a);
    page.loadTen();
    page.core.store().setSelected(3, true);
    ASSERT_TRUE(page.core.exportRows(std::nullopt, page.dir.file("out.txt")));
    EXPECT_EQ(page.core.textFile(), page.dir.file("out.txt"));
    // An export selection names the file to be written, whereas the print selection below names
    // the record file the rows came from.
    EXPECT_EQ(page.host.exports[0]->fileName, page.dir.file("out.txt"));
    auto print = page.core.printSelection(7);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->fileName, a);
    // Row 3 is selected, but the menu is over row 7, so row 7 alone is printed.
    EXPECT_EQ(print->rows[0].recordNumber, 7u);
}

TEST(CallListPageTest, NamesChangedFlagInvalidatesOnce) {
    AppContext context;
    FakeHost host;
    TableNames names;
    names.names = {{"0711", "Schmidt"}};
    CallListPageCore core(CallListKind::CALLS_75, context, host, &names);
    CountingObserver observer;
    core.store().addObserver(&observer);
    CallEntry e = loggedCall(3, 15, "0711");
    core.addEntries(std::vector<CallEntry>{e});
    EXPECT_EQ(core.store().shownNumber(0), "Schmidt");
    names.names["0711"] = "Schulz";
    context.speedDial.namesChangedFlags = kNamesChangedAll;
    core.reload();
    EXPECT_EQ(observer.names, 1);
    // The page clears only the flag of its own kind. The other two stay set so that the other
    // pages still learn of the new names.
    EXPECT_EQ(context.speedDial.namesChangedFlags, kNamesChangedCallsLog | kNamesChangedCharges);
    EXPECT_EQ(core.store().shownNumber(0), "Schulz");
}

TEST(CallListPageTest, StopRequestSetsEveryCancelBit) {
    PageFixture page;
    page.core.requestStop();
    EXPECT_TRUE(page.core.stopRequested());
    // All cancel bits are set, not just the one for the page's own kind. The mask keeps other bits
    // of the link state out of the comparison.
    EXPECT_EQ(page.context.linkState.load() & LINK_CANCEL_MASK, LINK_CANCEL_MASK);
}

} // namespace
} // namespace orvel
