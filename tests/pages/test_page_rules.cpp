/*
 * Tests the decisions behind the data, exchange and port pages without opening them. The first
 * tests call small helpers for text filtering, radio buttons, snapshots and busy states. A fixture
 * then runs the subscriber file command against a real AppContext, with hooks in place of the
 * question and the read from the exchange. The remaining tests start from a freshly made
 * configuration and check the rules in both directions, from buttons to stored bytes and back.
 * Many of them address the image by fixed byte offsets, so they depend on its layout as well as on
 * the rules.
 */
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/TransferJobs.h"
#include "pages/DataPages.h"
#include "pages/ExchangePageRules.h"
#include "pages/PageRules.h"
#include "pages/PageTable.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvel;

namespace {

/// Runs the digit filter as the entry field does: each shortened text comes back as a change.
std::string typed(std::string text, std::size_t size, bool hex) {
    // The loop ends when a step no longer asks for a new control text, which relies on each such
    // text being shorter than the last. "0a1b" without hex goes to "01b", then to "01", and the
    // next step leaves it alone.
    for (;;) {
        DigitFilterStep step = FilterDigitText(text, size, hex);
        if (!step.controlText)
            return step.stored;
        text = *step.controlText;
    }
}

} // namespace

// The field size includes the terminating zero, so size 3 keeps two digits of "12345". With hex,
// the letters a to f stay in the case they were typed in, while x, g and punctuation are dropped:
// "0x1F-g" becomes "01F".
TEST(PageRulesTest, DigitFilterKeepsDigitsWithinTheField) {
    struct Case {
        const char* text;
        std::size_t size;
        bool hex;
        const char* stored;
    } cases[] = {
        {"0a1b", 7, false, "01"},  {"0a1b", 7, true, "0a1b"}, {"0x1F-g", 7, true, "01F"},
        {"12345", 3, false, "12"}, {"1 2", 7, false, "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed(c.text, c.size, c.hex), c.stored) << c.text;
    // Thirty nines reach the limit as long as kDigitScratchSize is at most 31. With a larger
    // buffer this text would be too short for the test.
    EXPECT_EQ(typed(std::string(30, '9'), 0, false), std::string(kDigitScratchSize - 1, '9'))
        << "without a field the scratch buffer's size counts";
    // One character per step, and the image never holds a stray one meanwhile.
    const DigitFilterStep first = FilterDigitText("0a1b", 7, false);
    EXPECT_EQ(first.controlText, "01b");
    EXPECT_EQ(first.stored, "01b");
}

// When the checked button is disabled, the choice moves to an enabled one, the lower if there are
// two: from 0 with {false, true, true} to 1. An unchecked group stays unchecked even if its
// buttons are enabled.
TEST(PageRulesTest, FixRadioChoiceMovesOnlyFromADisabledButton) {
    EXPECT_EQ(FixRadioChoice(0, {false, true, true}), 1);
    EXPECT_EQ(FixRadioChoice(1, {false, false, true}), 2) << "the last one, too";
    EXPECT_EQ(FixRadioChoice(1, {false, false, false}), 1) << "all disabled: no change";
    EXPECT_EQ(FixRadioChoice(2, {true, false, true}), 2) << "checked and enabled";
    EXPECT_EQ(FixRadioChoice(-1, {true, true}), -1) << "none checked";
}

TEST(PageRulesTest, MaskFlagCharacters) {
    EXPECT_EQ(MaskFlagChar(0x8, 3, 'B'), 'B');
    EXPECT_EQ(MaskFlagChar(0x8, 2, 'B'), '.');
    // Bit 32 lies outside a 32-bit mask. Shifting by that much is undefined in C++, so the range
    // has to be tested before the shift.
    EXPECT_EQ(MaskFlagChar(0xFFFFFFFF, 32, 'B'), '.');
    EXPECT_EQ(MaskFlagChar(0x80000000, 31, 'X'), 'X');
}

TEST(PageRulesTest, SnapshotDiffersUntilTakenAndAfterAChange) {
    PageSnapshot snapshot;
    std::vector<std::uint8_t> shown(4, 0);
    EXPECT_TRUE(snapshot.differs(shown)) << "a new page always fills";
    snapshot.take(shown);
    EXPECT_FALSE(snapshot.differs(shown));
    shown[3] = 1;
    EXPECT_TRUE(snapshot.differs(shown));
    snapshot.take(shown);
    // Forgetting makes the next comparison differ although the bytes equal those last taken, which
    // forces the page to fill again.
    snapshot.forget();
    EXPECT_TRUE(snapshot.differs(shown));
}

// A page is busy while its own image is being read or written. The last argument makes the
// configuration page wait for the subscriber data as well: with the same running read, true gives
// busy and false does not.
TEST(PageRulesTest, BusyRuleFollowsTheTransferredImage) {
    AppContext context;
    EXPECT_FALSE(PageImageBusy(context, PageImage::Configuration, true));
    context.configuration.flags |= DataSet::kWriteRunning;
    EXPECT_TRUE(PageImageBusy(context, PageImage::Configuration, false));
    EXPECT_FALSE(PageImageBusy(context, PageImage::SpeedDial, false));
    // Ends the configuration transfer, so the results below come from the subscriber data alone.
    context.configuration.flags = 0;
    context.subscribers.flags |= DataSet::kReadRunning;
    EXPECT_TRUE(PageImageBusy(context, PageImage::Configuration, true));
    EXPECT_FALSE(PageImageBusy(context, PageImage::Configuration, false));
    EXPECT_TRUE(PageImageBusy(context, PageImage::Subscribers, false));
    EXPECT_FALSE(PageImageBusy(context, PageImage::None, false));
}

TEST(PageRulesTest, ButtonStatesOfTheFileAndExchangePages) {
    AppContext context;
    ExchangeButtons buttons = ExchangeButtonStates(context);
    EXPECT_EQ(buttons.read, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(buttons.write, (std::array<bool, 3>{false, false, false})) << "nothing to send";

    context.configuration.setSource(DataSet::kSourceFile);
    context.speedDial.setSource(DataSet::kSourceNew);
    context.speedDial.flags |= DataSet::kWriteRunning;
    context.subscribers.flags |= DataSet::kReadRunning;
    // The arrays run configuration, speed dial, subscribers. A running write leaves the read
    // button of its row enabled, while a running read disables it. Writing needs a source and no
    // running transfer: speed dial has a source but is being sent, and the subscribers have no
    // source.
    buttons = ExchangeButtonStates(context);
    EXPECT_EQ(buttons.read, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(buttons.write, (std::array<bool, 3>{true, false, false}));

    // The service call windows switch off all six buttons, whatever the data sets would allow.
    context.startFlags.setField(SF_SERVICE_CALL_WINDOWS, 1);
    buttons = ExchangeButtonStates(context);
    EXPECT_EQ(buttons.read, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(buttons.write, (std::array<bool, 3>{false, false, false}));

    // The file row is judged from its data set alone, so the start flag set above has no effect on
    // it.
    const FileRowButtons file = FileRowButtonStates(context.configuration);
    EXPECT_TRUE(file.save && file.reload && file.create);
    const FileRowButtons sending = FileRowButtonStates(context.speedDial);
    EXPECT_FALSE(sending.save || sending.reload || sending.create);
    // With the read over and still no source, there is nothing to save, but loading and creating
    // remain possible.
    context.subscribers.flags = 0;
    const FileRowButtons empty = FileRowButtonStates(context.subscribers);
    EXPECT_FALSE(empty.save);
    EXPECT_TRUE(empty.reload && empty.create);
}

// Holds everything one command needs: the context it changes, a temporary directory, scripted
// dialogs, and hooks that count how often the user is asked and the exchange is read.
class SubscriberFileTest : public ::testing::Test {
protected:
    // The hooks are set anew on each call, so every call can get its own answer, while the
    // counters add up over the whole test. Whether a file name is missing is taken from the
    // context at the moment of the call, so a test must set the name first.
    SubscriberFileOutcome run(bool create, ConfigurationSource choice) {
        hooks.askSource = [this, choice] {
            ++questions;
            return choice;
        };
        // The read is merely counted and delivers no configuration, which is why the command has
        // to end as Waiting.
        hooks.readConfiguration = [this] { ++reads; };
        return RunSubscriberFileCommand(context, create, context.subscribers.fileName.empty(),
                                        hooks);
    }

    test::ScriptedDialogs dialogs;
    test::TempDir dir{"subscriberfile"};
    AppContext context;
    SubscriberFileHooks hooks;
    int questions = 0;
    int reads = 0;
};

TEST_F(SubscriberFileTest, NewWithoutConfigurationAsksAndCreatesBoth) {
    EXPECT_EQ(run(true, ConfigurationSource::Create), SubscriberFileOutcome::Done);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceNew);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceNew);
    EXPECT_EQ(context.subscribers.fileName, "*.Tln");
    // The mask covers bits 7 and 6 of this byte, the two pending bits. Neither may stay set once
    // the command is done, or it would still count as waiting.
    EXPECT_EQ(context.startFlags.byte(2) & 0xC0, 0);
}

TEST_F(SubscriberFileTest, ReadingFromTheExchangeKeepsTheCommandPending) {
    EXPECT_EQ(run(true, ConfigurationSource::ReadExchange), SubscriberFileOutcome::Waiting);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(context.startFlags.test(SF_NEW_SUBSCRIBERS_PENDING));
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceNone);

    // The name is needed to get as far as the question, because a reload without one ends as Done
    // without asking. The file itself is not created, since the command is cancelled before it
    // matters.
    context.subscribers.fileName = dir.file("x.tln");
    EXPECT_EQ(run(false, ConfigurationSource::Cancel), SubscriberFileOutcome::Cancelled);
    EXPECT_EQ(context.startFlags.byte(2) & 0xC0, 0) << "Abbruch clears both pending bits";
}

TEST_F(SubscriberFileTest, ReloadWithoutANameOrWithAConfigurationAsksNothing) {
    context.subscribers.fileName.clear();
    // Cancel would turn the outcome into Cancelled if the question came up, so Done shows that it
    // was skipped.
    EXPECT_EQ(run(false, ConfigurationSource::Cancel), SubscriberFileOutcome::Done);
    EXPECT_EQ(questions, 0);

    NewConfiguration(context.configuration);
    // The file is filled with the value 7, so one look at the content tells loaded data from a
    // newly made image.
    const std::string file = dir.write("s.tln", std::string(kTlnImageSize, '\x07'));
    context.subscribers.fileName = file;
    EXPECT_EQ(run(false, ConfigurationSource::Cancel), SubscriberFileOutcome::Done);
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceFile);
    EXPECT_EQ(context.subscribers.content[100], 7);
}

TEST_F(SubscriberFileTest, FailedConfigurationReloadTakesTheSubscribersSource) {
    NewConfiguration(context.configuration);
    NewSubscriberData(context.subscribers, context.configuration, true);
    context.configuration.reference = context.configuration.content;
    // The test creates no file of this name, so the reload must fail. The subscriber data rests on
    // the configuration and has to lose its source along with it.
    context.configuration.fileName = dir.file("missing.cfg");
    dialogs.answer({MBID_CANCEL});
    EXPECT_NE(ReloadDataSet(context, DataSetKind::Configuration, nullptr), DS_OK);
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceNone);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceNone);
}

