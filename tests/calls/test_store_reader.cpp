// Reading a store against a scripted exchange (exact requests, the read limit, the delete
// write), and the report at the end of a read.

#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "platform/Clock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include "CallsTestSupport.h"
#include "link/LinkTestPeer.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvel {
namespace {

using test::Bytes;
using test::operator+;

// Runs complete reads over a pseudo terminal against a peer that expects exact request bytes and
// sends prepared replies. A read connects, asks for four records at a time until an empty frame or
// the limit, disconnects, and then either asks about deleting, deletes at once or explains why the
// store is kept. The main rule under test is that a store is emptied only after it was read to its
// end and its records were safely filed. Page updates pass through a window thread, so the tests
// let it settle before looking at the page. The timing here drops the line's settling pause to
// keep the tests quick.
constexpr PortTiming kFastLine{.roundMs = 1000, .lineSettleMs = 0};

// The five command bytes follow 255 zero bytes. These tests use mode 0x62 to open a reading
// session and 0x61 for the session that carries the delete block.
Bytes connectRequest(std::uint8_t mode) {
    return test::zeros(255) + Bytes{0x05, mode, 0x00, 0x00, 0x45};
}

// The leading 6 is the length of the request, itself included. The index of the first wanted
// record goes out low byte first: 1004 is 0x03EC and is sent as 0xEC, 0x03. Two bytes hold it, so
// it must stay below 65536.
Bytes storeRequest(std::uint8_t type, std::uint32_t index) {
    return {0x06,
            type,
            0x00,
            0x00,
            static_cast<std::uint8_t>(index & 0xFF),
            static_cast<std::uint8_t>(index >> 8)};
}

/// Four charge records a minute apart, the first at minute number first of the day.
Bytes fourRecords(std::uint32_t first) {
    Bytes data;
    for (std::uint32_t i = first; i < first + 4; ++i) {
        test::ChargeFields f;
        // Minute 1440 would begin day 2. The highest index used here, 1007, is 16:47 on day 1, so
        // all records lie on one day in rising order.
        f.day = static_cast<std::uint8_t>(1 + i / 1440);
        f.hour = static_cast<std::uint8_t>(i / 60 % 24);
        f.minute = static_cast<std::uint8_t>(i % 60);
        // The amount repeats the index, which lets a test recognise a record after its trip over
        // the line and through the file.
        f.amount = i;
        const ChargeRecord record = test::chargeRecord(f);
        data.insert(data.end(), record.begin(), record.end());
    }
    return data;
}

// Order matters among the members: the environment variable needs the terminal's path, and the
// page needs the directory and the window thread. They are destroyed in reverse, so the page goes
// before the thread that serves it.
class StoreReaderTest : public ::testing::Test {
protected:
    StoreReaderTest() {
        DateTime today;
        today.day = 10;
        today.month = 4;
        today.year = 1997;
        clock_.set(today);
        context_.ports[kConfigPort].store({0x00, 0x48});
        context_.ports[kChargePort].store({0x01, 0x58});
    }

    /// A read as /RG1000 starts it; deletingWithoutBox adds /RG1000:Del (no box, then the delete).
    void setReadFlags(bool deletingWithoutBox) {
        context_.startFlags.set(SF_READ_CHARGES);
        if (deletingWithoutBox) {
            context_.startFlags.set(SF_NO_DIALOG);
            context_.startFlags.set(SF_DELETE_CHARGES);
        }
    }
    // Needed between the cases of one test, because a read does not take back all flags itself:
    // SF_NO_DIALOG stays set.
    void clearReadFlags() {
        for (const StartFlag flag : {SF_READ_CHARGES, SF_NO_DIALOG, SF_DELETE_CHARGES})
            context_.startFlags.clear(flag);
    }

