// The frame protocol against a scripted exchange, in memory and (end to end) on a
// pseudo-terminal: what goes out, what comes back, the result, and the boxes the reporting step
// shows for it.

#include "RyWinLib/RyApiError.h"
#include "context/AppContext.h"
#include "link/LinkFrames.h"
#include "link/LinkPort.h"
#include "link/LinkReport.h"
#include "link/ServiceJobs.h"
#include "support/ScriptedDialogs.h"

#include "LinkTestPeer.h"
#include "MemoryChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace orvel {
namespace {

using test::Bytes;
using test::dataFrame;
using test::MemoryChannel;
using test::PtyPair;
using test::ScriptedPeer;
using test::status;
using test::zeros;
using test::operator+;

// Rounds of a tenth of a second keep silence short; readSeconds 5 makes five of them.
constexpr PortTiming kTiming{.roundMs = 100, .lineSettleMs = 0};

// What a table row states about a message box. The defaulted comparison lets EXPECT_EQ match whole
// vectors, so the number and order of boxes count as well. The return code is left out here, so a
// test that cares about it has to look at the dialogs directly.
struct Box {
    std::string text;
    std::uint16_t helpId;
    friend bool operator==(const Box&, const Box&) = default;
};

std::vector<Box> boxesOf(const test::ScriptedDialogs& dialogs) {
    std::vector<Box> boxes;
    for (const MessageBoxRequest& box : dialogs.boxes())
        boxes.push_back({box.text, box.helpId});
    return boxes;
}

using Operation = std::function<LinkResult(LinkJob&, Bytes&)>;

// Captures by value because the Operation is stored in a table row and runs long after this call
// has returned.
Operation readBlock(std::uint32_t type, std::uint32_t index, std::size_t length) {
    return [=](LinkJob& job, Bytes& out) {
        // The filler differs from zero, so bytes the read leaves alone stand out. The version row
        // depends on this: it asks for 10 bytes, gets 4 characters and expects six zeros behind
        // them, which only the read itself can have put there.
        out.assign(length, 0xEE);
        return LinkReadBlock(job, type, index, out);
    };
}

// out receives the frame length, then the data.
Operation readAny(std::uint32_t type, std::uint32_t index) {
    // Used where the caller does not know the length beforehand. The destination has room for
    // LINK_MAX_DATA bytes, and the length found is put in front of the data so that one Bytes
    // value can check both.
    return [=](LinkJob& job, Bytes& out) {
        Bytes dest(LINK_MAX_DATA, 0xEE);
        std::uint32_t frameLength = 0;
        const LinkResult result = LinkReadBlockAny(job, type, index, dest, frameLength);
        out = Bytes{static_cast<std::uint8_t>(frameLength)};
        // The frame length counts the four header bytes, so a length of 7 leaves 3 bytes of data.
        // After a failure the length may be below 4, and the unsigned subtraction would wrap round
        // to a huge count, so the data is copied for LINK_OK alone.
        if (result == LINK_OK)
            out.insert(out.end(), dest.begin(), dest.begin() + (frameLength - 4));
        return result;
    };
}

// Holds its own copy of the data, so a row may pass a temporary. The output parameter stays
// unnamed because a write brings nothing back; such rows leave their expected output unset.
Operation writeBlock(std::uint32_t type, std::uint32_t address, Bytes data) {
    return [=](LinkJob& job, Bytes&) { return LinkWriteBlock(job, type, address, data); };
}

Operation connect(std::uint8_t mode) {
    return [=](LinkJob& job, Bytes&) { return LinkConnect(job, mode); };
}

// Steps by 7 modulo 256: 1, 8, 15 and so on, with index 37 giving 260, stored as 4. As 7 is odd,
// no value repeats within 256 bytes, so a lost, doubled or shifted byte in a block changes the
// comparison.
Bytes pattern(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// Fills header bytes 2 and 3 with the checksum, low byte first, so the header must have at least
// four bytes. The sum covers the address bytes and the data, but neither the length and type bytes
// nor the ten zeros that follow a written frame; the caller passes the summed part separately for
// that reason.
Bytes withChecksum(Bytes header, const Bytes& summed) {
    const std::uint16_t sum = test::peerChecksum(summed);
    header[2] = static_cast<std::uint8_t>(sum & 0xFF);
    header[3] = static_cast<std::uint8_t>(sum >> 8);
    return header;
}

// One row of the table: the script of the exchange, the call to make, and what must be seen
// afterwards. The trailing members have defaults, so a row names them only as far as it differs
// from a quiet success.
struct FrameCase {
    std::string name;
    std::vector<MemoryChannel::Step> peer;
    Operation operation;
    // Compared with what ReportLinkResult returns, not with the bare result of the operation.
    LinkCode result;
    std::vector<Box> boxes = {};
    // Without a value the output is not compared at all, which is different from expecting empty
    // output.
    std::optional<Bytes> out = {};
    // Checked in both directions: a row that leaves this false also fails if LINK_NO_ANSWER turns
    // up. Silence to a block read leaves the bit clear, silence to a write or to all three connect
    // attempts sets it.
    bool noAnswerBit = false;
    // Runs the row with a null owner window; the failure is still returned, but no box may appear.
    bool withoutWindow = false;
};

const Bytes kConnectRead = {0x05, 0x62, 0x00, 0x00, 0x45};
/// Stands for the port's "COM<n> (<path>)" in an expected text.
constexpr std::string_view kDevice = "<device>";
// The request of the second connect attempt. The rows for a silent exchange expect kConnectRead,
// then this, then kConnectRead again before the connect fails.
const Bytes kRecovery = {0x05, 0x6E, 0x00, 0x00, 0x45};
const Bytes kData8 = {1, 2, 3, 4, 5, 6, 7, 8};

// Builds the table afresh for each caller. The memory test runs every row, while the
// pseudo-terminal test picks rows by name, so renaming a row means changing the list there too.
std::vector<FrameCase> frameCases() {
    Bytes badChecksum = dataFrame(0x03, kData8);
    // Flips one bit in the low checksum byte and leaves length and data intact, so nothing but the
    // checksum comparison can reject this frame.
    badChecksum[2] ^= 0x01;
    const Bytes version = {'E', '1', '.', '4'};
    const Bytes frame8 = dataFrame(0x03, kData8);
    // Six of the frame's twelve bytes: the header and two bytes of data. The length byte still
    // promises twelve, so the read runs out of rounds and must end like silence, with help id
    // 4100.
    const Bytes brokenOff(frame8.begin(), frame8.begin() + 6);
    // The length byte counts header, address and data: 4 + 1 + 200 is the 205 in its row. The
    // three-byte block gives 9 with two address bytes and 7 with none.
    const Bytes write200 = pattern(200);
    const Bytes write3 = {0xA0, 0xA1, 0xA2};
    // Requests are compared byte for byte, so the rows fix the layout. Values of two bytes go low
    // byte first: index 256 becomes 00 01 and makes the request 6 bytes long instead of 5, address
    // 0x0102 becomes 02 01. An empty reply stands for silence. A request that is repeated needs a
    // step of its own, as in the checksum rows. The last row has no steps at all: 252 bytes of
    // data and 4 of header make 256, more than a length byte can hold, so nothing may be written.
    return {
        {"block read",
         {{{0x05, 0x03, 0x00, 0x00, 0x02}, dataFrame(0x03, kData8)}},
         readBlock(0x03, 2, 8),
         LINK_OK,
         {},
         kData8},
        {"index 255 goes in one byte",
         {{{0x05, 0x09, 0x00, 0x00, 0xFF}, dataFrame(0x09, kData8)}},
         readBlock(0x09, 255, 8),
         LINK_OK,
         {},
         kData8},
        {"index 256 goes in two bytes",
         {{{0x06, 0x09, 0x00, 0x00, 0x00, 0x01}, dataFrame(0x09, kData8)}},
         readBlock(0x09, 256, 8),
         LINK_OK,
         {},
         kData8},
        {"two-byte index asked for, any length",
         {{{0x06, 0x0B, 0x00, 0x00, 0x03, 0x00}, dataFrame(0x0B, {9, 8, 7})}},
         readAny(0x0B, LINK_INDEX_TWO_BYTES | 3),
         LINK_OK,
         {},
         Bytes{7, 9, 8, 7}},
        {"version text of any length",
         {{{0x05, 0x40, 0x00, 0x00, 0x00}, dataFrame(0x40, version)}},
         readBlock(LINK_BLOCK_VERSION, 0, 10),
         LINK_OK,
         {},
         version + zeros(6)},
        {"status CRC error to a block read",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, status(0x69)}},
         readBlock(0x03, 0, 8),
         LINK_PBX_ERROR,
         {{"Anlage meldet CRC-Fehler", 4400}}},
        {"status OK to a block read",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, status(0x60)}},
         readBlock(0x03, 0, 8),
         LINK_PBX_ERROR,
         {{"unerwartetes OK von Anlage", 4400}}},
        {"unknown status to a block read",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, status(0x33)}},
         readBlock(0x03, 0, 8),
         LINK_PBX_ERROR,
         {{"unbekannte Antwort von Anlage", 4400}}},
        {"wrong length",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, dataFrame(0x03, {1, 2, 3})}},
         readBlock(0x03, 0, 8),
         LINK_BAD_LENGTH,
         {{"falsche Datenlänge beim Daten lesen\n\nerwartete Länge = 12, empfangene Länge 7",
           4300}}},
        {"length byte shorter than a header",
         {{{0x05, 0x0D, 0x00, 0x00, 0x00}, {0x00, 0x01}}},
         readAny(0x0D, 0),
         LINK_BAD_LENGTH,
         {{"falsche Datenlänge beim Daten lesen\n\nerwartete Länge = 0, empfangene Länge 0",
           4300}}},
        // A frame damaged on the line is asked for once more before the read fails.
        {"wrong checksum once",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, badChecksum},
          {{0x05, 0x03, 0x00, 0x00, 0x00}, dataFrame(0x03, kData8)}},
         readBlock(0x03, 0, 8),
         LINK_OK,
         {},
         kData8},
        {"wrong checksum twice",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, badChecksum},
          {{0x05, 0x03, 0x00, 0x00, 0x00}, badChecksum}},
         readBlock(0x03, 0, 8),
         LINK_FAILED,
         {{"CRC-Fehler beim Daten lesen", 4400}}},
        // A version without a byte of text is the exchange's status, not an empty version.
        {"status to the version read",
         {{{0x05, 0x40, 0x00, 0x00, 0x00}, status(0x6A)}},
         readBlock(LINK_BLOCK_VERSION, 0, 10),
         LINK_PBX_ERROR,
         {{"Anlage meldet Kommandofehler", 4400}}},
        {"silence to a block read",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, {}}},
         readBlock(0x03, 0, 8),
         LINK_FAILED,
         {{"Fehler beim Daten lesen", 4100}}},
        {"silence without an error window",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, {}}},
         readBlock(0x03, 0, 8),
         LINK_FAILED,
         {},
         std::nullopt,
         false,
         true},
        {"frame breaking off",
         {{{0x05, 0x03, 0x00, 0x00, 0x00}, brokenOff}},
         readBlock(0x03, 0, 8),
         LINK_FAILED,
         {{"Fehler beim Daten lesen", 4100}}},
        {"write with one address byte",
         {{withChecksum({205, 0x23, 0, 0, 0x05}, Bytes{0x05} + write200) + write200 + zeros(10),
           status(0x60)}},
         writeBlock(0x23, 0x05, write200),
         LINK_OK},
        {"write with two address bytes",
         {{withChecksum({9, 0x29, 0, 0, 0x02, 0x01}, Bytes{0x02, 0x01} + write3) + write3 +
               zeros(10),
           status(0x60)}},
         writeBlock(0x29, LINK_ADDRESS_TWO_BYTES | 0x0102, write3),
         LINK_OK},
        {"write without address",
         {{withChecksum({7, 0x2A, 0, 0}, write3) + write3 + zeros(10), status(0x60)}},
         writeBlock(0x2A, LINK_ADDRESS_NONE, write3),
         LINK_OK},
        {"status CRC error to a write",
         {{withChecksum({7, 0x2A, 0, 0}, write3) + write3 + zeros(10), status(0x69)}},
         writeBlock(0x2A, LINK_ADDRESS_NONE, write3),
         LINK_FAILED},
        {"silence to a write",
         {{withChecksum({7, 0x2A, 0, 0}, write3) + write3 + zeros(10), {}}},
         writeBlock(0x2A, LINK_ADDRESS_NONE, write3),
         LINK_FAILED,
         {{"Anlage antwortet nicht", 4500}},
         std::nullopt,
         true},
        {"disconnect",
         {{{0x05, 0x63, 0x00, 0x00, 0x00}, status(0x60)}},
         [](LinkJob& job, Bytes&) { return LinkDisconnect(job); },
         LINK_OK},
        {"service command echoed",
         {{{0x05, 0x44, 0x00, 0x00, 0x83}, {0x05, 0x44, 0x83, 0x00, 0x83}}},
         [](LinkJob& job, Bytes&) { return LinkServiceCommand(job, LINK_SERVICE_CALL, 0x83); },
         LINK_OK},
        {"service command echoed wrongly",
         {{{0x05, 0x45, 0x00, 0x00, 0x03}, {0x05, 0x45, 0x00, 0x00, 0x03}}},
         [](LinkJob& job, Bytes&) { return LinkServiceCommand(job, LINK_SERVICE_TONE, 0x03); },
         LINK_ABORTED,
         {{"Anlage antwortet falsch", 4600}}},
        {"S0 command echoed",
         {{withChecksum({0x06, 0x47, 0, 0, 0x01, 0x02}, {0x01, 0x02}) + zeros(10),
           {0x05, 0x47, 0x01, 0x00, 0x01}}},
         [](LinkJob& job, Bytes&) { return LinkServiceCommandG(job, 0x01, 0x02); },
         LINK_OK},
        {"connect at the first attempt",
         {{zeros(255) + kConnectRead, status(0x60)}},
         connect(LINK_MODE_READ),
         LINK_OK},
        {"recovery connect after a first silence",
         {{zeros(255) + kConnectRead, {}}, {zeros(255) + kRecovery, status(0x60)}},
         connect(LINK_MODE_READ),
         LINK_OK},
        {"three silent connect attempts",
         {{zeros(255) + kConnectRead, {}},
          {zeros(255) + kRecovery, {}},
          {zeros(255) + kConnectRead, {}}},
         connect(LINK_MODE_READ),
         LINK_FAILED,
         {{"Anlage antwortet nicht\n\nAn " + std::string(kDevice) +
               " meldet sich keine Anlage. Prüfen Sie, ob die Anlage an dieser Schnittstelle "
               "angeschlossen und eingeschaltet ist.",
           4500}},
         std::nullopt,
         true},
        // Bytes that are no frame: the length is named instead of nothing at all. Each answer's
        // rest goes with its length byte, so the last attempt reads the last answer's 0xA5.
        {"connect answered with garbage",
         {{zeros(255) + kConnectRead, {0xA5, 0x5A, 0xFF}},
          {zeros(255) + kRecovery, {0xA5, 0x5A, 0xFF}},
          {zeros(255) + kConnectRead, {0xA5, 0x5A, 0xFF}}},
         connect(LINK_MODE_READ),
         LINK_FAILED,
         {{"falsche Datenlänge beim Daten lesen\n\nerwartete Länge = 4, empfangene Länge 165",
           4300}}},
        {"block too large for a frame",
         {},
         writeBlock(0x2A, LINK_ADDRESS_NONE, pattern(252)),
         LINK_FAILED},
    };
}

