// The six data jobs against the simulated exchange, started and completed as the exchange page
// does: which blocks go across in which order, where they land, what the exchange holds after a
// write, the reset question, the write markers, the speed-dial names and the subscriber records.

#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "data/KwzImage.h"
#include "data/TlnImage.h"
#include "platform/File.h"

#include "TransferFixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace orvel {
namespace {

using test::TransferFixture;
using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Port records lie back to back: A's three fill bytes 37 to 621 (37 + 3 * 195 = 622), byte 622
// holds B's port count, and B's three run from 623 to 1207, right before A's number plan at 1208.
constexpr std::size_t kRecordSize = 195;
constexpr std::size_t kRecordsA = 37;
constexpr std::size_t kRecordsB = 623;

Bytes part(const Bytes& bytes, std::size_t offset, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// rfind with start 0 can match at the first character alone, so this is a prefix test. A trailing
// blank in the prefix matters: it limits the count to lines that go on after the whole word.
std::size_t countStartingWith(const Lines& lines, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(prefix, 0) == 0; }));
}

// Block texts in the order a read of a three-port exchange reports them. Ports 2 and 3 bring a
// line-type block ahead of their numbers, where port 1 has the system type; a one-port read leaves
// out the four blocks of ports 2 and 3.
const Lines kConfigurationBlocksA = {"Anlagentyp",          "MSN-Zuordnung 1", "Anschlußart 2",
                                     "MSN-Zuordnung 2",     "Anschlußart 3",   "MSN-Zuordnung 3",
                                     "Rufnummernzuordnung", "Berechtigung",    "Verteilung",
                                     "Zeichengabe",         "Steuerkontakte",  "Gebühren"};
// The second exchange of a cascade follows the first with 11 blocks to A's 12: there is no
// signalling block for B.
const Lines kConfigurationBlocksB = {
    "Anlagentyp B",          "MSN-Zuordnung 1B", "Anschlußart 2B",
    "MSN-Zuordnung 2B",      "Anschlußart 3B",   "MSN-Zuordnung 3B",
    "Rufnummernzuordnung B", "Berechtigung B",   "Verteilung B",
    "Steuerkontakte B",      "Gebühren B"};

class TransferJobsTest : public TransferFixture {};

// A macro, because ASSERT_TRUE leaves the function it stands in: inside a helper it would end the
// helper and let the test run on. The variadic form lets a braced list with commas in it through
// to the call.
#define START_SIMULATOR(...)                                                                       \
    ASSERT_TRUE(startSimulator(__VA_ARGS__)) << "vizivuv-sim is not built or did not start"

TEST_F(TransferJobsTest, OnePortExchangeReadsItsFirstPortAndGetsTheOthersCleared) {
    START_SIMULATOR({"--model", "180"});

    auto results = transfer(TAG_READ_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(progress.titles(), Lines{"Konfiguration lesen"});
    EXPECT_EQ(progress.lines(),
              (Lines{"Port geöffnet", "Verbindung hergestellt", "Anlagentyp", "MSN-Zuordnung 1",
                     "Rufnummernzuordnung", "Berechtigung", "Verteilung", "Zeichengabe",
                     "Steuerkontakte", "Gebühren", "Verbindung beendet", "Port geschlossen"}));
    Bytes& cfg = context.configuration.content;
    EXPECT_EQ(cfg[36], 0) << "one port, kept as the count minus one";
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceExchange);
    // A finished read also leaves its data in the copy the reset check compares with, which is why
    // an unchanged image can later be written without the question.
    EXPECT_FALSE(context.resetCheck.differsFrom(ConstCfgImage(std::span<const std::uint8_t>(cfg))));
    auto state = sim->state(dir.file("read.state"));
    EXPECT_EQ(part(cfg, kRecordsA, kRecordSize), state["a.port 0"]);
    EXPECT_EQ(part(cfg, 1208, 100), state["a.number-plan"]);

    // Records of ports the exchange lacks go out cleared, whatever the image holds there.
    std::fill(cfg.begin() + 232, cfg.begin() + 622, std::uint8_t{0x5A});
    // The fill covered bytes 232 to 621, the records of ports 2 and 3 (37 + 195 = 232). An OK
    // stands ready in case the altered image brings up the reset question.
    dialogs.answer({MBID_OK});
    results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    // All three operating modes go out although one port was read: eight blocks came in, twelve
    // are sent. The order differs from the read as well, with signalling ahead of the numbers and
    // the control contacts last.
    EXPECT_EQ(progress.blockLines(),
              (Lines{"Betriebsart 1", "Betriebsart 2", "Betriebsart 3", "Zeichengabe",
                     "Rufnummernzuordnung", "MSN-Zuordnung 1", "MSN-Zuordnung 2", "MSN-Zuordnung 3",
                     "Berechtigung", "Verteilung", "Gebühren", "Steuerkontakte"}));
    state = sim->state(dir.file("written.state"));
    EXPECT_EQ(state["a.port 1"], Bytes(kRecordSize, 0));
    EXPECT_EQ(state["a.port 2"], Bytes(kRecordSize, 0));
    EXPECT_EQ(cfg[232], 0x5A) << "the image itself keeps what it had";
    EXPECT_EQ(cfg[36], 0);
}

