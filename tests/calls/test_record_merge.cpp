// Merging received store records into a record file: what counts as new, what as present, and
// what reaches the file and the page.

#include "calls/RecordMerge.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvel {
namespace {

using test::ChargeFields;

// Feeds blocks of received records through BeginMerge and MergeRecordBlock into a real file, then
// checks the counts, the file's bytes and the entries given to the page. The cases turn on a
// window reaching six hours back from the newest record in the file: later records are new, those
// before the window count as present, and those inside it are compared with the file. Records
// differ here by hour, minute and the last digits of the number, which this helper sets. A read
// consists of opening the file, one BeginMerge, any number of blocks and closing.
ChargeFields at(std::uint8_t hour, std::uint8_t minute, std::uint8_t lastDigits = 0x67) {
    ChargeFields f;
    f.hour = hour;
    f.minute = minute;
    f.number = {0x03, 0x01, 0x23, 0x45, lastDigits, 0xFF};
    return f;
}

// The clock stands at 10 April 1997. Received records are built without a year while file records
// have one, so the fixed date is what makes 1997 the expected year in the file.
class MergeTest : public ::testing::Test {
protected:
    MergeTest() {
        DateTime today;
        today.day = 10;
        today.month = 4;
        today.year = 1997;
        clock_.set(today);
    }

    // Taken after the file is closed, so counts and bytes describe the finished read.
    struct Outcome {
        std::uint32_t newCount;
        std::uint32_t present;
        std::string file;
        bool writeFailed;
    };

    /// One read of the received blocks into the file as it is now.
    Outcome read(const std::vector<std::vector<ChargeRecord>>& blocks) {
        // One job block serves the whole read, so its counts add up over all received blocks. A
        // new call of read starts from zero with the file as it then is.
        ReadJobBlock block;
        block.page = &page_;
        block.kind = CallListKind::CALLS_1000;
        block.fileName = dir_.file("charges.geb");
        block.file = OpenFile(nullptr, block.fileName, 0, OF_APPEND_RECORDS_RW);
        // Must come before the first block: it checks the existing file and prepares the job for
        // merging.
        EXPECT_EQ(BeginMerge(block), MergeStart::Ready);
        for (const std::vector<ChargeRecord>& received : blocks) {
            std::string bytes = test::fileBytes(received);
            std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
            block.records = buffer;
            block.recordCount = static_cast<std::uint32_t>(received.size());
            // Reset before each merge, so that the check below sees this block's signal and not
            // one left from the block before.
            block.workerDone.reset();
            MergeRecordBlock(block);
            EXPECT_TRUE(block.workerDone.isPosted());
        }
        CloseFile(block.file, nullptr);
        return {block.newCount, block.present, dir_.read("charges.geb"), block.writeFailed};
    }

    Outcome merge(const std::vector<ChargeFileRecord>& file,
                  const std::vector<ChargeRecord>& received) {
        dir_.write("charges.geb", test::fileBytes(file));
        return read({received});
    }

    test::TempDir dir_;
    test::ScriptedDialogs dialogs_;
    FixedClock clock_;
    // Refers to clock_ and therefore has to stay declared behind it; members are built in this
    // order and destroyed in reverse.
    ScopedClock scopedClock_{clock_};
    test::RecordingPage page_{CallListKind::CALLS_1000, ""};
};

// With no records in the file there is no newest one to compare with, so all three are stored.
// Their numbers start at 0, the position each takes in the file.
TEST_F(MergeTest, EverythingIsNewInAnEmptyFile) {
    const std::vector received = {test::chargeRecord(at(10, 15)), test::chargeRecord(at(10, 16)),
                                  test::chargeRecord(at(10, 17))};
    const Outcome outcome = merge({}, received);
    EXPECT_EQ(outcome.newCount, 3u);
    EXPECT_EQ(outcome.present, 0u);
    EXPECT_EQ(outcome.file, test::fileBytes(std::vector{test::chargeFileRecord(at(10, 15), 1997),
                                                        test::chargeFileRecord(at(10, 16), 1997),
                                                        test::chargeFileRecord(at(10, 17), 1997)}));
    const auto entries = page_.entries();
    ASSERT_EQ(entries.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].recordNumber, i);
        EXPECT_EQ(entries[i].minute, 15 + i);
        EXPECT_EQ(entries[i].year, 1997);
    }
}

