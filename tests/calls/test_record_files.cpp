// Loading record files into a page, deleting records, exporting rows and appending texts.

#include "calls/RecordFiles.h"
#include "platform/File.h"
#include "support/Processes.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include "CallsTestSupport.h"
#include "link/LinkTestPeer.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvel {
namespace {

using test::RecordingPage;

// Runs loading, deleting, exporting and text appending against real files in a temporary
// directory. A RecordingPage stands in for the page and keeps the entries, load reports and delete
// results it is handed, while ScriptedDialogs supplies prepared answers to message boxes and keeps
// their texts. The helpers build record files whose contents give away their position, so a record
// read from the wrong offset or copied out of order shows up in a comparison. Disk errors come
// from injected faults, which stay armed for the code that follows until they are used up or
// cleared.
std::vector<ChargeFileRecord> chargeFile(int count) {
    std::vector<ChargeFileRecord> records;
    for (int i = 0; i < count; ++i) {
        test::ChargeFields f;
        // The minute wraps, so record 60 has minute 0 again; the amount carries the plain index
        // and tells such records apart.
        f.minute = static_cast<std::uint8_t>(i % 60);
        f.amount = static_cast<std::uint32_t>(i);
        records.push_back(test::chargeFileRecord(f, 1997));
    }
    return records;
}

// The faulty records follow the good ones, so loggedFile(5, 30) gives 35 records of which 5 to 34
// are faulty. A load therefore lists the good ones before its fault count starts to rise.
std::vector<std::array<std::uint8_t, kCallEntrySize>> loggedFile(int good, int faulty) {
    std::vector<std::array<std::uint8_t, kCallEntrySize>> records;
    for (int i = 0; i < good + faulty; ++i) {
        CallEntry e = test::loggedCall(3, static_cast<std::uint16_t>(i % 60), "0301234567");
        // Month 14 does not exist; this single field makes the record count as faulty.
        if (i >= good)
            e.month = 14;
        records.push_back(e.toBytes());
    }
    return records;
}

// Each case gives the file's bytes, how many of its records the page already lists, and the
// numbers the load has to add. With three records and one listed, the load adds 1 and 2.
TEST(LoadRecordFileTest, LoadsWholeRecordsBehindThoseListed) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    const std::string records = test::fileBytes(chargeFile(3));
    struct Case {
        std::string content;
        std::uint32_t listed;
        std::vector<std::uint32_t> numbers;
    };
    const Case cases[] = {
        {records, 0, {0, 1, 2}},
        {records, 1, {1, 2}},
        {records, 3, {}},
        // A file whose length is no multiple of the record size loads its whole records only.
        {records.substr(0, 24), 0, {}},
        {records.substr(0, 49), 0, {0}},
    };
    for (const Case& c : cases) {
        RecordingPage page(CallListKind::CALLS_1000, dir.write("charges.geb", c.content));
        // Entries as an earlier load would have left them, numbered from 0 without gaps, so the
        // load can tell where to continue.
        std::vector<CallEntry> listed(c.listed);
        for (std::uint32_t i = 0; i < c.listed; ++i)
            listed[i].recordNumber = i;
        page.preload(listed);
        LoadRecordFile(page);
        const auto entries = page.entries();
        std::vector<std::uint32_t> numbers;
        // Starts behind the preloaded entries, leaving just what this load added.
        for (std::size_t i = c.listed; i < entries.size(); ++i) {
            numbers.push_back(entries[i].recordNumber);
            // chargeFile wrote the index into the amount, so number and amount agree only if the
            // data came from the matching place in the file. A correct number on a neighbour's
            // bytes would fail here.
            EXPECT_EQ(entries[i].amount, entries[i].recordNumber) << "the record's own data";
        }
        EXPECT_EQ(numbers, c.numbers) << c.content.size() << " bytes, " << c.listed << " listed";
        // The page gets one report even when nothing was added, as in the cases with all three
        // records listed or with 24 bytes of content.
        ASSERT_EQ(page.loads().size(), 1u);
        EXPECT_EQ(page.loads()[0].added, c.numbers.size());
        EXPECT_EQ(page.loads()[0].result, 0);
    }
    EXPECT_TRUE(dialogs.texts().empty());
}