TEST_F(TransferJobsTest, ThreePortCascadeGoesBackAndComesAgainUnchanged) {
    START_SIMULATOR({"--cascade", "--model-b", "182"});

    auto results = transfer(TAG_READ_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    Lines expected = kConfigurationBlocksA;
    expected.insert(expected.end(), kConfigurationBlocksB.begin(), kConfigurationBlocksB.end());
    EXPECT_EQ(progress.blockLines(), expected);

    // A copy, unlike in the one-port test: the last read fills the context's image again, and a
    // reference would then be compared with itself.
    const Bytes cfg = context.configuration.content;
    // Both port counts are kept minus one, so 2 stands for three ports. Byte 1307 is the last of
    // A's number plan, 1208 + 100 - 1.
    EXPECT_EQ(cfg[36], 2);
    EXPECT_EQ(cfg[622], 2);
    EXPECT_EQ(cfg[1307], 4);
    auto state = sim->state(dir.file("read.state"));
    for (std::size_t port = 0; port < 3; ++port) {
        const std::string index = std::to_string(port);
        EXPECT_EQ(part(cfg, kRecordsA + port * kRecordSize, kRecordSize), state["a.port " + index]);
        EXPECT_EQ(part(cfg, kRecordsB + port * kRecordSize, kRecordSize), state["b.port " + index]);
    }
    EXPECT_EQ(part(cfg, 1308, 100), state["b.number-plan"]);
    EXPECT_EQ(part(cfg, 1903, 119), state["b.control-contacts"]);

    results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    // 12 blocks for A and 11 for B, as many as the read brought.
    EXPECT_EQ(progress.blockLines().size(), 23u);
    EXPECT_TRUE(dialogs.boxes().empty()) << "the exchange has what it was read with: no question";

    transfer(TAG_READ_CONFIGURATION);
    EXPECT_EQ(context.configuration.content, cfg);
}

TEST_F(TransferJobsTest, FirstWriteAsksAboutTheResetAndAFinishedWriteRemovesItsMarker) {
    START_SIMULATOR();
    NewConfiguration(context.configuration);

    // Declining starts no job, so no result comes back. Neither marker nor running flag may be
    // left behind: a marker would warn at the next start about a write that did not take place.
    dialogs.answer({MBID_CANCEL});
    EXPECT_TRUE(transfer(TAG_WRITE_CONFIGURATION).empty());
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const MessageBoxRequest box = dialogs.boxes()[0];
    EXPECT_EQ(box.text, kResetQuestion);
    EXPECT_EQ(box.title, "Konfiguration senden");
    EXPECT_EQ(box.helpId, 3000);
    EXPECT_EQ(box.style & MB_ICON_MASK, MB_WARNING);
    EXPECT_EQ(messageBoxButtons(box.style), (std::vector<std::uint32_t>{MBID_OK, MBID_CANCEL}));
    EXPECT_FALSE(markerPresent("WriteCfg"));
    EXPECT_EQ(context.configuration.flags & DataSet::kWriteRunning, 0);

    std::atomic<bool> markerWhileWriting{false};
    // The marker exists while the write runs and is gone afterwards, so it is sampled at the first
    // block text. By then it must be in the profile, or a break right after that block would leave
    // no trace.
    progress.onText = [&](const std::string& text) {
        if (text == "Betriebsart 1")
            markerWhileWriting = markerPresent("WriteCfg");
    };
    dialogs.answer({MBID_OK});
    auto results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_TRUE(markerWhileWriting);
    EXPECT_FALSE(markerPresent("WriteCfg"));
    EXPECT_EQ(context.configuration.flags & (DataSet::kWriteRunning | DataSet::kWriteMarker), 0);

    results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(dialogs.boxes().size(), 2u) << "the copy matches the image now: no question";
}

// The values are checked first, then comes the reset question; a No to the first ends the attempt
// before the second is asked.
TEST_F(TransferJobsTest, InvalidValuesAreWarnedAboutBeforeTheResetQuestion) {
    ASSERT_TRUE(startSimulator());
    NewConfiguration(context.configuration);
    CfgImage(context.configuration.content).port(Exchange::A, 1).setMsn(3, "12\x01");

    // No answer is queued for this attempt, so the box returns its default button.
    EXPECT_TRUE(transfer(TAG_WRITE_CONFIGURATION).empty()) << "Nein is the default";
    ASSERT_EQ(dialogs.boxes().size(), 1u) << "no reset question after a declined warning";
    const MessageBoxRequest box = dialogs.boxes()[0];
    EXPECT_EQ(box.title, kInvalidValuesTitle);
    EXPECT_EQ(box.text, "Die Konfiguration enthält ungültige Werte:\n"
                        "Anlage A, Port 1, MSN 3: keine Ziffernfolge (\"12\\x01\")\n"
                        "Sollen die Daten trotzdem zur Anlage gesendet werden?");
    EXPECT_EQ(box.style & MB_ICON_MASK, MB_WARNING);
    EXPECT_EQ(messageBoxButtons(box.style), (std::vector<std::uint32_t>{MBID_YES, MBID_NO}));
    EXPECT_EQ(messageBoxDefaultButton(box.style), MBID_NO);
    EXPECT_FALSE(markerPresent("WriteCfg"));
    EXPECT_EQ(context.configuration.flags & DataSet::kWriteRunning, 0);

    dialogs.clear();
    // Answers are used up in order: Yes for the warning, OK for the reset question.
    dialogs.answer({MBID_YES, MBID_OK});
    const auto results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(dialogs.texts(), (Lines{box.text, std::string(kResetQuestion)}));

    // The other two writes are checked the same way.
    NewSpeedDial(context.speedDial);
    // Slot 0 appears in the message as speed dial 100, while the port, MSN and subscriber indices
    // are shown as they were passed.
    KwzImage(context.speedDial.content).setNumber(0, "0x1");
    NewSubscriberData(context.subscribers, context.configuration, false);
    TlnImage(context.subscribers.content).record(Exchange::A, 2).setTerminalCode(0x12);
    const std::pair<std::uint32_t, std::string> others[] = {
        {TAG_WRITE_SPEED_DIAL, "Die Kurzwahldaten enthalten ungültige Werte:\n"
                               "Kurzwahl 100: keine Ziffernfolge (\"0x1\")\n"},
        {TAG_WRITE_SUBSCRIBERS, "Die Teilnehmerdaten enthalten ungültige Werte:\n"
                                "Anlage A, Teilnehmer 2, Endgerätekennung: unbekannte Kennung "
                                "(0x12)\n"}};
    // Nothing is queued here either, so the default No declines both writes. The expected texts
    // are beginnings of the messages, hence the comparison as a prefix.
    for (const auto& [tag, text] : others) {
        dialogs.clear();
        EXPECT_TRUE(transfer(tag).empty());
        ASSERT_EQ(dialogs.texts().size(), 1u);
        EXPECT_EQ(dialogs.texts()[0].rfind(text, 0), 0u) << dialogs.texts()[0];
    }
    EXPECT_FALSE(markerPresent("WriteKwz") || markerPresent("WriteTln"));
}

TEST_F(TransferJobsTest, CancelledWriteKeepsItsMarker) {
    START_SIMULATOR();
    // The read gives the reset check its copy; without it the write would stop at the reset
    // question, for which no answer is queued.
    transfer(TAG_READ_CONFIGURATION);
    // The bit is set as the second block is announced. The job takes notice before it begins
    // another block, so the third is not reported.
    progress.onText = [&](const std::string& text) {
        if (text == "Betriebsart 2")
            context.linkState.set(LINK_TRANSFER_CANCEL);
    };

    const auto results = transfer(TAG_WRITE_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].completed);
    EXPECT_EQ(countStartingWith(progress.lines(), "Betriebsart 3"), 0u);
    // Part of the data has gone out, so the marker must outlive the job, while the running flag
    // must not.
    EXPECT_TRUE(markerPresent("WriteCfg"));
    EXPECT_EQ(context.linkState.load(), 0u) << "running and cancel bits are settled";
    EXPECT_EQ(context.configuration.flags & DataSet::kWriteRunning, 0);
    EXPECT_TRUE(dialogs.texts().empty()) << "a cancelled job reports nothing";
}