// 10:31 lies after the newest record, 10:30, so it is appended and two records become three.
TEST_F(MergeTest, LaterThanTheNewestIsNew) {
    const Outcome outcome =
        merge({test::chargeFileRecord(at(10, 0), 1997), test::chargeFileRecord(at(10, 30), 1997)},
              {test::chargeRecord(at(10, 31))});
    EXPECT_EQ(outcome.newCount, 1u);
    EXPECT_EQ(outcome.file.size(), 3 * kChargeFileRecordSize);
}

// The newest record, 10:00, puts the edge of the window at 4:00. Two calls share that minute, and
// the search from the end meets the one ending in 0x68 first; stopping there would miss its equal
// neighbour.
TEST_F(MergeTest, EqualRecordsAreFoundWhereverTheWindowHoldsThem) {
    struct Case {
        const char* what;
        std::vector<ChargeFileRecord> file;
        std::vector<ChargeRecord> received;
    };
    // The newest record comes first, followed by 40 from 2:00 to 2:39, all outside the window. A
    // search that gave up at the first old record from the end would not find it.
    std::vector<ChargeFileRecord> newestFirst = {test::chargeFileRecord(at(10, 0), 1997)};
    for (std::uint8_t i = 0; i < 40; ++i)
        newestFirst.push_back(test::chargeFileRecord(at(2, i), 1997));
    const Case cases[] = {
        {"two calls in the minute at the edge of the window, and the newest",
         {test::chargeFileRecord(at(4, 0), 1997), test::chargeFileRecord(at(4, 0, 0x68), 1997),
          test::chargeFileRecord(at(10, 0), 1997)},
         {test::chargeRecord(at(4, 0)), test::chargeRecord(at(10, 0))}},
        {"a file out of time order",
         {test::chargeFileRecord(at(10, 0), 1997), test::chargeFileRecord(at(9, 0), 1997)},
         {test::chargeRecord(at(10, 0)), test::chargeRecord(at(9, 0))}},
        {"the newest record far before the end of the file",
         newestFirst,
         {test::chargeRecord(at(10, 0))}},
    };
    for (const Case& c : cases) {
        const Outcome outcome = merge(c.file, c.received);
        EXPECT_EQ(outcome.present, c.received.size()) << c.what;
        EXPECT_EQ(outcome.newCount, 0u) << c.what;
        // The file's bytes must be untouched as well: neither appended to nor put into time order.
        EXPECT_EQ(outcome.file, test::fileBytes(c.file)) << c.what;
    }
}

// The first read stores 10:00 and then 9:00, in the order received. The second has to find both,
// though the last record in the file is not the newest.
TEST_F(MergeTest, ABlockOutOfOrderReadTwiceIsStoredOnce) {
    const std::vector block = {test::chargeRecord(at(10, 0)), test::chargeRecord(at(9, 0))};
    dir_.write("charges.geb", "");
    const Outcome first = read({block});
    const Outcome second = read({block});
    EXPECT_EQ(first.newCount, 2u);
    EXPECT_EQ(second.newCount, 0u);
    EXPECT_EQ(second.present, 2u);
    EXPECT_EQ(second.file, first.file);
}