    test::TempDir dir_;
    test::ScriptedDialogs dialogs_;
    FixedClock clock_;
    ScopedClock scopedClock_{clock_};
    test::PtyPair pty_;
    test::ScopedEnv com1_{"ORVEL_COM1", pty_.slavePath()};
    AppContext context_;
    test::TestWindowThread windowThread_;
    test::RecordingPage page_{CallListKind::CALLS_1000, dir_.file("charges.geb"),
                              windowThread_.executor()};
};

// The limit of 1008 records ends the read, not an empty frame: 252 requests of four records, the
// last at index 1004, and then the disconnect.
TEST_F(StoreReaderTest, ReadsFourRecordsPerBlockUpTo1008) {
    std::vector<test::ScriptedPeer::Step> steps{{connectRequest(0x62), test::status(0x60)}};
    for (std::uint32_t n = 0; n < 1008; n += 4)
        steps.push_back({storeRequest(13, n), test::dataFrame(0x0D, fourRecords(n))});
    steps.push_back({{0x05, 0x63, 0x00, 0x00, 0x00}, test::status(0x60)});
    // The peer has to be ready with its script before the read starts, as ReadCharges runs on this
    // thread and waits for replies.
    test::ScriptedPeer peer(pty_, steps);
    // With No there is no delete session, so the script ends at the disconnect.
    dialogs_.answer({MBID_NO});

    ReadCharges(page_, context_, kFastLine);
    windowThread_.settle();

    // Compares all bytes in sequence, so a missing, extra or reordered request fails here.
    EXPECT_EQ(peer.receivedAtLeast(peer.expectedRequests().size()), peer.expectedRequests())
        << "252 requests at 0, 4, 8 ... and no 253rd";
    const auto entries = page_.entries();
    ASSERT_EQ(entries.size(), 1008u);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(entries[i].recordNumber, i);
        ASSERT_EQ(entries[i].amount, i) << "the records in the order they were read";
    }
    // The size shows that the records reached the file as well, not just the page.
    EXPECT_EQ(dir_.read("charges.geb").size(), 1008 * kChargeFileRecordSize);
    ASSERT_EQ(page_.loads().size(), 1u);
    EXPECT_EQ(page_.loads()[0].added, 1008u);
    EXPECT_EQ(page_.shown(), 1);
    EXPECT_EQ(page_.readDoneCount(), 1);
    ASSERT_EQ(dialogs_.boxes().size(), 1u);
    EXPECT_EQ(dialogs_.boxes()[0].text,
              "Es wurden 1008 neue Datensätze gelesen.\n\nSie können die Datensätze in der "
              "Anlage nun mit #87 an einem masterberechtigten Telefon löschen.\nSie können das "
              "auch jetzt mit dem Programm tun.\nMöchten Sie die Datensätze jetzt löschen?");
    // The link state is back at 0 once the read is over, which leaves the line free for the next
    // job.
    EXPECT_EQ(context_.linkState.load(), 0u);
}

TEST_F(StoreReaderTest, DeleteSwitchEmptiesTheStoreWithoutAsking) {
    // An empty store, then the write session with the delete block: one address byte 0x00 and
    // 92 zero bytes (checksum 0), followed by ten zero bytes.
    const Bytes deleteBlock = Bytes{97, 0x2D, 0x00, 0x00, 0x00} + test::zeros(92) + test::zeros(10);
    // The empty frame in reply to the first request ends the read. Reading and deleting are
    // separate sessions, each with its own connect and disconnect.
    test::ScriptedPeer peer(pty_, {{connectRequest(0x62), test::status(0x60)},
                                   {storeRequest(13, 0), test::dataFrame(0x0D, {})},
                                   {{0x05, 0x63, 0x00, 0x00, 0x00}, test::status(0x60)},
                                   {connectRequest(0x61), test::status(0x60)},
                                   {deleteBlock, test::status(0x60)},
                                   {{0x05, 0x63, 0x00, 0x00, 0x00}, test::status(0x60)}});
    for (const StartFlag flag : {SF_READ_CHARGES, SF_NO_DIALOG, SF_DELETE_CHARGES})
        context_.startFlags.set(flag);

    ReadCharges(page_, context_, kFastLine);
    windowThread_.settle();

    EXPECT_EQ(peer.receivedAtLeast(peer.expectedRequests().size()), peer.expectedRequests());
    EXPECT_TRUE(dialogs_.boxes().empty());
    EXPECT_EQ(page_.shown(), 0);
    // The read and delete switches are used up by this read, so a later one does not empty the
    // store unasked. SF_NO_DIALOG stays set.
    EXPECT_FALSE(context_.startFlags.test(SF_READ_CHARGES));
    EXPECT_FALSE(context_.startFlags.test(SF_DELETE_CHARGES));
    EXPECT_TRUE(context_.startFlags.test(SF_NO_DIALOG));
    EXPECT_EQ(page_.readDoneCount(), 1);
}