TEST_F(TransferJobsTest, SpeedDialReadGivesNamesBackOnlyAfterAFileWasLoaded) {
    START_SIMULATOR();
    ASSERT_EQ(transfer(TAG_READ_SPEED_DIAL).size(), 1u);
    // KwzImage looks into the bytes it is given. The two numbers are copied out as strings,
    // because loading the file below replaces the content under this view.
    const KwzImage read(context.speedDial.content);
    const std::string first = read.number(0);
    const std::string second = read.number(1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(read.localAreaNumber(0).empty());
    EXPECT_FALSE(read.barredNumber(0).empty());

    // A file from earlier: the first number in another slot, the second in its own, and a
    // number the exchange no longer has.
    Bytes file(kKwzImageSize, 0);
    const KwzImage old(file);
    old.setNumber(150, first);
    old.setName(150, "Alpha");
    old.setNumber(1, second);
    old.setName(1, "Beta");
    old.setNumber(2, "0123");
    old.setName(2, "Weg");
    // Built from iterators because the image is full of zero bytes, at which a C string would end.
    context.speedDial.fileName = dir.write("old.kwz", std::string(file.begin(), file.end()));
    ASSERT_EQ(LoadDataSet(&pageWindow, context.speedDial), DS_OK);
    const KwzImage kwz(context.speedDial.content);

    auto results = transfer(TAG_READ_SPEED_DIAL);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(kwz.number(150), "");
    // Names follow the number, not the slot: Alpha moves from slot 150 to slot 0, where the
    // exchange has its number, and Beta stays in slot 1.
    EXPECT_EQ(kwz.name(0), "Alpha");
    EXPECT_EQ(kwz.name(1), "Beta");
    EXPECT_EQ(kwz.name(2), "") << "slot 2 holds another number now";
    EXPECT_EQ(kwz.name(150), "");
    EXPECT_EQ(countStartingWith(progress.lines(), "Kurzwahlliste "), 25u);
    // Indices 0 and 1 are the port and the connection, so the barred numbers come as the second
    // block here; the write sends them last.
    EXPECT_EQ(progress.lines()[3], "Sperrnummern");
    EXPECT_EQ(progress.lines().back(), "Port geschlossen");

    // After the read above the source is the exchange and no longer the file, so this one drops
    // Alpha and Beta as well.
    transfer(TAG_READ_SPEED_DIAL);
    EXPECT_TRUE(std::all_of(kwz.names().begin(), kwz.names().end(), [](std::uint8_t b) {
        return b == 0;
    })) << "read from the exchange before: there are no names to give back";
}

TEST_F(TransferJobsTest, SpeedDialWriteSendsListsThenShortLists) {
    START_SIMULATOR();
    NewSpeedDial(context.speedDial);
    const KwzImage kwz(context.speedDial.content);
    kwz.setNumber(9, "0401234");
    kwz.setBarredNumber(0, "0137");

    const auto results = transfer(TAG_WRITE_SPEED_DIAL);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    const Lines blocks = progress.blockLines();
    // 25 lists and the two short ones. The second list is labelled 8, so the labels do not count
    // the blocks.
    ASSERT_EQ(blocks.size(), 27u);
    EXPECT_EQ(blocks[1], "Kurzwahlliste 8");
    EXPECT_EQ(blocks[25], "Nahbereichsnummern");
    EXPECT_EQ(blocks[26], "Sperrnummern");
    auto state = sim->state(dir.file("kwz.state"));
    EXPECT_EQ(state["speed-dial"], part(context.speedDial.content, KwzImage::kNumbers, 5000));
    EXPECT_EQ(state["barred"], part(context.speedDial.content, KwzImage::kBarredNumbers, 120));
}

TEST_F(TransferJobsTest, SubscriberReadWithoutPresentSubscribersRequestsNothing) {
    START_SIMULATOR();
    NewConfiguration(context.configuration);
    const CfgImage cfg(context.configuration.content);
    // A view into the image: filling it with zeros empties the plan in place. A subscriber without
    // an internal number counts as absent.
    const auto numbers = cfg.numberPlan(Exchange::A).internalNumbers();
    std::fill(numbers.begin(), numbers.end(), std::uint8_t{0});
    // Set beforehand so that a read counted as done by mistake would show: it would change the
    // source to the exchange.
    context.subscribers.setSource(DataSet::kSourceFile);

    const auto results = transfer(TAG_READ_SUBSCRIBERS);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(countStartingWith(progress.lines(), "Teilnehmer"), 0u);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceFile);
}