namespace {

/// A configuration as NewConfiguration makes it: no operating mode chosen yet.
struct NewCfg {
    AppContext context;
    NewCfg() { NewConfiguration(context.configuration); }
    // Returns a view of the content above, not a copy. Tests may therefore write bytes directly
    // and read them through it, or the other way round, as long as this object lives.
    CfgImage cfg() { return CfgImage(std::span<std::uint8_t>(context.configuration.content)); }
};

} // namespace

// The stored mode is not the button index: button 0 stores 1, button 1 stores 4, and button 2
// stores 2 or 3 depending on near or far. The mode choice byte, in contrast, takes the index
// itself.
TEST(ExchangePageRulesTest, ModeButtonsStoreOnlyWhatIsChecked) {
    struct Case {
        const char* name;
        ModeButtons clicked;
        std::uint8_t mode;       // byte 1307 afterwards
        std::uint8_t modeChoice; // byte 2134 afterwards
        int subExchangeShown;
    } cases[] = {
        {"single", {0, -1, 2, 0}, 1, 0, -1},
        {"networked", {1, -1, 2, 0}, 4, 1, -1},
        {"sub near", {2, 0, 2, 0}, 2, 2, 0},
        {"sub far", {2, 1, 2, 0}, 3, 2, 1},
        {"sub without near or far becomes near", {2, -1, 2, 0}, 2, 2, 0},
        // A click on a model of a new image, where no mode is chosen yet.
        {"no mode checked", {-1, -1, 1, 0}, 0, 0xAB, -1},
    };
    for (const Case& c : cases) {
        NewCfg image;
        CfgImage cfg = image.cfg();
        // A value no button stores, so the last row can tell an untouched byte from one written
        // with the same value.
        cfg.setModeChoice(0xAB);
        // The result is what the page should show afterwards. It differs from the click where a
        // sub exchange had neither near nor far checked: -1 comes back as 0.
        const ModeButtons shown = StoreModeButtons(cfg, c.clicked);
        EXPECT_EQ(image.context.configuration.content[1307], c.mode) << c.name;
        EXPECT_EQ(cfg.modeChoice(), c.modeChoice) << c.name;
        EXPECT_EQ(shown.subExchange, c.subExchangeShown) << c.name;
        EXPECT_EQ(image.context.configuration.content[36], c.clicked.typeA) << c.name;
    }

    // Groups with nothing checked never write 0xFF into the models.
    NewCfg image;
    CfgImage cfg = image.cfg();
    // A full copy, so the comparison below would catch a stray write anywhere in the image, not
    // just in the mode and model bytes.
    const auto before = image.context.configuration.content;
    StoreModeButtons(cfg, ModeButtons{});
    EXPECT_EQ(image.context.configuration.content, before);
}