// SF_NO_DIALOG without the delete switch means that the first read ends silently and deletes
// nothing. The second read shows its box although the test never clears that flag, so the flag
// silences just the read started by the switch.
TEST_F(StoreReaderTest, NoDialogWithoutDeleteKeepsTheStoreAndTheNextReadAsks) {
    const std::vector<test::ScriptedPeer::Step> oneRead = {
        {connectRequest(0x62), test::status(0x60)},
        {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
        {storeRequest(13, 4), test::dataFrame(0x0D, {})},
        {{0x05, 0x63, 0x00, 0x00, 0x00}, test::status(0x60)}};
    // The store offers the same four records in both reads, since nothing was deleted in between.
    // In the second they are all found in the file, hence no new and four present.
    std::vector<test::ScriptedPeer::Step> steps = oneRead;
    steps.insert(steps.end(), oneRead.begin(), oneRead.end());
    test::ScriptedPeer peer(pty_, steps);
    context_.startFlags.set(SF_READ_CHARGES);
    context_.startFlags.set(SF_NO_DIALOG);

    ReadCharges(page_, context_, kFastLine);
    EXPECT_TRUE(dialogs_.boxes().empty());
    // Queued after the check that the first read showed no box, so the answer belongs to the
    // second read.
    dialogs_.answer({MBID_NO});
    ReadCharges(page_, context_, kFastLine);
    windowThread_.settle();

    EXPECT_EQ(peer.receivedAtLeast(peer.expectedRequests().size()), peer.expectedRequests())
        << "no delete session";
    ASSERT_EQ(dialogs_.boxes().size(), 1u);
    EXPECT_EQ(dialogs_.boxes()[0].text,
              "Es sind keine neuen Datensätze vorhanden.\n4 Datensätze waren bereits vorhanden.\n"
              "\nSie können die Datensätze in der Anlage nun mit #87 an einem masterberechtigten "
              "Telefon löschen.\nSie können das auch jetzt mit dem Programm tun.\nMöchten Sie "
              "die Datensätze jetzt löschen?");
}

// The file is tested before the line is used. All three flags are set, the combination that would
// delete without asking, and the store must still be left alone.
TEST_F(StoreReaderTest, AFileThatFailsThePlausibilityTestIsNeitherReadNorEmptied) {
    // Six records and a stray byte: records appended behind it would never line up again.
    std::string file;
    for (std::uint8_t minute = 0; minute < 6; ++minute) {
        test::ChargeFields f;
        f.minute = minute;
        file += test::fileBytes(std::vector{test::chargeFileRecord(f, 1997)});
    }
    file += "x";
    const std::string name = dir_.write("charges.geb", file);
    // An empty script: the peer expects no request, and any byte it receives fails the test.
    test::ScriptedPeer peer(pty_, {});
    for (const StartFlag flag : {SF_READ_CHARGES, SF_NO_DIALOG, SF_DELETE_CHARGES})
        context_.startFlags.set(flag);

    EXPECT_FALSE(ReadCharges(page_, context_, kFastLine));
    windowThread_.settle();

    EXPECT_TRUE(peer.receivedAtLeast(1).empty()) << "neither read nor delete";
    EXPECT_EQ(dir_.read("charges.geb"), file);
    EXPECT_EQ(dialogs_.texts(),
              std::vector<std::string>{"Die Datei '" + name +
                                       "' liegt in einem falschen Format vor.\nEs werden keine "
                                       "Datensätze in diese Datei geschrieben; die Datensätze "
                                       "bleiben in der Anlage gespeichert."});
    // No load is reported because nothing was read, but the page still learns that the read is
    // over.
    EXPECT_TRUE(page_.loads().empty());
    EXPECT_EQ(page_.readDoneCount(), 1);
}

// The peer's script holds no delete session in any case, and the closing box has just an OK
// button. With SF_NO_DIALOG set that box appears all the same, because the user expects an emptied
// store and has to learn that it was kept.
TEST_F(StoreReaderTest, RecordsTheFileDidNotTakeKeepTheStore) {
    const Bytes disconnect = {0x05, 0x63, 0x00, 0x00, 0x00};
    const std::string kept = std::string(kStoreKeptText);
    struct Case {
        const char* what;
        FileFault fault;
        bool noDialog;
        std::vector<test::ScriptedPeer::Step> steps;
        std::string lastBox;
        std::size_t fileRecords;
    };
    // Reading runs a block ahead of merging. That is why the scripts with a failed append still
    // contain the request at index 4, whose records are then dropped.
    const Case cases[] = {
        // The first record cannot be appended: its block is the last one merged, the block read
        // meanwhile is dropped, and nothing more is read.
        {"a failed append, with the box",
         {.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "charges.geb"},
         false,
         {{connectRequest(0x62), test::status(0x60)},
          {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
          {storeRequest(13, 4), test::dataFrame(0x0D, fourRecords(4))},
          {disconnect, test::status(0x60)}},
         "Es sind keine neuen Datensätze vorhanden.\n\n" + kept,
         0},
        {"a failed append, deleting without a box",
         {.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "charges.geb"},
         true,
         {{connectRequest(0x62), test::status(0x60)},
          {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
          {storeRequest(13, 4), test::dataFrame(0x0D, fourRecords(4))},
          {disconnect, test::status(0x60)}},
         kept,
         0},
        // Every record was written, but the disk did not confirm them.
        {"a failed flush, deleting without a box",
         {.op = FileOp::Flush, .err = EIO, .count = 1, .pathSuffix = "charges.geb"},
         true,
         {{connectRequest(0x62), test::status(0x60)},
          {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
          {storeRequest(13, 4), test::dataFrame(0x0D, {})},
          {disconnect, test::status(0x60)}},
         kept,
         4},
    };
    for (const Case& c : cases) {
        dir_.write("charges.geb", "");
        // Each case has its own page and peer but shares the dialogs and the context, which are
        // therefore cleared by hand.
        test::RecordingPage page(CallListKind::CALLS_1000, dir_.file("charges.geb"),
                                 windowThread_.executor());
        test::ScriptedPeer peer(pty_, c.steps);
        dialogs_.clear();
        // Cancel answers the message about the file, OK the closing box that explains why the
        // store is kept.
        dialogs_.answer({MBID_CANCEL, MBID_OK});
        setReadFlags(c.noDialog);
        // Armed after the empty file is in place, so the single failure is left for the read
        // itself.
        injectFileFault(c.fault);

        EXPECT_FALSE(ReadCharges(page, context_, kFastLine)) << c.what;
        clearFileFaults();
        windowThread_.settle();

        EXPECT_EQ(peer.receivedAtLeast(peer.expectedRequests().size()), peer.expectedRequests())
            << c.what << ": no delete session";
        const auto boxes = dialogs_.boxes();
        ASSERT_EQ(boxes.size(), 2u) << c.what << ": the file's message, then why";
        EXPECT_EQ(boxes[1].text, c.lastBox) << c.what;
        EXPECT_EQ(boxes[1].style & MB_BUTTON_MASK, MB_OK) << c.what << ": no offer to delete";
        // A failed append leaves the file empty. After a failed flush the four records are in the
        // file, yet the store is kept because they were not confirmed.
        EXPECT_EQ(dir_.read("charges.geb").size(), c.fileRecords * kChargeFileRecordSize) << c.what;
        clearReadFlags();
        // Ends this peer before the next case puts another one on the same terminal.
        peer.stop();
    }
}

// A store that was not read to its end still holds records nobody has seen: neither the delete
// switch nor the box may empty it, and the records read so far stay in the file.
TEST_F(StoreReaderTest, AStoreTheLineFailedToReadIsNeverEmptied) {
    const Bytes disconnect = {0x05, 0x63, 0x00, 0x00, 0x00};
    const std::string notRead = std::string(kStoreNotReadText);
    struct Case {
        const char* what;
        bool noDialog;
        std::vector<test::ScriptedPeer::Step> steps;
        std::vector<std::string> boxes;
        std::size_t fileRecords;
    };
    // The second block arrives damaged, and again when asked once more.
    Bytes damaged = test::dataFrame(0x0D, fourRecords(4));
    // Flipping one bit in the last byte makes the frame's checksum fail while its length stays
    // right.
    damaged.back() ^= 0x01;
    // The damaged block is requested a second time with the same index. After the second failure
    // the read gives up, but still disconnects in good order.
    const std::vector<test::ScriptedPeer::Step> secondBlockDamaged = {
        {connectRequest(0x62), test::status(0x60)},
        {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
        {storeRequest(13, 4), damaged},
        {storeRequest(13, 4), damaged},
        {disconnect, test::status(0x60)}};
    // Each case lists the boxes in order: a message from the line, if there is one, and then why
    // the store was not emptied. Blocks that arrived before the failure stay in the file, so four
    // records remain wherever the first block came through.
    const Case cases[] = {
        {"the second block damaged, deleting without a box",
         true,
         secondBlockDamaged,
         {"CRC-Fehler beim Daten lesen", notRead},
         4},
        {"the second block damaged, with the box",
         false,
         secondBlockDamaged,
         {"CRC-Fehler beim Daten lesen", "Es wurden 4 neue Datensätze gelesen.\n\n" + notRead},
         4},
        // An error status is no empty frame, though both are four bytes long.
        {"the second block refused, deleting without a box",
         true,
         {{connectRequest(0x62), test::status(0x60)},
          {storeRequest(13, 0), test::dataFrame(0x0D, fourRecords(0))},
          {storeRequest(13, 4), test::status(0x6C)},
          {disconnect, test::status(0x60)}},
         {"Anlage meldet V24-Fehler", notRead},
         4},
        // Three connects refused; an expected status reply that is not OK shows no message.
        {"the connection refused, deleting without a box",
         true,
         {{connectRequest(0x62), test::status(0x6A)},
          {connectRequest(0x6E), test::status(0x6A)},
          {connectRequest(0x62), test::status(0x6A)}},
         {notRead},
         0},
    };
    for (const Case& c : cases) {
        dir_.write("charges.geb", "");
        test::RecordingPage page(CallListKind::CALLS_1000, dir_.file("charges.geb"),
                                 windowThread_.executor());
        test::ScriptedPeer peer(pty_, c.steps);
        dialogs_.clear();
        // Two answers are ready for each case; the refused connection shows one box and leaves the
        // other unused.
        dialogs_.answer({MBID_OK, MBID_OK});
        setReadFlags(c.noDialog);

        const StoreReadEnd end = ReadCharges(page, context_, kFastLine);
        windowThread_.settle();

        // The two results are separate: what arrived was stored, but the store was not read to its
        // end. Both are needed before a delete may be offered.
        EXPECT_TRUE(end.stored) << c.what;
        EXPECT_FALSE(end.complete) << c.what;
        // Asks for one byte more than expected, which gives an unwanted delete request the chance
        // to arrive and be noticed.
        EXPECT_EQ(peer.receivedAtLeast(peer.expectedRequests().size() + 1), peer.expectedRequests())
            << c.what << ": no delete session";
        const auto boxes = dialogs_.boxes();
        // Has to stop the case on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.what;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i].text, c.boxes[i]) << c.what;
        EXPECT_EQ(boxes.back().style & MB_BUTTON_MASK, MB_OK) << c.what << ": no offer to delete";
        EXPECT_EQ(dir_.read("charges.geb").size(), c.fileRecords * kChargeFileRecordSize) << c.what;
        clearReadFlags();
        peer.stop();
    }
}

// Calls ReadResultBox directly with made-up counts, without a line or a file. With no records at
// all the box just informs; one new or present record is enough to turn it into a question about
// deleting. For CALLS_75 the hint about deleting by telephone, which CALLS_1000 shows, is absent.
TEST(ReadResultTest, BoxForTheCounts) {
    struct Case {
        CallListKind kind;
        std::uint32_t newCount;
        std::uint32_t present;
        std::string text;
        std::uint32_t style;
    };
    const Case cases[] = {
        {CallListKind::CALLS_75, 0, 0, "Es sind keine neuen Datensätze vorhanden.\n",
         MB_OK | MB_INFORMATION},
        {CallListKind::CALLS_75, 1, 1,
         "Ein neuer Datensatz wurde gelesen.\nEin Datensatz war bereits vorhanden.\n\nMöchten "
         "Sie die Datensätze jetzt löschen?",
         MB_YESNO | MB_QUERY},
        {CallListKind::CALLS_75, 5, 0,
         "Es wurden 5 neue Datensätze gelesen.\n\nMöchten Sie die Datensätze jetzt löschen?",
         MB_YESNO | MB_QUERY},
    };
    for (const Case& c : cases) {
        test::ScriptedDialogs dialogs;
        test::RecordingPage page(c.kind, "");
        ReadJobBlock block;
        block.page = &page;
        block.kind = c.kind;
        block.newCount = c.newCount;
        block.present = c.present;
        ReadResultBox(block);
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        const MessageBoxRequest box = dialogs.boxes()[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.style & (MB_BUTTON_MASK | MB_ICON_MASK), c.style) << c.text;
        EXPECT_EQ(box.title, "Vizivuv - Konfig");
        EXPECT_EQ(box.helpId, 5400);
        // One beep draws attention to a read that brought nothing new; with new records the box
        // comes up silently.
        EXPECT_EQ(dialogs.beeps().size(), c.newCount == 0 ? 1u : 0u) << c.text;
        // The page receives both counts.
        EXPECT_EQ(page.counts(), std::make_pair(c.newCount, c.present));
    }
}

// The help text follows the same cases as the box. Without records it is one paragraph; otherwise
// there is one for the new records, one for those already present and one about the Yes button.
// The runs marked true are the button names.
TEST(ReadResultTest, HelpTextForTheCounts) {
    using P = std::vector<HelpParagraph>;
    EXPECT_EQ(
        ReadResultHelpText(0, 0),
        (P{{{"Diese Dialogbox hat nur informativen Charakter. Drücken Sie "}, {"OK.", true}}}));
    // One new and one present record: the singular is used in all three paragraphs, the last one
    // included.
    EXPECT_EQ(ReadResultHelpText(1, 1),
              (P{{{"Ein Datensatz wurde aus der Anlage gelesen und in die Datei geschrieben."}},
                 {{"In der Anlage ist noch ein Datensatz vorhanden, der jedoch bereits in der "
                   "Datei enthalten ist."}},
                 {{"Wenn Sie "},
                  {"Ja", true},
                  {" drücken, wird der Datenstz in der Anlage gelöscht."}}}));
    // Larger counts appear as figures, and the verbs and nouns around them change to the plural.
    EXPECT_EQ(ReadResultHelpText(7, 3),
              (P{{{"7 Datensätze wurden aus der Anlage gelesen und in die Datei geschrieben."}},
                 {{"In der Anlage sind noch 3 Datensätze vorhanden, die jedoch bereits in der "
                   "Datei enthalten sind."}},
                 {{"Wenn Sie "},
                  {"Ja", true},
                  {" drücken, werden die Datensätze in der Anlage gelöscht."}}}));
}

} // namespace
} // namespace orvel