TEST_F(TransferJobsTest, SubscribersAreReadAfterTheConfigurationTheyNeedAndWrittenBack) {
    START_SIMULATOR();

    // One press, two jobs: the subscriber read needs the number plan to know whom to ask for, and
    // with no configuration present it has that read first.
    auto results = transfer(TAG_READ_SUBSCRIBERS);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].tag, TAG_READ_CONFIGURATION);
    EXPECT_EQ(results[1].tag, TAG_READ_SUBSCRIBERS);
    EXPECT_TRUE(results[0].completed && results[1].completed);
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceExchange);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceExchange);

    const ConstCfgImage cfg(std::span<const std::uint8_t>(context.configuration.content));
    const ConstTlnImage tln(std::span<const std::uint8_t>(context.subscribers.content));
    auto state = sim->state(dir.file("tln.state"));
    std::size_t present = 0;
    // Walks the number plan as the read does: a subscriber with an internal number must have the
    // exchange's record, byte for byte, and the rest stay out of the count.
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        if (cfg.numberPlan(Exchange::A).internalNumber(k).empty())
            continue;
        ++present;
        const auto record = tln.record(Exchange::A, k).bytes();
        EXPECT_EQ(Bytes(record.begin(), record.end()), state["a.subscriber " + std::to_string(k)]);
    }
    // Without this an empty plan would pass: the loop would compare nothing and the counts would
    // agree at 0.
    EXPECT_GT(present, 0u);
    EXPECT_EQ(countStartingWith(progress.lines(), "Teilnehmer "), present);
    EXPECT_EQ(PlannedTransferBlocks(TAG_READ_SUBSCRIBERS, context), present);

    // Each record goes back without its first byte, which is the exchange's own.
    const TlnImage writable(context.subscribers.content);
    // Two changes with opposite fates: the ring time must arrive as 42, the slot kind must stay
    // behind.
    writable.record(Exchange::A, 0).setRingTime(42);
    writable.record(Exchange::A, 0).setSlotKind(0x7F);
    results = transfer(TAG_WRITE_SUBSCRIBERS);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(countStartingWith(progress.lines(), "Teilnehmer "), present);
    state = sim->state(dir.file("tln-written.state"));
    const Bytes written = state["a.subscriber 0"];
    ASSERT_EQ(written.size(), TlnImage::kRecordSize);
    EXPECT_EQ(written[ConstSubscriberRecord::kRingTime], 42);
    EXPECT_NE(written[ConstSubscriberRecord::kSlotKind], 0x7F);
}