// A job whose port talks to an exchange in memory.
class LinkFramesTest : public ::testing::Test {
protected:
    LinkFramesTest() { attach(job); }

    // Gives the job an unopened port that talks to the channel by pointer. Tests may assign a new
    // script to the channel at any time, since the object stays where it is and the pointer
    // remains valid.
    void attach(LinkJob& linkJob) {
        linkJob.context = &context;
        linkJob.ownerWindow = &ownerWindow;
        linkJob.port = std::make_unique<LinkPort>();
        linkJob.port->device = "COM1 (memory)";
        linkJob.port->setChannel(&channel);
        // The limit for a silent read. Rounds in memory end at once, so using up all five costs no
        // time.
        linkJob.readRounds = 5;
    }

    // Works on its own copy of the row's boxes and puts the port's device name in place of
    // kDevice, so the text for a silent connect reads "An COM1 (memory) meldet sich keine Anlage".
    // Boxes without the placeholder pass through unchanged.
    std::vector<Box> expectedBoxes(std::vector<Box> boxes) const {
        for (Box& box : boxes) {
            if (const auto at = box.text.find(kDevice); at != std::string::npos)
                box.text.replace(at, kDevice.size(), job.port->device);
        }
        return boxes;
    }

    test::ScriptedDialogs dialogs;
    // Declared before the job, so it is destroyed after the job and the port that points to it.
    MemoryChannel channel;
    AppContext context;
    LinkJob job;
    // Its address serves as the window handle; the value is not used.
    int ownerWindow = 0;
};