// The reverse of the storing rule: 1 gives button 0, 4 gives button 1, and 2 and 3 both give
// button 2 with near or far. Values outside 1 to 4 check nothing. The models 2 and 0 are those a
// new configuration starts with.
TEST(ExchangePageRulesTest, ModeButtonsFromTheImage) {
    struct Case {
        std::uint8_t mode;
        int button;
        int subExchange;
    } cases[] = {{0, -1, -1}, {1, 0, -1}, {2, 2, 0}, {3, 2, 1}, {4, 1, -1}, {5, -1, -1}};
    for (const Case& c : cases) {
        NewCfg image;
        image.context.configuration.content[1307] = c.mode;
        const ModeButtons buttons = ModeButtonsFromImage(image.cfg());
        EXPECT_EQ(buttons.mode, c.button) << int(c.mode);
        EXPECT_EQ(buttons.subExchange, c.subExchange) << int(c.mode);
        EXPECT_EQ(buttons.typeA, 2);
        EXPECT_EQ(buttons.typeB, 0);
    }
    NewCfg image;
    image.context.configuration.content[622] = 0xFF;
    EXPECT_EQ(ModeButtonsFromImage(image.cfg()).typeB, -1) << "an unknown model checks nothing";
}

// Networked mode and model 0 of exchange A exclude each other from both sides: model 0 disables
// the networked button, and networked mode disables typeA180. Exchange B is enabled in networked
// mode, near and far in sub exchange mode. With no mode chosen, -1 gives the same result as
// single.
TEST(ExchangePageRulesTest, OperatingModeEnabling) {
    struct Case {
        int mode;
        int typeA;
        bool typeA180, exchangeB, subExchange, networked;
    } cases[] = {
        {kModeSingle, 0, true, false, false, false},
        {kModeSingle, 1, true, false, false, true},
        {kModeNetworked, 2, false, true, false, true},
        {kModeSubExchange, 0, true, false, true, false},
        {-1, 2, true, false, false, true},
    };
    for (const Case& c : cases) {
        const ModeEnabling e = OperatingModeEnabling(c.mode, c.typeA);
        EXPECT_EQ(e.typeA180, c.typeA180) << c.mode << "/" << c.typeA;
        EXPECT_EQ(e.exchangeB, c.exchangeB) << c.mode << "/" << c.typeA;
        EXPECT_EQ(e.subExchange, c.subExchange) << c.mode << "/" << c.typeA;
        EXPECT_EQ(e.networked, c.networked) << c.mode << "/" << c.typeA;
    }
}