TEST_F(TransferJobsTest, ExchangeThatStopsAnsweringEndsTheReadWithoutTouchingTheImage) {
    START_SIMULATOR();
    // The number plan comes just before this block in the read, so it has arrived when the
    // exchange falls silent: the break falls where a half-filled image is possible.
    progress.onText = [&](const std::string& text) {
        if (text == "Berechtigung")
            sim->command("fault silence always");
    };

    const auto results = transfer(TAG_READ_CONFIGURATION);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].completed);
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceNone);
    EXPECT_EQ(context.configuration.content, Bytes(kCfgImageSize, 0))
        << "the number plan that had arrived stays in the read's own image";
    EXPECT_EQ(progress.lines().back(), "Port geschlossen");
    EXPECT_EQ(countStartingWith(progress.lines(), "Verbindung beendet"), 0u)
        << "no disconnect after a failed block";
    EXPECT_EQ(dialogs.texts(), Lines{"Fehler beim Daten lesen"});
}

// A read that breaks off, because the exchange falls silent or the user cancels, leaves the data
// set exactly as the file left it: no half image, still marked as loaded, that a save would
// write over the file, and nothing that counts as a change.
TEST_F(TransferJobsTest, BrokenReadLeavesTheLoadedDataSetAsItWas) {
    START_SIMULATOR();
    // The subscriber rows need a configuration; with none, its read would be put before theirs and
    // there would be two results.
    ASSERT_EQ(transfer(TAG_READ_CONFIGURATION).size(), 1u);
    ASSERT_EQ(context.configuration.source(), DataSet::kSourceExchange);

    struct Row {
        std::uint32_t tag;
        bool cancel;
    };
    // The configuration comes last: its rows take away what the subscriber read needs.
    const Row rows[] = {
        {TAG_READ_SPEED_DIAL, false},
        {TAG_READ_SUBSCRIBERS, false},
        {TAG_READ_SUBSCRIBERS, true},
        {TAG_READ_CONFIGURATION, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.tag) + (row.cancel ? " cancelled" : " silenced"));
        DataSet& dataSet = DataSetOf(context, FindTransfer(row.tag)->dataSet);
        // A uniform 0x5A makes a block written into the image stand out. With the reference set
        // equal, a later changed() can come from the read alone.
        std::fill(dataSet.content.begin(), dataSet.content.end(), std::uint8_t{0x5A});
        dataSet.reference = dataSet.content;
        dataSet.setSource(DataSet::kSourceFile);
        const Bytes loaded = dataSet.content;

        // Broken off at the third block, when two have arrived.
        std::atomic<int> blocks{0};
        // Port and connection lines are not counted, because || stops at its first true operand.
        // Blocks 1 and 2 return, block 3 breaks the read, block 4 and later would return again.
        progress.onText = [&](const std::string& text) {
            if (IsFrameProgressText(text) || ++blocks != 3)
                return;
            if (row.cancel)
                context.linkState.set(LINK_TRANSFER_CANCEL);
            else
                sim->command("fault silence always");
        };
        const auto results = transfer(row.tag);
        // The callback refers to blocks and row, which end with this pass, so it is taken out. The
        // silence is lifted too, or it would still be on when the next row starts.
        progress.onText = nullptr;
        sim->command("fault clear");

        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].completed);
        // Shows that the break took place where it was meant to; a read that failed earlier would
        // pass the other checks.
        EXPECT_GE(blocks, 3) << ::testing::PrintToString(progress.lines())
                             << ::testing::PrintToString(dialogs.texts());
        EXPECT_EQ(dataSet.content, loaded);
        EXPECT_EQ(dataSet.source(), DataSet::kSourceFile);
        EXPECT_FALSE(dataSet.changed());
        EXPECT_EQ(dataSet.flags & DataSet::kReadRunning, 0);
        dialogs.clear();
    }
}