TEST_F(LinkFramesTest, ScriptedExchange) {
    for (const FrameCase& row : frameCases()) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        // Rows share one context. Without this, the no-answer bit set by one silent row would
        // still be there when the next row is checked.
        context.linkState.clear(~std::uint32_t{0});
        // The assignment also drops replies nobody read, the round count and any error codes, so
        // each row starts on an empty line.
        channel = MemoryChannel(row.peer);
        job.ownerWindow = row.withoutWindow ? nullptr : &ownerWindow;

        Bytes out;
        EXPECT_EQ(ReportLinkResult(job, row.operation(job, out)), row.result);
        // An exact match: a missing request, a retry the script does not list or a byte too many
        // all fail here.
        EXPECT_EQ(channel.written(), channel.expectedRequests());
        EXPECT_EQ(boxesOf(dialogs), expectedBoxes(row.boxes));
        if (row.out) {
            EXPECT_EQ(out, *row.out);
        }
        EXPECT_EQ((context.linkState.load() & LINK_NO_ANSWER) != 0, row.noAnswerBit);
    }
}

// Each row lets one direction fail. The result must carry the system's code, and the box must name
// the call that returned it.
TEST_F(LinkFramesTest, FailedCallsOfTheSystemNameTheCallAndItsCode) {
    struct Case {
        std::string name;
        ApiRet readError;
        ApiRet writeError;
        std::string_view call;
        std::uint16_t helpId;
    };
    const Case cases[] = {
        {"read", ERROR_READ_FAULT, NO_ERROR, "DosRead", 5100},
        {"write", NO_ERROR, ERROR_WRITE_FAULT, "DosWrite", 5000},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        dialogs.clear();
        // The reply is a good one, so the injected error alone can make the read fail. Assigning
        // the channel resets both error codes, which is why they are set afterwards.
        channel = MemoryChannel({{{0x05, 0x03, 0x00, 0x00, 0x00}, dataFrame(0x03, kData8)}});
        channel.readError = row.readError;
        channel.writeError = row.writeError;
        Bytes dest(8);
        const LinkResult result = ReportLinkResult(job, LinkReadBlock(job, 0x03, 0, dest));
        EXPECT_EQ(result, LINK_FAILED);
        // One of the two codes is NO_ERROR, which is zero, so the OR yields the code of the call
        // that failed.
        EXPECT_EQ(result.system, row.readError | row.writeError);
        // Fatal, because the lines below index the first box.
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(dialogs.boxes()[0].text,
                  RyApiErrorText(row.readError | row.writeError, row.call, {}));
        EXPECT_EQ(dialogs.boxes()[0].helpId, row.helpId);
        EXPECT_EQ(dialogs.boxes()[0].returnCode, row.readError | row.writeError);
    }
}