TEST_F(MergeTest, EqualCallsOfOneReadAreAllStored) {
    // Two short calls of one subscriber to one number in one minute: equal in every compared
    // byte. Whether they come in one block or two, neither was in the file before the read.
    const ChargeRecord call = test::chargeRecord(at(10, 15));
    const std::vector<ChargeFileRecord> earlier = {test::chargeFileRecord(at(10, 0), 1997)};
    // Both calls in one block, then one call in each of two blocks. In the second form, the first
    // call is already in the file when its twin arrives and must not be taken for an earlier
    // record.
    const std::vector<std::vector<std::vector<ChargeRecord>>> reads = {
        {{call, call}},
        {{call}, {call}},
    };
    // Tried with an empty file and with one holding an older record, which makes four
    // combinations.
    for (const std::vector<ChargeFileRecord>& file : {std::vector<ChargeFileRecord>{}, earlier}) {
        for (const auto& blocks : reads) {
            // Puts the file back for each combination; otherwise the calls stored by the last one
            // would count as present.
            dir_.write("charges.geb", test::fileBytes(file));
            const Outcome outcome = read(blocks);
            EXPECT_EQ(outcome.newCount, 2u)
                << file.size() << " records before, " << blocks.size() << " blocks";
            EXPECT_EQ(outcome.present, 0u);
            EXPECT_EQ(outcome.file.size(), (file.size() + 2) * kChargeFileRecordSize);
        }
    }
    // Read again, both are there.
    const Outcome again = read({{call, call}});
    EXPECT_EQ(again.present, 2u);
    EXPECT_EQ(again.newCount, 0u);
}

// The newest record, 18:00, sets the edge at 12:00, and 11:59 lies one minute outside. It counts
// as present without being in the file, so nothing is appended or shown.
TEST_F(MergeTest, MoreThanSixHoursBeforeTheNewestCountsAsPresent) {
    const std::vector file = {test::chargeFileRecord(at(18, 0), 1997)};
    const Outcome outcome = merge(file, {test::chargeRecord(at(11, 59))});
    EXPECT_EQ(outcome.newCount, 0u);
    EXPECT_EQ(outcome.present, 1u);
    EXPECT_EQ(outcome.file, test::fileBytes(file));
    EXPECT_TRUE(page_.entries().empty());
}

TEST_F(MergeTest, WithinSixHoursTheFirst23BytesDecide) {
    const std::vector file = {test::chargeFileRecord(at(10, 15), 1996),
                              test::chargeFileRecord(at(11, 0), 1997),
                              test::chargeFileRecord(at(12, 0), 1997)};
    // Equal to the second record; equal to the first but for its year (which lies six hours
    // back, where the search stops); and one with another number.
    const Outcome outcome =
        merge(file, {test::chargeRecord(at(11, 0)), test::chargeRecord(at(10, 15)),
                     test::chargeRecord(at(11, 0, 0x68))});
    // Present are 11:00 and 10:15, the latter although its match in the file is from 1996: the
    // year is not among the compared bytes. New is the call at 11:00 whose number ends in 0x68.
    EXPECT_EQ(outcome.present, 2u);
    EXPECT_EQ(outcome.newCount, 1u);
    EXPECT_EQ(outcome.file,
              test::fileBytes(file) +
                  test::fileBytes(std::vector{test::chargeFileRecord(at(11, 0, 0x68), 1997)}));
}

// The 100 records run from 8:00 to 9:39, all within the window. The match for 8:05 is record 5,
// with 94 records behind it; the same minute with another number must still come out as new.
TEST_F(MergeTest, SearchReachesBackThroughALongWindow) {
    std::vector<ChargeFileRecord> file;
    for (int i = 0; i < 100; ++i)
        file.push_back(test::chargeFileRecord(
            at(static_cast<std::uint8_t>(8 + i / 60), static_cast<std::uint8_t>(i % 60)), 1997));
    const Outcome outcome =
        merge(file, {test::chargeRecord(at(8, 5)), test::chargeRecord(at(8, 5, 0x99))});
    EXPECT_EQ(outcome.present, 1u);
    EXPECT_EQ(outcome.newCount, 1u);
}