// Without its marker a write that broke off would go unnoticed at the next start: a profile
// that cannot take the marker (a full disk) keeps the write from starting, and says so.
TEST_F(TransferJobsTest, WriteWhoseMarkerCannotBeWrittenDoesNotStart) {
    START_SIMULATOR();
    NewSpeedDial(context.speedDial);
    KwzImage(context.speedDial.content).setNumber(0, "0401234");
    const auto before = sim->state(dir.file("before.state"));

    // One write fails as on a full disk, and for the profile alone, picked by the end of its path.
    // The box must then report ENOSPC as ERROR_DISK_FULL.
    injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1, .pathSuffix = "Orvel.ini"});
    const auto results = transfer(TAG_WRITE_SPEED_DIAL);
    clearFileFaults();

    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(progress.lines().empty()) << "no port was opened";
    EXPECT_EQ(sim->state(dir.file("after.state"))["speed-dial"], before.at("speed-dial"));
    EXPECT_FALSE(markerPresent("WriteKwz"));
    EXPECT_EQ(context.speedDial.flags & DataSet::kWriteRunning, 0);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const MessageBoxRequest box = dialogs.boxes()[0];
    EXPECT_EQ(box.title, "Vizivuv - Konfig");
    EXPECT_EQ(box.text.rfind("Die Übertragung zur Anlage wurde nicht begonnen", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(dir.file("Orvel.ini")), std::string::npos) << box.text;
    EXPECT_EQ(box.returnCode, ERROR_DISK_FULL);
}