// The rest of a frame of the wrong length must not be taken for the start of the next answer.
TEST_F(LinkFramesTest, WrongLengthFrameIsDrainedBeforeTheNextRead) {
    const Bytes request = {0x05, 0x03, 0x00, 0x00, 0x00};
    // The first answer has 3 + 4 = 7 bytes where 8 + 4 = 12 are expected; the second one is
    // correct.
    channel =
        MemoryChannel({{request, dataFrame(0x03, {1, 2, 3})}, {request, dataFrame(0x03, kData8)}});
    Bytes dest(8);
    // Unlike a wrong checksum, a wrong length is not asked for again: a retry would have used up
    // the second answer and returned LINK_OK here.
    const LinkResult wrong = LinkReadBlock(job, 0x03, 0, dest);
    EXPECT_EQ(wrong, LINK_BAD_LENGTH);
    EXPECT_EQ(wrong.kind, LinkFailure::WrongLength);
    EXPECT_EQ(wrong.expected, 12);
    EXPECT_EQ(wrong.received, 7);

    EXPECT_EQ(LinkReadBlock(job, 0x03, 0, dest), LINK_OK);
    EXPECT_EQ(dest, kData8);
}

TEST_F(LinkFramesTest, ResultsCarryWhatTheExchangeSaid) {
    const Bytes request = {0x05, 0x03, 0x00, 0x00, 0x00};
    channel = MemoryChannel({{request, status(0x6C)}});
    Bytes dest(8);
    const LinkResult result = LinkReadBlock(job, 0x03, 0, dest);
    EXPECT_EQ(result, LINK_PBX_ERROR);
    EXPECT_EQ(result.kind, LinkFailure::Status);
    // The status byte is kept as received, so the reporting step can choose its text from it.
    EXPECT_EQ(result.status, 0x6C);
    // The frame layer itself shows nothing.
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(LinkFramesTest, SilentExchangeStopsEveryRunningJob) {
    // Needs no port, as it sends nothing; it shares the context, and with it the link state.
    LinkJob charges;
    charges.context = &context;
    LinkBeginJob(job, LINK_JOB_READ_CONFIGURATION);
    LinkBeginJob(charges, LINK_JOB_READ_CHARGES);

    // The disconnect goes out and gets an empty reply, which is silence.
    channel = MemoryChannel({{{0x05, 0x63, 0x00, 0x00, 0x00}, {}}});
    EXPECT_EQ(ReportLinkResult(job, LinkDisconnect(job)), LINK_FAILED);
    EXPECT_EQ(boxesOf(dialogs), (std::vector<Box>{{"Anlage antwortet nicht", 4500}}));
    // This job had no exchange of its own. It stops because the no-answer bit is common to all
    // jobs that have begun.
    EXPECT_FALSE(LinkJobActive(charges));
    EXPECT_FALSE(LinkJobActive(job));

    // The next job starts afresh.
    LinkEndJob(charges, true);
    // Beginning a job clears the no-answer bit, so the earlier silence does not stop it.
    LinkBeginJob(charges, LINK_JOB_READ_CHARGES);
    EXPECT_TRUE(LinkJobActive(charges));
}

TEST_F(LinkFramesTest, CancelDuringBlockReadEndsAfterTheRoundWithoutMessage) {
    // The job must have begun: a cancel bit stops only the job registered under that bit.
    LinkBeginJob(job, LINK_JOB_READ_CONFIGURATION);
    // Long enough that only the cancel can end the read early.
    job.readRounds = 600;
    channel = MemoryChannel({{{0x05, 0x03, 0x00, 0x00, 0x00}, {}}});
    // Set after the assignment above, which would otherwise remove it. The cancel arrives at the
    // start of round 3; that round still runs to its end, and no fourth one follows.
    channel.onRound = [this](std::size_t round) {
        if (round == 3)
            context.linkState.set(linkCancelBit(LINK_JOB_READ_CONFIGURATION));
    };

    Bytes dest(8);
    EXPECT_EQ(ReportLinkResult(job, LinkReadBlock(job, 0x03, 0, dest)), LINK_CANCELLED);
    EXPECT_EQ(channel.rounds(), 3u);
    EXPECT_TRUE(dialogs.boxes().empty());
    // Only the one request went out: the cancelled read was not asked for again.
    EXPECT_EQ(channel.written(), (Bytes{0x05, 0x03, 0x00, 0x00, 0x00}));
}

TEST_F(LinkFramesTest, SendWithoutPortReportsTheWrite) {
    // Leaves job.port null, so LinkSend has nothing to write to. That must come back as a failed
    // DosWrite with ERROR_INVALID_HANDLE.
    auto port = std::move(job.port);
    const Bytes request = {0x05, 0x63, 0x00, 0x00, 0x00};
    EXPECT_EQ(ReportLinkResult(job, LinkSend(job, request), &ownerWindow), LINK_FAILED);
    job.port = std::move(port);

    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_NE(dialogs.boxes()[0].text.find("In der Funktion 'DosWrite'"), std::string::npos);
    EXPECT_EQ(dialogs.boxes()[0].helpId, 5000);
    EXPECT_EQ(dialogs.boxes()[0].returnCode, ERROR_INVALID_HANDLE);
}

// End to end on a pseudo-terminal: the same frames pass a real tty.
// An exchange in memory stands in for the device of every port a job opens.
TEST(LinkUseChannelTest, AJobRunsOnTheChannelPutInPlaceOfItsDevice) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    const Bytes version = {'E', '1', '.', '4'};
    // A whole session in three steps: connect, version read, disconnect. The job goes through all
    // of them by itself, so the test makes no frame calls.
    MemoryChannel channel({{zeros(255) + kConnectRead, status(0x60)},
                           {{0x05, 0x40, 0x00, 0x00, 0x00}, dataFrame(0x40, version)},
                           {{0x05, 0x63, 0x00, 0x00, 0x00}, status(0x60)}});
    // Must come before the job runs, because the job opens its port itself and takes the channel
    // at that point.
    LinkUseChannel(&channel);
    LinkJob job;
    job.context = &context;
    job.command = SERVICE_BLOCK_VERSION;
    job.parameter = SERVICE_VERSION_LENGTH;
    LinkBeginJob(job, LINK_JOB_SINGLE_BLOCK);
    const std::uint32_t result = RunSingleBlockJob(job, kTiming);
    // The channel is a local variable, so the pointer has to be withdrawn before the test ends;
    // later tests would otherwise open their ports on a destroyed object.
    LinkUseChannel(nullptr);
    EXPECT_EQ(result, SINGLE_BLOCK_OK);
    EXPECT_EQ(channel.written(), channel.expectedRequests());
    EXPECT_EQ(VersionText(std::span(job.data).first(SERVICE_VERSION_LENGTH)), "E1.4");
    EXPECT_TRUE(dialogs.boxes().empty());
}