// Bits 7 and 6 hold the use (01 internal, 10 external, 11 networked), bit 4 the line type, and
// bits 3 to 1 become 001 for a configured port. 0x21 with external and line type 1 therefore gives
// 0x80 + 0x20 + 0x10 + 0x02 + 0x01 = 0xB3. Bits 5 and 0 must come through unchanged.
TEST(ExchangePageRulesTest, PortFlagsKeepBitsZeroAndFive) {
    struct Case {
        std::uint8_t before;
        PortButtons clicked;
        std::uint8_t after;
    } cases[] = {
        {0x21, {kPortUseInternal, 0}, 0x63},
        {0x21, {kPortUseExternal, 1}, 0xB3},
        {0x00, {kPortUseNetworked, 0}, 0xC2},
        // Not configured: bits 3..1 cleared, the use stays.
        {0xBF, {kPortUseNotConfigured, 1}, 0xB1},
        {0x8E, {kPortUseExternal, 0}, 0x82},
        // A group with nothing checked leaves its bits.
        {0x7F, {-1, -1}, 0x7F},
        {0x7F, {-1, 0}, 0x6F},
        {0x01, {kPortUseInternal, -1}, 0x43},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StorePortButtons(c.before, c.clicked), c.after) << int(c.before);
}

// Bits 3 to 1 are judged before the use: 0xF1 has them clear and reads as not configured, although
// bits 7 and 6 say networked. Any other value there counts as configured, such as 3 in 0xC6. 0x02
// is configured without a use, so no button is checked.
TEST(ExchangePageRulesTest, PortButtonsFromFlags) {
    struct Case {
        std::uint8_t flags;
        int use;
        int lineType;
    } cases[] = {
        {0x42, kPortUseInternal, 0},
        {0x92, kPortUseExternal, 1},
        {0xC6, kPortUseNetworked, 0},
        {0xF1, kPortUseNotConfigured, 1},
        {0x02, -1, 0},
    };
    for (const Case& c : cases) {
        const PortButtons buttons = PortButtonsFromFlags(c.flags);
        EXPECT_EQ(buttons.use, c.use) << int(c.flags);
        EXPECT_EQ(buttons.lineType, c.lineType) << int(c.flags);
    }
}

