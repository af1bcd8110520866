// The store readers and the printout capture against the simulated exchange on its
// pseudo-terminals. The simulator is the build's vizivuv-sim (or the program named by
// ORVEL_VIZIVUV_SIM); it is told what to do on its standard input.

#include "calls/CallCommands.h"
#include "calls/ChargePrintout.h"
#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "support/Eventually.h"
#include "support/ScriptedDialogs.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include "CallsTestSupport.h"
#include "link/LinkTestPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel {
namespace {

using namespace std::chrono_literals;

// The captures, the store reads and the port opened in the shared-port test all take this one
// timing. The waits below, such as 1 s or 2 s for each call placed and 4.5 s for a yield, have to
// go with rounds of 1000 ms, so change them together.
constexpr PortTiming kFastLine{.roundMs = 1000, .lineSettleMs = 0};

/// The capture on a thread of its own; stopped and joined at the latest when it goes.
class RunningCapture {
public:
    // The capture starts running inside the constructor. It works on page and context by
    // reference, so both must outlive this object; the tests get that by declaring the page first
    // and keeping the context in the fixture.
    RunningCapture(CallListPage& page, AppContext& context)
        : context_(context)
        , thread_([&page, &context] { LogCharges(page, context, kFastLine); }) {}
    // A failed ASSERT leaves the test body at once. Without this stop the std::thread would then
    // be destroyed while still joinable, which ends the whole program.
    ~RunningCapture() { stop(); }
    RunningCapture(const RunningCapture&) = delete;
    RunningCapture& operator=(const RunningCapture&) = delete;

    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call following an explicit one returns straight away.
    void stop() {
        if (!thread_.joinable())
            return;
        // The cancel bit has to be set before the join, because the capture goes on listening
        // until it is told to end and the join would wait for it. The tests check afterwards that
        // linkState is back at 0.
        context_.linkState.set(CancelBitOf(CallListKind::CALLS_LOG));
        thread_.join();
    }

private:
    AppContext& context_;
    // Declared last, so that context_ is already set when the thread starts.
    std::thread thread_;
};

class CallsSimTest : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the tests can use simulator_
    // without checking it.
    void SetUp() override {
        const std::string program = test::simulatorProgram();
        ASSERT_TRUE(std::filesystem::exists(program)) << "vizivuv-sim is not built: " << program;
        simulator_ = std::make_unique<test::SimProcess>();
        ASSERT_FALSE(simulator_->config().empty());
        ASSERT_FALSE(simulator_->charge().empty());
        // The two names come from the running simulator, which is why these members are optionals
        // filled here and not in a constructor. They must be set before a test opens a port.
        com1_.emplace("ORVEL_COM1", simulator_->config());
        com2_.emplace("ORVEL_COM2", simulator_->charge());
        // Configuration and charges get separate ports by default; the shared-port test copies the
        // first setting over the second.
        context_.ports[kConfigPort].store({0x00, 0x48}); // COM1
        context_.ports[kChargePort].store({0x01, 0x58}); // COM2
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a refused
    // command is reported and the test goes on. Queries such as status go to simulator_->command
    // directly, as their answer is examined by the caller.
    std::string ask(const std::string& line) {
        const std::string answer = simulator_->command(line);
        EXPECT_TRUE(answer.starts_with("ok")) << line << ": " << answer;
        return answer;
    }

    /// Reads the store and answers the result box with answer; returns the box's text.
    std::string readStore(test::RecordingPage& page, std::uint32_t answer) {
        // Drops the boxes of an earlier read, so that the count of one below speaks for this read
        // alone. The answer is queued before the read starts because the box comes up in the
        // course of it.
        dialogs_.clear();
        dialogs_.answer({answer});
        page.kind() == CallListKind::CALLS_1000 ? ReadCharges(page, context_, kFastLine)
                                                : ReadIncoming(page, context_, kFastLine);
        // The page does its window work through this thread's executor, so that work has to be
        // finished before a caller looks at the page.
        windowThread_.settle();
        const auto boxes = dialogs_.boxes();
        EXPECT_EQ(boxes.size(), 1u);
        // EXPECT_EQ does not leave the function, so the empty case needs its own way out: back()
        // on an empty list is undefined.
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    struct FailedCapture {
        bool endedByItself = false;
        ApiRet result = NO_ERROR;
        int shown = 0;
    };
    /// A capture into calls.ges while the file fails as fault says, with calls placed until it
    /// ends by itself (each given wait to do so) or 20 s have passed; then it is stopped.
    FailedCapture captureWithFault(FileFault fault, std::chrono::milliseconds wait) {
        dialogs_.answer({MBID_CANCEL});
        injectFileFault(fault);
        // Both are written on the capture thread and read here while it may still run, hence
        // atomic. run.result is a plain field and is read only after the join.
        std::atomic<int> shown{0};
        std::atomic<bool> ended{false};
        FailedCapture run;
        // The thread refers to locals of this function, so nothing between here and the join may
        // return early; ask reports its failures without leaving.
        std::thread capture([&] {
            run.result = CaptureCalls(
                context_, dir_.file("calls.ges"), [&](const CallEntry&) { ++shown; }, kFastLine);
            ended = true;
        });
        // A printout sent before the capture has opened its port is lost on the line.
        test::Eventually(
            [&] {
                // Each round places one call and waits up to wait for the capture to end. A call
                // that came too early is thus followed by another, until the 20 s are over.
                ask("call 12 0301234567 3");
                return test::Eventually([&] { return ended.load(); }, wait);
            },
            20s);
        // Has to be read before StopCapture, since after that a capture that ignored the fault
        // would end as well and look the same.
        run.endedByItself = ended;
        StopCapture(context_);
        // The fault stays set until the thread is gone, so the capture never gets a working file
        // halfway through; shown is final from here on too.
        capture.join();
        clearFileFaults();
        run.shown = shown;
        return run;
    }

    // Members are destroyed in reverse order: the window thread and the context go first, then the
    // port names and the simulator, and the directory with the files last.
    test::TempDir dir_;
    test::ScriptedDialogs dialogs_;
    std::unique_ptr<test::SimProcess> simulator_;
    std::optional<test::ScopedEnv> com1_;
    std::optional<test::ScopedEnv> com2_;
    AppContext context_;
    test::TestWindowThread windowThread_;
};

TEST_F(CallsSimTest, EmptyStoreHasNothingNew) {
    ask("clear charge");
    test::RecordingPage page(CallListKind::CALLS_1000, dir_.file("charges.geb"),
                             windowThread_.executor());
    EXPECT_EQ(readStore(page, MBID_OK), "Es sind keine neuen Datensätze vorhanden.\n");
    // A plain OK box: with nothing read there is no question about deleting.
    EXPECT_EQ(dialogs_.boxes()[0].style & MB_BUTTON_MASK, MB_OK);
    EXPECT_TRUE(page.entries().empty());
    EXPECT_EQ(dir_.read("charges.geb"), "");
}

TEST_F(CallsSimTest, SecondReadFindsEverythingPresentAndDeleteEmptiesTheStore) {
    ask("clear charge");
    ask("fill charge 41");
    test::RecordingPage page(CallListKind::CALLS_1000, dir_.file("charges.geb"),
                             windowThread_.executor());
    // NO leaves the 41 records in the store, so the second read meets the same ones again. It must
    // recognise them, add nothing to page or file, and still delete them on YES.
    EXPECT_TRUE(readStore(page, MBID_NO).starts_with("Es wurden 41 neue Datensätze gelesen.\n"));
    EXPECT_TRUE(
        readStore(page, MBID_YES)
            .starts_with("Es sind keine neuen Datensätze vorhanden.\n41 Datensätze waren bereits "
                         "vorhanden.\n"));
    EXPECT_EQ(page.entries().size(), 41u);
    EXPECT_EQ(dir_.read("charges.geb").size(), 41 * kChargeFileRecordSize);
    // The blanks are part of the search, so the whole field has to match: " charge=10 " further
    // down would not be found in charge=100.
    EXPECT_NE(simulator_->command("status").find(" charge=0 "), std::string::npos);
    EXPECT_EQ(context_.linkState.load(), 0u);
}

TEST_F(CallsSimTest, IncomingStoreSixRecordsPerBlock) {
    ask("clear incoming");
    // With the six records per block of the test's name, 14 make 6 + 6 + 2, so the last block is
    // only partly filled. Record numbers count from 0 across the blocks, which gives the last
    // record 13.
    ask("fill incoming 14");
    test::RecordingPage page(CallListKind::CALLS_75, dir_.file("incoming.geb"),
                             windowThread_.executor());
    EXPECT_EQ(readStore(page, MBID_NO),
              "Es wurden 14 neue Datensätze gelesen.\n\nMöchten Sie die Datensätze jetzt löschen?");
    const auto entries = page.entries();
    ASSERT_EQ(entries.size(), 14u);
    EXPECT_EQ(entries[13].recordNumber, 13u);
    EXPECT_EQ(dir_.read("incoming.geb").size(), 14 * kIncomingFileRecordSize);
}

TEST_F(CallsSimTest, CommandLineReadDeletesWithoutAskingAndExports) {
    ask("clear charge");
    ask("fill charge 10");
    const std::string name = dir_.file("charges.geb");
    const StoreReadOutcome outcome =
        ReadStoreToFile(context_, CallListKind::CALLS_1000, name, true, nullptr, kFastLine);
    EXPECT_TRUE(outcome.read);
    EXPECT_EQ(outcome.newCount, 10u);
    // The text ends after the count, without the question whether to delete; no dialog appears,
    // and the store is empty all the same.
    EXPECT_EQ(outcome.text, "Es wurden 10 neue Datensätze gelesen.\n");
    EXPECT_TRUE(dialogs_.texts().empty());
    EXPECT_NE(simulator_->command("status").find(" charge=0 "), std::string::npos);
    EXPECT_FALSE(context_.startFlags.test(SF_NO_DIALOG)) << "the flags are as they were";

    std::string table;
    ASSERT_EQ(ExportRecordFile(name, CallListKind::CALLS_1000, table), NO_ERROR);
    EXPECT_TRUE(table.starts_with(ExportHeader(CallListKind::CALLS_1000)));
    // Ten records give 12 line feeds in all, two more than there are records, with the header
    // counted in.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 12);
    EXPECT_EQ(ExportRecordFile(dir_.file("none.geb"), CallListKind::CALLS_1000, table),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(CallsSimTest, CommandLineReadThatCannotStoreKeepsTheStore) {
    ask("clear charge");
    ask("fill charge 10");
    dialogs_.answer({MBID_CANCEL});
    // The suffix limits the fault to the record file. Deleting is requested as in the test before,
    // yet the store must keep its 10 records, because none of them reached the disk.
    injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "charges.geb"});
    const StoreReadOutcome outcome = ReadStoreToFile(
        context_, CallListKind::CALLS_1000, dir_.file("charges.geb"), true, nullptr, kFastLine);
    // Cleared ahead of the assertions, since the ASSERT below can leave the test early.
    clearFileFaults();
    EXPECT_TRUE(outcome.read);
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(outcome.newCount, 0u);
    ASSERT_EQ(dialogs_.texts().size(), 2u) << "the disk's message, and why the store stays";
    EXPECT_EQ(dialogs_.texts()[1], kStoreKeptText);
    EXPECT_NE(simulator_->command("status").find(" charge=10 "), std::string::npos);
    EXPECT_EQ(dir_.read("charges.geb"), "");
}

TEST_F(CallsSimTest, CaptureThatCannotStoreACallEnds) {
    const FailedCapture run = captureWithFault(
        {.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "calls.ges"}, 1s);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.result, CALLS_WRITE_FAILED);
    EXPECT_EQ(run.shown, 0);
    EXPECT_EQ(dir_.read("calls.ges"), "");
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_NE(dialogs_.texts()[0].find("calls.ges"), std::string::npos) << dialogs_.texts()[0];
}

TEST_F(CallsSimTest, CaptureCountsACallOnlyOnceItIsOnTheDisk) {
    // Here the write succeeds and only the flush fails, so the file's contents are not checked,
    // unlike in the test before; what matters is that the call was not reported as shown.
    const FailedCapture run = captureWithFault(
        {.op = FileOp::Flush, .err = EIO, .count = 1, .pathSuffix = "calls.ges"}, 2s);
    EXPECT_TRUE(run.endedByItself);
    EXPECT_EQ(run.result, CALLS_WRITE_FAILED);
    EXPECT_EQ(run.shown, 0) << "written, but never synced: not counted";
    ASSERT_FALSE(dialogs_.texts().empty());
    EXPECT_NE(dialogs_.texts()[0].find("calls.ges"), std::string::npos) << dialogs_.texts()[0];
}

TEST_F(CallsSimTest, CaptureStoresPlacedCalls) {
    test::RecordingPage page(CallListKind::CALLS_LOG, dir_.file("calls.ges"),
                             windowThread_.executor());
    RunningCapture capture(page, context_);
    ASSERT_TRUE(test::Eventually([&] { return context_.startFlags.test(SF_PORT_OPEN); }, 5s));
    std::this_thread::sleep_for(200ms);
    ask("call 12 0301234567 3");
    // The dash stands for no subscriber and comes back as 255, privat comes back as the text "-
    // Privat -", and the V as the entry's type.
    ask("call - privat 2 V");
    // The result is kept and asserted only after the capture has been stopped, so that the end of
    // the capture is observed in either case.
    const bool arrived = page.waitFor([](auto& p) { return p.entryCountLocked() == 2; }, 10s);
    capture.stop();
    const bool ended = page.waitFor([](auto& p) { return p.readDoneLocked() == 1; }, 10s);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(ended);

    const auto entries = page.entries();
    EXPECT_EQ(entries[0].type, 'G');
    EXPECT_EQ(entries[0].subscriber, 12u);
    EXPECT_EQ(entries[0].numberText(), "0301234567");
    EXPECT_EQ(entries[0].value, 3u);
    EXPECT_EQ(entries[0].amount, 36u) << "3 units at the factory's 12 Pfennig";
    EXPECT_EQ(entries[0].recordNumber, 0u);
    EXPECT_EQ(entries[1].type, 'V');
    EXPECT_EQ(entries[1].subscriber, 255u);
    EXPECT_EQ(entries[1].numberText(), "- Privat -");
    EXPECT_EQ(entries[1].recordNumber, 1u);
    const std::string file = dir_.read("calls.ges");
    ASSERT_EQ(file.size(), 2 * kCallEntrySize);
    // The page numbers its entries by position, while the file holds 0 as the record number. The
    // second entry therefore has its 1 set back to 0 before its bytes are compared with the file's
    // second record.
    CallEntry stored = entries[1];
    stored.recordNumber = 0;
    const auto bytes = stored.toBytes();
    EXPECT_EQ(file.substr(kCallEntrySize), std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(dialogs_.texts().empty());
    EXPECT_EQ(context_.linkState.load(), 0u);
}

TEST_F(CallsSimTest, CaptureGivesTheSharedPortToAConfigurationRead) {
    context_.ports[kChargePort].store(context_.ports[kConfigPort].load());
    test::RecordingPage page(CallListKind::CALLS_LOG, dir_.file("calls.ges"),
                             windowThread_.executor());
    RunningCapture capture(page, context_);
    // Listening, past its first pause.
    ASSERT_TRUE(test::Eventually([&] { return context_.startFlags.test(SF_PORT_OPEN); }, 5s));
    std::this_thread::sleep_for(1700ms);

    LinkJob job;
    job.context = &context_;
    job.ownerWindow = &job;
    // Taken before the job begins, so the measured time covers the whole wait from the request
    // until the port is granted.
    const auto asked = std::chrono::steady_clock::now();
    LinkBeginJob(job, LINK_JOB_READ_CONFIGURATION);
    // A capture that never yields must not hang the test: the read gives up after ten seconds.
    std::atomic<bool> acquired{false};
    std::thread watchdog([&] {
        if (!test::Eventually([&] { return acquired.load(); }, 10s))
            context_.linkState.set(linkCancelBit(LINK_JOB_READ_CONFIGURATION));
    });
    // Blocks until the capture yields or the watchdog sets the job's cancel bit. The assignment is
    // also what lets the watchdog return early.
    acquired = LinkAcquire(job);
    const auto waited = std::chrono::steady_clock::now() - asked;
    // Joined before the assertion, because leaving the test with the thread still joinable would
    // end the program.
    watchdog.join();
    ASSERT_TRUE(acquired);
    EXPECT_FALSE(context_.startFlags.test(SF_PORT_OPEN)) << "the capture has closed the port";
    EXPECT_LT(waited, 4500ms) << "two idle reads and the close";
    job.port = LinkOpenPort(context_, kConfigPort, 5, kFastLine);
    ASSERT_TRUE(job.port);
    EXPECT_EQ(LinkConnect(job, LINK_MODE_READ), LINK_OK);
    std::array<std::uint8_t, LINK_MAX_DATA> block{};
    std::uint32_t frameLength = 0;
    EXPECT_EQ(LinkReadBlockAny(job, 0x00, 0, block, frameLength), LINK_OK);
    EXPECT_EQ(LinkDisconnect(job), LINK_OK);
    // The port is closed before the link is released, since the capture opens the same port again
    // as soon as it may.
    LinkClosePort(context_, std::move(job.port));
    LinkRelease(job);
    LinkEndJob(job, true);

    const bool reopened =
        test::Eventually([&] { return context_.startFlags.test(SF_PORT_OPEN); }, 5s);
    capture.stop();
    windowThread_.settle();
    EXPECT_TRUE(reopened) << "the capture listens again after the read";
    // Yielding the port does not count as an end: the page hears of one finished read, the one
    // caused by stop.
    EXPECT_EQ(page.readDoneCount(), 1);
    EXPECT_TRUE(dialogs_.texts().empty());
    EXPECT_EQ(context_.linkState.load(), 0u);
}

} // namespace
} // namespace orvel