// Each impossible field falls back to its lowest valid value: 25:61 becomes 0:00, and day 40 of
// month 13 becomes 1 January. The year still comes from the clock.
TEST_F(MergeTest, ImpossibleTimesAreRepairedBeforeTheyAreStored) {
    ChargeFields bad = at(25, 61);
    bad.day = 40;
    bad.month = 13;
    ChargeFields repaired = at(0, 0);
    repaired.day = 1;
    repaired.month = 1;
    const Outcome outcome = merge({}, {test::chargeRecord(bad)});
    EXPECT_EQ(outcome.file, test::fileBytes(std::vector{test::chargeFileRecord(repaired, 1997)}));
}

TEST_F(MergeTest, ARecordThatCannotBeWrittenIsNeitherStoredNorShownAndEndsTheMerge) {
    dialogs_.answer({MBID_CANCEL});
    const std::vector file = {test::chargeFileRecord(at(10, 15), 1997)};
    // The merge appends to the record file in place, so the fault is aimed at that file. It
    // strikes once, which means a write of the third record would succeed if it were tried.
    injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "charges.geb"});
    // Present; refused by the disk; and one that would fit again but must not be stored behind
    // the gap.
    const Outcome outcome =
        merge(file, {test::chargeRecord(at(10, 15)), test::chargeRecord(at(10, 16)),
                     test::chargeRecord(at(10, 17))});
    clearFileFaults();
    EXPECT_EQ(dialogs_.boxes().size(), 1u) << "one message, not one per record";
    EXPECT_TRUE(outcome.writeFailed);
    EXPECT_EQ(outcome.present, 1u);
    // A record is counted as new once it is stored, not when it is found to be missing from the
    // file.
    EXPECT_EQ(outcome.newCount, 0u);
    EXPECT_EQ(outcome.file, test::fileBytes(file));
    EXPECT_TRUE(page_.entries().empty());
}

// Two things rule a file out: a length that is no multiple of the record size, and 20 faulty
// records. An empty file passes, and so does one with 19 faulty records.
TEST(BeginMergeTest, FilesThatFailThePlausibilityTestAreNotMergedInto) {
    test::TempDir dir;
    test::ScriptedDialogs dialogs;
    test::RecordingPage page(CallListKind::CALLS_1000, "");
    // The faulty records, with month 13, come behind the good ones.
    const auto records = [](int good, int faulty) {
        std::vector<ChargeFileRecord> file;
        for (int i = 0; i < good + faulty; ++i) {
            ChargeFields f = at(10, static_cast<std::uint8_t>(i % 60));
            if (i >= good)
                f.month = 13;
            file.push_back(test::chargeFileRecord(f, 1997));
        }
        return test::fileBytes(file);
    };
    struct Case {
        std::string content;
        MergeStart start;
    };
    const Case cases[] = {
        {"", MergeStart::Ready},
        {records(6, 0), MergeStart::Ready},
        {records(6, 0) + "x", MergeStart::WrongFormat},
        {records(6, 0) + std::string(10, '\0'), MergeStart::WrongFormat},
        {records(6, 19), MergeStart::Ready},
        {records(6, 20), MergeStart::WrongFormat},
    };
    for (const Case& c : cases) {
        ReadJobBlock block;
        block.page = &page;
        block.kind = CallListKind::CALLS_1000;
        block.fileName = dir.write("charges.geb", c.content);
        block.file = OpenFile(nullptr, block.fileName, 0, OF_APPEND_RECORDS_RW);
        EXPECT_EQ(BeginMerge(block), c.start) << c.content.size() << " bytes";
        CloseFile(block.file, nullptr);
        // The test of the file must not alter it, whichever way it ends.
        EXPECT_EQ(dir.read("charges.geb"), c.content);
    }
    // BeginMerge reports a wrong format by its return value alone; telling the user is left to the
    // caller, as ReadCharges does.
    EXPECT_TRUE(dialogs.texts().empty());
}

} // namespace
} // namespace orvel