// Calls CompleteTransfer directly on a bare context, without fixture or exchange: two reads are
// marked as running by their flags and completed one after the other.
TEST(TransferCompletionTest, CancelBitsAndAPendingSubscriberActionWaitForTheLastJob) {
    AppContext context;
    context.startFlags.set(SF_NEW_SUBSCRIBERS_PENDING);
    context.configuration.flags |= DataSet::kReadRunning;
    context.speedDial.flags |= DataSet::kReadRunning;
    context.linkState.set(LINK_TRANSFER_CANCEL);

    // The speed dial finishes first. The configuration read still counts as running, so the cancel
    // bit must stay for it to see.
    TransferFollowUp followUp = CompleteTransfer(context, TAG_READ_SPEED_DIAL);
    EXPECT_TRUE(followUp.refreshSpeedDial);
    EXPECT_FALSE(followUp.transfersIdle);
    EXPECT_EQ(followUp.fileCommand, 0u) << "the configuration it waits for is still being read";
    EXPECT_EQ(context.linkState.load(), LINK_TRANSFER_CANCEL);

    // With the last running flag gone the link is idle: the cancel bit is cleared and the waiting
    // new-subscribers command is handed out. Completing again returns 0, since the request has
    // been used up.
    followUp = CompleteTransfer(context, TAG_READ_CONFIGURATION);
    EXPECT_TRUE(followUp.transfersIdle);
    EXPECT_EQ(followUp.fileCommand, FILE_PAGE_NEW_SUBSCRIBERS);
    EXPECT_EQ(context.linkState.load(), 0u);
    EXPECT_EQ(CompleteTransfer(context, TAG_READ_CONFIGURATION).fileCommand, 0u) << "resumed once";
}

} // namespace
} // namespace orvel
