#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/TransferJobs.h"
#include "pages/DataPages.h"
#include "pages/PageRules.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvel;

namespace {

/// Runs the digit filter as the entry field does: each shortened text comes back as a change.
std::string typed(std::string text, std::size_t size, bool hex) {
    for (;;) {
        DigitFilterStep step = FilterDigitText(text, size, hex);
        if (!step.controlText)
            return step.stored;
        text = *step.controlText;
    }
}

} // namespace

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
    EXPECT_EQ(typed(std::string(30, '9'), 0, false), std::string(kDigitScratchSize - 1, '9'))
        << "without a field the scratch buffer's size counts";
    // One character per step, and the image never holds a stray one meanwhile.
    const DigitFilterStep first = FilterDigitText("0a1b", 7, false);
    EXPECT_EQ(first.controlText, "01b");
    EXPECT_EQ(first.stored, "01b");
}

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
    snapshot.forget();
    EXPECT_TRUE(snapshot.differs(shown));
}

TEST(PageRulesTest, BusyRuleFollowsTheTransferredImage) {
    AppContext context;
    EXPECT_FALSE(PageImageBusy(context, PageImage::Configuration, true));
    context.configuration.flags |= DataSet::kWriteRunning;
    EXPECT_TRUE(PageImageBusy(context, PageImage::Configuration, false));
    EXPECT_FALSE(PageImageBusy(context, PageImage::SpeedDial, false));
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
    buttons = ExchangeButtonStates(context);
    EXPECT_EQ(buttons.read, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(buttons.write, (std::array<bool, 3>{true, false, false}));

    context.startFlags.setField(SF_SERVICE_CALL_WINDOWS, 1);
    buttons = ExchangeButtonStates(context);
    EXPECT_EQ(buttons.read, (std::array<bool, 3>{false, false, false}));
    EXPECT_EQ(buttons.write, (std::array<bool, 3>{false, false, false}));

    const FileRowButtons file = FileRowButtonStates(context.configuration);
    EXPECT_TRUE(file.save && file.reload && file.create);
    const FileRowButtons sending = FileRowButtonStates(context.speedDial);
    EXPECT_FALSE(sending.save || sending.reload || sending.create);
    context.subscribers.flags = 0;
    const FileRowButtons empty = FileRowButtonStates(context.subscribers);
    EXPECT_FALSE(empty.save);
    EXPECT_TRUE(empty.reload && empty.create);
}

class SubscriberFileTest : public ::testing::Test {
protected:
    SubscriberFileOutcome run(bool create, ConfigurationSource choice) {
        hooks.askSource = [this, choice] {
            ++questions;
            return choice;
        };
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
    EXPECT_EQ(context.startFlags.byte(2) & 0xC0, 0);
}

TEST_F(SubscriberFileTest, ReadingFromTheExchangeKeepsTheCommandPending) {
    EXPECT_EQ(run(true, ConfigurationSource::ReadExchange), SubscriberFileOutcome::Waiting);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(context.startFlags.test(SF_NEW_SUBSCRIBERS_PENDING));
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceNone);

    context.subscribers.fileName = dir.file("x.tln");
    EXPECT_EQ(run(false, ConfigurationSource::Cancel), SubscriberFileOutcome::Cancelled);
    EXPECT_EQ(context.startFlags.byte(2) & 0xC0, 0) << "Abbruch clears both pending bits";
}

TEST_F(SubscriberFileTest, ReloadWithoutANameOrWithAConfigurationAsksNothing) {
    context.subscribers.fileName.clear();
    EXPECT_EQ(run(false, ConfigurationSource::Cancel), SubscriberFileOutcome::Done);
    EXPECT_EQ(questions, 0);

    NewConfiguration(context.configuration);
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
    context.configuration.fileName = dir.file("missing.cfg");
    dialogs.answer({MBID_CANCEL});
    EXPECT_NE(ReloadDataSet(context, DataSetKind::Configuration, nullptr), DS_OK);
    EXPECT_EQ(context.configuration.source(), DataSet::kSourceNone);
    EXPECT_EQ(context.subscribers.source(), DataSet::kSourceNone);
}