// The port pages of an exchange follow one another, so PAGE_PORT_A1 + 1 is port 2 of A. Mode and
// model work together: with mode 4 that page has a single button enabled for model 1 but all four
// for model 2.
TEST(ExchangePageRulesTest, PortUseEnablingByPageAndMode) {
    using Use = std::array<bool, kPortUseButtons>;
    struct Case {
        std::size_t page;
        std::uint8_t mode;
        std::uint8_t typeA;
        std::uint8_t typeB;
        Use enabled;
    } cases[] = {
        {PAGE_PORT_A1, 1, 2, 0, {false, true, false, false}},
        {PAGE_PORT_A1 + 1, 1, 1, 0, {true, true, false, true}},
        {PAGE_PORT_A1 + 1, 4, 1, 0, {false, false, true, false}},
        {PAGE_PORT_A1 + 1, 4, 2, 0, {true, true, true, true}},
        {PAGE_PORT_A1 + 2, 1, 2, 0, {true, true, false, true}},
        {PAGE_PORT_A1 + 2, 4, 2, 0, {true, true, true, true}},
        {PAGE_PORT_B1, 4, 2, 0, {false, false, true, false}},
        {PAGE_PORT_B1, 4, 2, 1, {false, true, true, false}},
        {PAGE_PORT_B1, 1, 2, 0, {false, true, true, false}},
        {PAGE_PORT_B1 + 1, 4, 2, 2, {true, true, true, true}},
        {PAGE_PORT_B1 + 2, 4, 2, 2, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        NewCfg image;
        // The three bytes are the operating mode and the models of A and B, written directly so
        // that a row can hold any combination.
        image.context.configuration.content[1307] = c.mode;
        image.context.configuration.content[36] = c.typeA;
        image.context.configuration.content[622] = c.typeB;
        EXPECT_EQ(PortUseEnabling(c.page, image.cfg()), c.enabled)
            << "page " << c.page << " mode " << int(c.mode) << " A " << int(c.typeA);
    }
}

// For an external port the line type decides between two fields that exclude each other: 1 shows
// the MSNs, 0 the own number. The use comes first, so an internal port shows no MSNs even with
// line type 1.
TEST(ExchangePageRulesTest, PortFieldsByUseAndLineType) {
    EXPECT_FALSE(PortFieldsEnablingFor(kPortUseInternal, 1).lineType);
    EXPECT_FALSE(PortFieldsEnablingFor(kPortUseInternal, 1).msnShown);
    EXPECT_FALSE(PortFieldsEnablingFor(-1, 0).ownNumberShown);
    const PortFieldsEnabling multipoint = PortFieldsEnablingFor(kPortUseExternal, 1);
    EXPECT_TRUE(multipoint.lineType);
    EXPECT_TRUE(multipoint.msnShown);
    EXPECT_FALSE(multipoint.ownNumberShown);
    const PortFieldsEnabling pointToPoint = PortFieldsEnablingFor(kPortUseExternal, 0);
    EXPECT_FALSE(pointToPoint.msnShown);
    EXPECT_TRUE(pointToPoint.ownNumberShown);
}

TEST(ExchangePageRulesTest, DuplicateMsnLeavesOutTheFieldsOwnSlot) {
    NewCfg image;
    const PortRecord port = image.cfg().port(Exchange::A, 1);
    // Empties the slots so that the two numbers set below are the only ones to match.
    for (std::size_t slot = 0; slot < kMsnCount; ++slot)
        port.setMsn(slot, "");
    port.setMsn(0, "4711");
    port.setMsn(3, "12345678");
    struct Case {
        // The slot being edited, left out of the search. Without a value every slot is compared.
        std::optional<std::size_t> own;
        const char* text;
        bool duplicate;
    } cases[] = {
        {0, "4711", false},    {5, "4711", true},      {std::nullopt, "4711", true},
        {5, "471", false},     {5, "", false},         {4, "123456789", false},
        {4, "12345678", true}, {3, "12345678", false}, {std::nullopt, "", false},
    };
    // Numbers must match in full: "471" is no duplicate of "4711", nor is "123456789" one of
    // "12345678". Empty text matches nothing although most slots are empty. 99 merely marks a
    // missing slot in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(DuplicateMsn(port, c.own, c.text), c.duplicate)
            << c.text << " in " << c.own.value_or(99);
}

TEST(ExchangePageRulesTest, ExchangeLineChecksUseTheirBitsOnly) {
    NewCfg image;
    CfgImage cfg = image.cfg();
    auto& bytes = image.context.configuration.content;
    // Two boxes share this byte with opposite meanings: bit 0 set means call transfer is on, bit 2
    // set means private calls are off. 0xFE therefore reads as both off. Checking private calls
    // clears bit 2 (0xFA), and checking call transfer then sets bit 0 (0xFB).
    bytes[2022 + 79] = 0xFE; // call transfer off, private calls off, other bits set
    bytes[1557] = 0;
    ExchangeLineChecks checks = ExchangeLineChecksFromImage(cfg);
    EXPECT_FALSE(checks.autoLineSeizure);
    EXPECT_FALSE(checks.callTransfer);
    EXPECT_FALSE(checks.privateCalls);

    StoreExchangeLineCheck(cfg, ExchangeLineBox::PrivateCalls, true);
    EXPECT_EQ(bytes[2022 + 79], 0xFA) << "checked leaves bit 2 clear";
    StoreExchangeLineCheck(cfg, ExchangeLineBox::CallTransfer, true);
    EXPECT_EQ(bytes[2022 + 79], 0xFB);
    // Kept to show that storing the line seizure touches a single byte and does not spill into the
    // next one.
    const std::uint8_t nextByte = bytes[1558];
    StoreExchangeLineCheck(cfg, ExchangeLineBox::AutoLineSeizure, true);
    EXPECT_EQ(bytes[1557], 1);
    EXPECT_EQ(bytes[1558], nextByte);
    checks = ExchangeLineChecksFromImage(cfg);
    EXPECT_TRUE(checks.autoLineSeizure && checks.callTransfer && checks.privateCalls);
}

TEST(ExchangePageRulesTest, PortSnapshotFollowsTheModeAndTheModels) {
    NewCfg image;
    const auto before = PortShownBytes(image.cfg(), PAGE_PORT_A1 + 1);
    image.context.configuration.content[1307] = 4;
    EXPECT_NE(PortShownBytes(image.cfg(), PAGE_PORT_A1 + 1), before);
    // Puts back the mode of a new configuration, so the difference below can come from the MSN
    // alone.
    image.context.configuration.content[1307] = 0;
    image.context.configuration.content[232 + 30] ^= 1; // an MSN of A port 2
    EXPECT_NE(PortShownBytes(image.cfg(), PAGE_PORT_A1 + 1), before);
    // Another port's page yields the same number of bytes, so a snapshot differs by its content
    // and not by its length.
    EXPECT_EQ(PortShownBytes(image.cfg(), PAGE_PORT_A1).size(), before.size());
}