// The load runs on a worker while the page takes its entries through the window thread's executor.
// Numbers 0 to 2999 in sequence show that no batch was lost, doubled or overtaken by a later one.
TEST(LoadRecordFileTest, ManyRecordsReachThePageThreadInOrderFromAWorker) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::TestWindowThread windowThread;
    RecordingPage page(CallListKind::CALLS_LOG,
                       dir.write("calls.ges", test::fileBytes(loggedFile(3000, 0))),
                       windowThread.executor());
    // Started as the page starts it: on a worker thread of its own.
    ASSERT_TRUE(StartLoadRecordFile(page));
    // The start returns while the load may still be running, so the checks below have to wait for
    // its report.
    ASSERT_TRUE(page.waitFor([](auto& p) { return p.loadCountLocked() == 1; }));
    const auto entries = page.entries();
    ASSERT_EQ(entries.size(), 3000u);
    // An assertion that ends the test at the first wrong number, instead of reporting up to 3000
    // of them.
    for (std::uint32_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(entries[i].recordNumber, i);
    // At most nine batches for 3000 entries means more than 300 entries a batch on average.
    EXPECT_LT(page.batches(), 10) << "entries travel in batches";
    ASSERT_EQ(page.loads().size(), 1u);
    EXPECT_EQ(page.loads()[0].added, 3000u);
}

// The same file is loaded once with Yes and once with No. Each block has its own dialogs and page,
// so the box count starts at zero again.
TEST(LoadRecordFileTest, TwentyFaultyRecordsAskFirst) {
    test::TempDir dir;
    const std::string name = dir.write("calls.ges", test::fileBytes(loggedFile(5, 30)));
    const std::string question =
        "Die Datei '" + name +
        "' enthält mindestens 20 fehlerhafte Datensätze.\nMöglicherweise handelt es sich nicht um "
        "eine Gebührendatendatei.\nSoll die Datei trotzdem weiter geladen werden?";
    {
        test::ScriptedDialogs dialogs;
        // The answer is queued before the load, because LoadRecordFile runs on this thread and
        // shows the box before it returns.
        dialogs.answer({MBID_YES});
        RecordingPage page(CallListKind::CALLS_LOG, name);
        LoadRecordFile(page);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const MessageBoxRequest box = dialogs.boxes()[0];
        EXPECT_EQ(box.text, question);
        EXPECT_EQ(box.title, "Gebührenauswertung");
        EXPECT_EQ(box.helpId, 4700);
        // The style packs buttons, default button and icon into one number, so each part is masked
        // out before it is compared. The second button of a Yes/No box is No, so pressing Enter by
        // habit does not continue the load.
        EXPECT_EQ(box.style & MB_BUTTON_MASK, MB_YESNO);
        EXPECT_EQ(box.style & MB_DEFBUTTON_MASK, MB_DEFBUTTON2);
        EXPECT_EQ(box.style & MB_ICON_MASK, MB_WARNING);
        EXPECT_TRUE(box.style & MB_HELP);
        EXPECT_TRUE(box.style & MB_MOVEABLE);
        // Five good records, then the faulty ones up to the twentieth.
        EXPECT_EQ(page.entries().size(), 25u);
        ASSERT_EQ(page.loads().size(), 1u);
        EXPECT_EQ(page.loads()[0].added, 25u);
        EXPECT_EQ(page.loads()[0].faulty, 20);
        EXPECT_EQ(page.loads()[0].result, 0);
    }
    {
        test::ScriptedDialogs dialogs;
        dialogs.answer({MBID_NO});
        RecordingPage page(CallListKind::CALLS_LOG, name);
        LoadRecordFile(page);
        // Refusing also leaves none of the records before the question in the list, not even the
        // five good ones.
        EXPECT_TRUE(page.entries().empty());
        ASSERT_EQ(page.loads().size(), 1u);
        EXPECT_EQ(page.loads()[0].result, CALLS_DECLINED);
    }
    {
        // The stores' pages are not told of a refusal.
        std::vector<ChargeFileRecord> bad = chargeFile(20);
        // Hour 24 is one past the last valid hour. With exactly 20 such records the question comes
        // up at the last record of the file.
        for (auto& record : bad)
            record[ChargeLayout::kHour] = 24;
        test::ScriptedDialogs dialogs;
        dialogs.answer({MBID_NO});
        RecordingPage page(CallListKind::CALLS_1000, dir.write("bad.geb", test::fileBytes(bad)));
        LoadRecordFile(page);
        EXPECT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_TRUE(page.entries().empty());
        EXPECT_EQ(page.loads()[0].result, 0);
    }
}

// dir.file gives a path without creating the file. A missing file counts as an empty one: the page
// still gets its report, with nothing added, result 0 and no message.
TEST(LoadRecordFileTest, MissingFileLoadsNothingQuietly) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    RecordingPage page(CallListKind::CALLS_75, dir.file("none.geb"));
    LoadRecordFile(page);
    ASSERT_EQ(page.loads().size(), 1u);
    EXPECT_EQ(page.loads()[0].added, 0u);
    EXPECT_EQ(page.loads()[0].result, 0);
    EXPECT_TRUE(dialogs.texts().empty());
}

