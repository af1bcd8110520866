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

ChargeFields at(std::uint8_t hour, std::uint8_t minute, std::uint8_t lastDigits = 0x67) {
    ChargeFields f;
    f.hour = hour;
    f.minute = minute;
    f.number = {0x03, 0x01, 0x23, 0x45, lastDigits, 0xFF};
    return f;
}

class MergeTest : public ::testing::Test {
protected:
    MergeTest() {
        DateTime today;
        today.day = 10;
        today.month = 4;
        today.year = 1997;
        clock_.set(today);
    }

    struct Outcome {
        std::uint32_t newCount;
        std::uint32_t present;
        std::string file;
    };

    Outcome merge(const std::vector<ChargeFileRecord>& file,
                  const std::vector<ChargeRecord>& received) {
        const std::string name = dir_.write("charges.geb", test::fileBytes(file));
        ReadJobBlock block;
        block.page = &page_;
        block.kind = CallListKind::CALLS_1000;
        block.fileName = name;
        block.file = OpenFile(nullptr, name, 0, OF_APPEND_RECORDS_RW);
        std::string bytes = test::fileBytes(received);
        std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
        block.records = buffer;
        block.recordCount = static_cast<std::uint32_t>(received.size());
        block.workerDone.reset();
        MergeRecordBlock(block);
        EXPECT_TRUE(block.workerDone.isPosted());
        CloseFile(block.file, nullptr);
        return {block.newCount, block.present, dir_.read("charges.geb")};
    }

    test::TempDir dir_;
    test::ScriptedDialogs dialogs_;
    FixedClock clock_;
    ScopedClock scopedClock_{clock_};
    test::RecordingPage page_{CallListKind::CALLS_1000, ""};
};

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

TEST_F(MergeTest, LaterThanTheNewestIsNewWithoutSearching) {
    // The file is out of order: the received record is in it, but later than its last record,
    // so nobody looks.
    const Outcome outcome =
        merge({test::chargeFileRecord(at(10, 30), 1997), test::chargeFileRecord(at(10, 0), 1997)},
              {test::chargeRecord(at(10, 30))});
    EXPECT_EQ(outcome.newCount, 1u);
    EXPECT_EQ(outcome.file.size(), 3 * kChargeFileRecordSize);
}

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
    EXPECT_EQ(outcome.present, 2u);
    EXPECT_EQ(outcome.newCount, 1u);
    EXPECT_EQ(outcome.file,
              test::fileBytes(file) +
                  test::fileBytes(std::vector{test::chargeFileRecord(at(11, 0, 0x68), 1997)}));
}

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

TEST_F(MergeTest, ARecordThatCannotBeWrittenIsNeitherStoredNorShown) {
    dialogs_.answer({MBID_CANCEL});
    injectFileFault({.op = FileOp::Write, .err = EIO, .count = 1, .pathSuffix = "charges.geb"});
    const Outcome outcome =
        merge({}, {test::chargeRecord(at(10, 15)), test::chargeRecord(at(10, 16))});
    clearFileFaults();
    EXPECT_EQ(dialogs_.boxes().size(), 1u);
    EXPECT_EQ(outcome.newCount, 1u);
    EXPECT_EQ(outcome.file, test::fileBytes(std::vector{test::chargeFileRecord(at(10, 16), 1997)}));
    ASSERT_EQ(page_.entries().size(), 1u);
    EXPECT_EQ(page_.entries()[0].minute, 16);
}

} // namespace
} // namespace orvel