class LinkFramesOnLineTest : public ::testing::Test {
protected:
    // The port is opened here and not in a constructor because ASSERT_TRUE returns from the
    // function, which a constructor does not allow. A failure here keeps the test body from
    // running.
    void SetUp() override {
        context.ports[kConfigPort].store({0x00, 0x58}); // COM1, 9600 bit/s
        job.context = &context;
        job.ownerWindow = &ownerWindow;
        job.port = LinkOpenPort(context, kConfigPort, 5, kTiming);
        ASSERT_TRUE(job.port);
    }
    // Hands the port over while the terminal, the environment variable and the context still
    // exist; they are destroyed after TearDown.
    void TearDown() override { LinkClosePort(context, std::move(job.port)); }

    test::ScriptedDialogs dialogs;
    PtyPair pty;
    // Declared after the terminal whose path it needs, and in place before SetUp opens COM1.
    test::ScopedEnv com1{"ORVEL_COM1", pty.slavePath()};
    AppContext context;
    LinkJob job;
    int ownerWindow = 0;
};

TEST_F(LinkFramesOnLineTest, ScriptedExchange) {
    // One row each for a read, a write, a connect and a failure. None of them relies on silence,
    // so no row has to wait for its rounds to run out in real time.
    const std::set<std::string> onLine = {"block read", "write with one address byte",
                                          "connect at the first attempt", "wrong length"};
    std::size_t ran = 0;
    for (const FrameCase& row : frameCases()) {
        if (!onLine.contains(row.name))
            continue;
        ++ran;
        SCOPED_TRACE(row.name);
        dialogs.clear();
        // The peer on the terminal has a step type of its own, so the script is copied pair by
        // pair.
        std::vector<ScriptedPeer::Step> steps;
        for (const MemoryChannel::Step& step : row.peer)
            steps.push_back({step.request, step.reply});
        ScriptedPeer peer(pty, steps);
        Bytes out;
        EXPECT_EQ(ReportLinkResult(job, row.operation(job, out)), row.result);
        const Bytes expected = peer.expectedRequests();
        EXPECT_EQ(peer.receivedAtLeast(expected.size()), expected);
        peer.stop();
        // Compared without expectedBoxes, so a row whose text contains kDevice cannot be added to
        // the list as it stands.
        EXPECT_EQ(boxesOf(dialogs), row.boxes);
        if (row.out) {
            EXPECT_EQ(out, *row.out);
        }
        // All rows use the same open port. Whatever is left on either side of the terminal is
        // thrown away, or the next row could take it for the start of its answer; the peer is
        // stopped first so that it adds nothing more.
        pty.flush();
        ::tcflush(job.port->serial.fd(), TCIOFLUSH);
    }
    EXPECT_EQ(ran, onLine.size()); // every chosen row is still in the table
}

} // namespace
} // namespace orvel