// Closing the program must not wait for a long file: the load looks for the stop between batches.
TEST(LoadRecordFileTest, AStopRequestEndsTheLoadBetweenBatches) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    RecordingPage page(CallListKind::CALLS_LOG,
                       dir.write("calls.ges", test::fileBytes(loggedFile(3000, 0))));
    // The stop is set up in advance to take effect after the first batch, which makes the outcome
    // independent of timing.
    page.stopAfterBatches(1);
    LoadRecordFile(page);
    ASSERT_EQ(page.loads().size(), 1u);
    EXPECT_EQ(page.batches(), 1);
    EXPECT_LT(page.entries().size(), 3000u);
    // The report counts what reached the page, not what the file holds, so both agree after an
    // early end too.
    EXPECT_EQ(page.loads()[0].added, page.entries().size());
}

// Builds the job that DeleteRecords and ExportRecords take over as its owner. The page is held by
// plain pointer, so it has to outlive the call. The rows get a record number and keep their
// defaults otherwise, which is enough for deleting but not for exporting.
std::unique_ptr<RecordSelection> selectionOf(RecordingPage& page, const std::string& name,
                                             std::vector<std::uint32_t> numbers) {
    auto selection = std::make_unique<RecordSelection>();
    selection->page = &page;
    selection->fileName = name;
    for (const std::uint32_t number : numbers) {
        CallListRow row;
        row.recordNumber = number;
        selection->rows.push_back(row);
    }
    return selection;
}

// Deleting 0 and 2 of four records leaves 1 and 3, in their old order and without a gap. The
// planted temporary file carries the id of an ended process in its name, so no running delete can
// still be using it.
TEST(DeleteRecordsTest, KeptRecordsMoveUp) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    const auto records = chargeFile(4);
    const std::string name = dir.write("charges.geb", test::fileBytes(records));
    // Left by a delete that was killed halfway; this delete of the same file removes it.
    dir.write(".charges.geb." + std::to_string(test::endedProcessId()) + "-0.tmp", "half");
    RecordingPage page(CallListKind::CALLS_1000, name);
    DeleteRecords(selectionOf(page, name, {0, 2}));
    EXPECT_EQ(page.deleteResult(), 0u);
    EXPECT_TRUE(page.selectionReturned());
    EXPECT_EQ(dir.read("charges.geb"), test::fileBytes(std::vector{records[1], records[3]}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"charges.geb"}) << "no temporary file left";
    EXPECT_TRUE(dialogs.texts().empty());
}

// Faults hit the steps of a delete one after the other: writing the new file, putting it in place,
// reading the old one, reserving room. Each is cleared right after its call, so none leaks into
// the next block.
TEST(DeleteRecordsTest, FailuresLeaveTheRecordFileAsItWas) {
    test::TempDir dir;
    const std::string content = test::fileBytes(chargeFile(4));
    const std::string name = dir.write("charges.geb", content);
    {
        test::ScriptedDialogs dialogs;
        dialogs.answer({MBID_CANCEL});
        // The suffix aims the fault at the temporary file; the record file itself stays writable.
        // The box is answered with Cancel, which ends the delete.
        injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = ".tmp"});
        RecordingPage page(CallListKind::CALLS_1000, name);
        DeleteRecords(selectionOf(page, name, {1}));
        clearFileFaults();
        EXPECT_EQ(page.deleteResult(), CALLS_WRITE_FAILED);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_NE(dialogs.boxes()[0].text.find("temp. Datei"), std::string::npos)
            << dialogs.boxes()[0].text;
    }
    {
        test::ScriptedDialogs dialogs;
        // The suffix matches the target of the rename, charges.geb, since the temporary name ends
        // in .tmp. A count of five lets the fault outlast repeated attempts.
        injectFileFault({.op = FileOp::Rename, .err = EXDEV, .count = 5, .pathSuffix = ".geb"});
        RecordingPage page(CallListKind::CALLS_1000, name);
        DeleteRecords(selectionOf(page, name, {1}));
        clearFileFaults();
        EXPECT_NE(page.deleteResult(), 0u);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_NE(dialogs.boxes()[0].text.find("Datensatz löschen"), std::string::npos)
            << dialogs.boxes()[0].text;
    }
    {
        // A record file that cannot be read to its end is not replaced by the part that was.
        test::ScriptedDialogs dialogs;
        dialogs.answer({MBID_CANCEL});
        injectFileFault({.op = FileOp::Read, .err = EIO, .count = 1, .pathSuffix = ".geb"});
        RecordingPage page(CallListKind::CALLS_1000, name);
        DeleteRecords(selectionOf(page, name, {1}));
        clearFileFaults();
        EXPECT_EQ(page.deleteResult(), CALLS_WRITE_FAILED);
    }
    {
        // No room for the new file: the delete fails before the first record is copied.
        test::ScriptedDialogs dialogs;
        injectFileFault({.op = FileOp::Reserve, .err = ENOSPC, .count = 1, .pathSuffix = ".tmp"});
        RecordingPage page(CallListKind::CALLS_1000, name);
        DeleteRecords(selectionOf(page, name, {1}));
        clearFileFaults();
        EXPECT_EQ(page.deleteResult(), CALLS_WRITE_FAILED);
        EXPECT_EQ(dialogs.boxes().size(), 1u);
    }
    // One comparison after all four failures: had any of them changed the file or left a temporary
    // behind, it would show here.
    EXPECT_EQ(dir.read("charges.geb"), content);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"charges.geb"});
    {
        RecordingPage page(CallListKind::CALLS_1000, name);
        // The selection names a file that does not exist. There is nothing to delete, so this ends
        // with result 0 rather than an error.
        DeleteRecords(selectionOf(page, dir.file("none.geb"), {0}));
        EXPECT_EQ(page.deleteResult(), 0u);
    }
}

// The second export appends to the first one's file. Each table brings its own heading and closing
// blank line, so both stay readable apart.
TEST(ExportRecordsTest, TwoExportsGiveTwoTables) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    RecordingPage page(CallListKind::CALLS_75, dir.file("calls.geb"));
    const std::string text = dir.file("export.txt");
    for (std::uint16_t minute : {15, 16}) {
        CallEntry e = test::loggedCall(3, minute, "0301234567");
        e.year = 1997;
        auto selection = selectionOf(page, text, {});
        // An export prints the row's contents, so the row is made from a full entry here; the
        // helper's number list stays empty.
        selection->rows.push_back(MakeListRow(e));
        ExportRecords(std::move(selection));
    }
    EXPECT_EQ(dir.read("export.txt"), "Tln     Rufnummer   Datum       Zeit\n"
                                      " 12    0301234567   3.04.1997  10:15\n"
                                      "\n"
                                      "Tln     Rufnummer   Datum       Zeit\n"
                                      " 12    0301234567   3.04.1997  10:16\n"
                                      "\n");
    EXPECT_TRUE(dialogs.texts().empty());
}

// A selection of a million rows must not become one string of 80 MB: the table travels in pieces.
TEST(ExportRecordsTest, ALargeSelectionIsWrittenInPieces) {
    RecordSelection selection;
    std::vector<CallRow> texts;
    for (std::uint16_t i = 0; i < 5000; ++i) {
        CallEntry e =
            test::loggedCall(static_cast<std::uint16_t>(1 + i % 28), i % 60, "0301234567");
        e.recordNumber = i;
        selection.rows.push_back(MakeListRow(e));
        // The same entries as finished rows, from which the table is later formatted in one go for
        // comparison.
        texts.push_back(BuildCallRow(e, CallListKind::CALLS_LOG));
    }
    std::vector<std::string> pieces;
    ASSERT_TRUE(WriteExportTable(CallListKind::CALLS_LOG, selection, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    EXPECT_GT(pieces.size(), 2u);
    std::string whole;
    for (const std::string& piece : pieces) {
        // A piece may exceed the chunk size by less than 128 bytes, which leaves room for a row
        // that crosses the limit.
        EXPECT_LT(piece.size(), kExportChunkBytes + 128);
        whole += piece;
    }
    // The joined pieces must equal the table made as a whole, so no row is lost, doubled or cut at
    // a border between pieces.
    EXPECT_EQ(whole, FormatExportTable(CallListKind::CALLS_LOG, texts));
    // A failed write stops it.
    int calls = 0;
    // The sink's return value decides whether the writer goes on; false on the first piece ends it
    // after one call.
    EXPECT_FALSE(WriteExportTable(CallListKind::CALLS_LOG, selection, [&](std::string_view) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(AppendTextFileTest, AppendsTextAndLineFeed) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    // The first call finds no file and has to create it; the second must add to it. The texts
    // carry no line feed, so those in the result come from AppendTextFile.
    for (const char* text : {"erste Zeile", "zweite"})
        AppendTextFile(
            std::make_unique<AppendTextBlock>(AppendTextBlock{dir.file("tln.txt"), nullptr, text}));
    EXPECT_EQ(dir.read("tln.txt"), "erste Zeile\nzweite\n");
    // A directory in the file's place is reported, and nothing is written.
    std::filesystem::create_directory(dir.file("dir.txt"));
    dialogs.answer({MBID_CANCEL});
    AppendTextFile(
        std::make_unique<AppendTextBlock>(AppendTextBlock{dir.file("dir.txt"), nullptr, "x"}));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

} // namespace
} // namespace orvel
