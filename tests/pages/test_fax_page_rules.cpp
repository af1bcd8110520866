/*
 * Drives the fax page rules without a dialog: settings bytes and field texts go in, and changed
 * settings plus a view of enabled and visible controls come out. InitFaxPage fills the fields from
 * saved settings or takes the dialog's texts, FaxHexChanged filters and parses hex input, and
 * RefreshFaxPage brings the option bits in line with the valid bits. These share one FaxSettings,
 * in which each hex field has a value and a separate valid bit. The order of steps during
 * initialisation matters, because a refresh can clear bits that later steps would have justified.
 */
#include "pages/FaxPageRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvel {
namespace {

using S = FaxSettings;

// The lookup returns a pointer into kFaxHexFields, so the distance from its start is the index,
// and FaxPageFields::hex uses the same order. The id must be in the table, as a failed lookup is
// not caught here.
std::size_t indexOf(int id) {
    return static_cast<std::size_t>(FindFaxHexField(id) - kFaxHexFields.data());
}

// The valid bits are spread over more than one settings byte, so the byte has to come from the
// table along with the bit.
bool valid(const FaxSettings& settings, int id) {
    const FaxHexField& field = *FindFaxHexField(id);
    return settings.has(field.validByte, field.validBit);
}

TEST(FaxPageInit, WithoutSavedSettingsTakesTheDialogTexts) {
    FaxSettings settings; // the profile had no "Fax": all zero
    FaxPageFields fields = FaxDialogFields();
    const FaxPageView view = InitFaxPage(settings, false, fields);

    // The umlauts are single bytes of the OS/2 code page, 0x81 for ü and 0x84 for ä, not UTF-8.
    EXPECT_EQ(settings.text(S::kWindowTitle), "FaxWorks f\x81r OS/2");
    EXPECT_EQ(settings.text(S::kWaitingText), "Fax Warten auf Empfang.");
    EXPECT_EQ(settings.text(S::kIdleText), "Fax unt\x84tig");
    EXPECT_EQ(settings.value(S::kOffWaitSeconds), 10u);
    EXPECT_EQ(settings.value(S::kOnWaitSeconds), 10u);
    EXPECT_EQ(fields.offWait, 10u);
    EXPECT_EQ(fields.onWait, 10u);

    struct Expect {
        int id;
        bool valid;
        std::uint32_t value;
    };
    // The dialog's texts are parsed as hex, so a text of "20" gives 0x20. The two answer
    // parameters of each row stay invalid with value 0, and invalid is a state of its own,
    // different from a valid zero.
    const Expect expected[] = {
        {ID_FAX_OFF_MSG, true, 0x20},      {ID_FAX_OFF_MP1, true, 0x74},
        {ID_FAX_OFF_MP2, true, 0x10002},   {ID_FAX_OFF_ANSWER_MSG, true, 0x1007},
        {ID_FAX_OFF_ANSWER_MP1, false, 0}, {ID_FAX_OFF_ANSWER_MP2, false, 0},
        {ID_FAX_ON_MSG, true, 0x20},       {ID_FAX_ON_MP1, true, 0x77},
        {ID_FAX_ON_MP2, true, 0x10002},    {ID_FAX_ON_ANSWER_MSG, true, 0x1007},
        {ID_FAX_ON_ANSWER_MP1, false, 0},  {ID_FAX_ON_ANSWER_MP2, false, 0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(valid(settings, e.id), e.valid);
        EXPECT_EQ(settings.value(FindFaxHexField(e.id)->offset), e.value);
        // Parsing must leave the text in the control as the dialog supplied it.
        EXPECT_EQ(fields.hex[indexOf(e.id)], FindFaxHexField(e.id)->initialText);
    }

    EXPECT_FALSE(fields.offActive);
    EXPECT_FALSE(fields.onActive);
    EXPECT_FALSE(settings.has(S::kOptionBits, S::kReceptionOffActive));
    // Both answer boxes start checked.
    EXPECT_TRUE(fields.offWaitForAnswer);
    EXPECT_TRUE(fields.onWaitForAnswer);
    EXPECT_TRUE(settings.has(S::kOptionBits, S::kWaitForOffAnswer | S::kWaitForOnAnswer));
    EXPECT_FALSE(settings.has(S::kTransientBits, S::kPageRefreshing));

    EXPECT_TRUE(view.waitingEnabled);
    EXPECT_TRUE(view.off.activeEnabled);
    // The answer box is checked but disabled, because reception is not active. The view comes from
    // a refresh, and the box is checked after it; a later refresh would clear the bit, as the last
    // case of the matrix test shows.
    EXPECT_FALSE(view.off.answerBoxEnabled);
    EXPECT_FALSE(view.off.showWait);
    EXPECT_STREQ(view.off.label, "Antwort");
}

TEST(FaxPageInit, WithSavedSettingsShowsTheValidFieldsAndParsesTheRest) {
    FaxSettings settings;
    settings.setText(S::kWindowTitle, "Fax 9");
    settings.setText(S::kWaitingText, "wartet");
    settings.setText(S::kIdleText, "ruht");
    settings.setValue(S::kOffMsg, 0x1A);
    settings.setValue(S::kOffAnswerMsg, 0x2B);
    settings.setValue(S::kOffAnswerMp1, 0x55); // not valid: shown empty, kept
    settings.setValue(S::kOnMsg, 0x99);        // not valid: the dialog's "20" is taken
    settings.setValue(S::kOffWaitSeconds, 200);
    settings.setValue(S::kOnWaitSeconds, 5);
    // Just these two fields count as valid. Values set above without their bit show how
    // InitFaxPage treats leftovers.
    settings.bytes[S::kValidBits] = S::kOffMsgValid | S::kOffAnswerMsgValid;
    // On is active, but its message is not valid yet when the first refresh runs.
    settings.bytes[S::kOptionBits] = S::kReceptionOffActive | S::kReceptionOnActive;
    FaxPageFields fields = FaxDialogFields();
    const FaxPageView view = InitFaxPage(settings, true, fields);

    EXPECT_EQ(fields.title, "Fax 9");
    EXPECT_EQ(fields.waiting, "wartet");
    EXPECT_EQ(fields.idle, "ruht");
    // Values are written back as upper-case hex without prefix or leading zeros.
    EXPECT_EQ(fields.hex[indexOf(ID_FAX_OFF_MSG)], "1A");
    EXPECT_EQ(fields.hex[indexOf(ID_FAX_OFF_ANSWER_MSG)], "2B");
    EXPECT_EQ(fields.hex[indexOf(ID_FAX_OFF_ANSWER_MP1)], "");
    EXPECT_EQ(fields.hex[indexOf(ID_FAX_ON_MSG)], "20");
    EXPECT_EQ(settings.value(S::kOffMsg), 0x1Au);
    EXPECT_EQ(settings.value(S::kOffAnswerMp1), 0x55u);
    EXPECT_FALSE(valid(settings, ID_FAX_OFF_ANSWER_MP1));
    EXPECT_EQ(settings.value(S::kOnMsg), 0x20u);
    EXPECT_TRUE(valid(settings, ID_FAX_ON_MSG));
    EXPECT_EQ(settings.value(S::kOffWaitSeconds), 200u);
    EXPECT_EQ(fields.offWait, 200u);
    EXPECT_EQ(fields.onWait, 5u);

    EXPECT_TRUE(fields.offActive);
    // The first refresh clears the bit for lack of a valid message. The message becomes valid
    // afterwards, as checked above, but nothing sets the bit again.
    EXPECT_FALSE(fields.onActive);
    EXPECT_FALSE(settings.has(S::kOptionBits, S::kReceptionOnActive));
    EXPECT_TRUE(fields.offWaitForAnswer);
    // The saved option byte held neither answer bit; initialisation sets both regardless of what
    // was saved.
    EXPECT_TRUE(settings.has(S::kOptionBits, S::kWaitForOffAnswer | S::kWaitForOnAnswer));
    // The last refresh ran before the answer boxes were checked: the wait time shows.
    EXPECT_TRUE(view.off.showWait);
    EXPECT_STREQ(view.off.label, "Wartezeit");
}

TEST(FaxHexField, FiltersAndParses) {
    struct Case {
        std::string text;
        std::optional<std::string> controlText;
        bool valid;
        std::uint32_t value;
    };
    // A nonzero start value tells "left alone" apart from "reset to 0" when the input is rejected.
    const std::uint32_t kept = 0xABCD;
    // The limit is 32 bits: eight F still fit, while 100000000 is one more than the maximum. Of
    // "0000000020" the first nine characters, 000000002, are read, which gives 2.
    const Case cases[] = {
        {"20", std::nullopt, true, 0x20},
        {"", std::nullopt, false, kept},
        {"1g2", "12", false, kept}, // set back; the control's change parses the rest
        {"ff", std::nullopt, true, 0xFF},
        {"FFFFFFFF", std::nullopt, true, 0xFFFFFFFF},
        {"100000000", std::nullopt, false, kept}, // nine digits do not fit
        {"0000000020", std::nullopt, true, 0x2},  // read with nine characters only
    };
    const FaxHexField& field = *FindFaxHexField(ID_FAX_OFF_MP1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FaxSettings settings;
        settings.setValue(field.offset, kept);
        // With every bit set beforehand, a parse that clears a neighbouring field's bit shows up
        // below.
        settings.bytes[field.validByte] = 0xFF;
        const FaxHexStep step = FaxHexChanged(settings, field, c.text);
        EXPECT_EQ(step.controlText, c.controlText);
        EXPECT_EQ(settings.value(field.offset), c.value);
        // When the text is set back, the step has not parsed anything yet, so its valid flag is
        // not checked.
        if (!c.controlText) {
            EXPECT_EQ(step.valid, c.valid);
            EXPECT_EQ(valid(settings, field.id), c.valid);
        }
        // Only the field's own bit changes.
        EXPECT_EQ(settings.bytes[field.validByte] | field.validBit, 0xFF);
    }
}

TEST(FaxHexField, FilterStepsEndInTheDigits) {
    const FaxHexField& field = *FindFaxHexField(ID_FAX_ON_ANSWER_MSG);
    FaxSettings settings;
    // Each call removes one bad character and asks for the shorter text to be set, which in the
    // dialog triggers the next change. The loop plays that part: 1g2x becomes 12x, then 12, and
    // the third call finds nothing to remove and stores 0x12.
    std::string text = "1g2x";
    std::vector<std::string> shown;
    // The bound ends the test even if the filter kept returning texts; the list compared below
    // would then be too long.
    for (int guard = 0; guard < 10; ++guard) {
        const FaxHexStep step = FaxHexChanged(settings, field, text);
        if (!step.controlText) {
            EXPECT_TRUE(step.valid);
            break;
        }
        text = *step.controlText;
        shown.push_back(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"12x", "12"}));
    EXPECT_EQ(settings.value(S::kOnAnswerMsg), 0x12u);
    // This valid bit lies in the option byte, next to the active and answer bits, unlike those of
    // the two reception messages.
    EXPECT_TRUE(settings.has(S::kOptionBits, S::kOnAnswerMsgValid));
}

// Runs each case for the Off row and the On row, since both must follow the same rules with
// different bits.
TEST(FaxPageRefresh, Matrix) {
    struct Case {
        bool titled, msgValid, active, answerValid, answerBox;
        // expected
        bool activeEnabled, answerBoxEnabled, activeAfter, answerBoxAfter, showWait;
    };
    // The rules behind the rows: without a title the controls are disabled but the bits stay.
    // Without a valid message the active bit is cleared. Without an active reception or a valid
    // answer message the answer bit is cleared. The wait time shows when reception is active, the
    // answer message is valid and the answer box is unchecked, so the fifth case, whose box is
    // cleared by the refresh itself, still shows the answer.
    const Case cases[] = {
        {true, true, true, true, true, true, true, true, true, false},
        {true, true, true, true, false, true, true, true, false, true},
        {false, true, true, true, false, false, false, true, false, true},
        {true, false, true, true, false, false, true, false, false, false},
        {true, true, true, false, true, true, false, true, false, false},
        {true, true, false, true, false, true, false, false, false, false},
    };
    // Says where each row keeps its bits, so the loop below can set them up without knowing which
    // row it tests.
    struct Row {
        bool on;
        std::size_t msgByte;
        std::uint8_t msgBit;
        std::size_t answerByte;
        std::uint8_t answerValidBit;
        std::uint8_t activeBit, answerBit;
    };
    const Row rows[] = {
        {false, S::kValidBits, S::kOffMsgValid, S::kValidBits, S::kOffAnswerMsgValid,
         S::kReceptionOffActive, S::kWaitForOffAnswer},
        {true, S::kValidBits, S::kOnMsgValid, S::kOptionBits, S::kOnAnswerMsgValid,
         S::kReceptionOnActive, S::kWaitForOnAnswer},
    };
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << (row.on ? "on " : "off ") << i);
            FaxSettings settings;
            settings.setText(S::kWindowTitle, c.titled ? "Fax" : "");
            if (c.msgValid)
                settings.bytes[row.msgByte] |= row.msgBit;
            if (c.answerValid)
                settings.bytes[row.answerByte] |= row.answerValidBit;
            if (c.active)
                settings.bytes[S::kOptionBits] |= row.activeBit;
            if (c.answerBox)
                settings.bytes[S::kOptionBits] |= row.answerBit;
            const std::optional<FaxPageView> view = RefreshFaxPage(settings);
            // An empty result means the refresh was skipped, and the lines below dereference the
            // view, so the test has to stop here.
            ASSERT_TRUE(view);
            const FaxRowView& shown = row.on ? view->on : view->off;
            const FaxRowView& other = row.on ? view->off : view->on;
            EXPECT_EQ(view->waitingEnabled, c.titled);
            EXPECT_EQ(shown.activeEnabled, c.activeEnabled);
            EXPECT_EQ(shown.answerBoxEnabled, c.answerBoxEnabled);
            EXPECT_EQ(settings.has(S::kOptionBits, row.activeBit), c.activeAfter);
            EXPECT_EQ(settings.has(S::kOptionBits, row.answerBit), c.answerBoxAfter);
            EXPECT_EQ(shown.showWait, c.showWait);
            EXPECT_STREQ(shown.label, c.showWait ? "Wartezeit" : "Antwort");
            // The other row has no valid message, so it stays disabled even when a title is set.
            EXPECT_FALSE(other.activeEnabled);
            EXPECT_FALSE(other.showWait);
        }
    }
}

TEST(FaxPageRefresh, SkippedWhileTheGuardIsSet) {
    FaxSettings settings;
    // With no title and no valid message, a refresh that ran would clear the active bit. Both bits
    // surviving proves that it returned before touching anything.
    settings.bytes[S::kOptionBits] = S::kReceptionOffActive | S::kWaitForOnAnswer;
    settings.bytes[S::kTransientBits] = S::kPageRefreshing;
    EXPECT_FALSE(RefreshFaxPage(settings));
    EXPECT_EQ(settings.bytes[S::kOptionBits], S::kReceptionOffActive | S::kWaitForOnAnswer);
}

TEST(FaxPageSpin, StoresOnlyAfterInitialisation) {
    FaxSettings settings;
    // The last argument says that the page is still initialising. Changes reported then must not
    // overwrite saved values.
    FaxWaitChanged(settings, ID_FAX_OFF_WAIT, 120, true);
    // This control has no wait time in the settings, so its change is ignored even after
    // initialisation.
    FaxWaitChanged(settings, ID_FAX_INTERVAL, 99, false);
    EXPECT_EQ(settings.value(S::kOffWaitSeconds), 0u);
    EXPECT_EQ(settings.bytes, FaxSettings{}.bytes);
    FaxWaitChanged(settings, ID_FAX_OFF_WAIT, 7, false);
    FaxWaitChanged(settings, ID_FAX_ON_WAIT, 9, false);
    EXPECT_EQ(settings.value(S::kOffWaitSeconds), 7u);
    EXPECT_EQ(settings.value(S::kOnWaitSeconds), 9u);
}

TEST(FaxTitleCapture, PointerChoice) {
    struct Case {
        std::uint32_t process;
        std::string className;
        FaxPointer pointer;
    };
    // The process is compared first: over a window of our own (42) the arrow stays whatever the
    // class. In other processes the class must be exactly "#9", so "#90" is refused although it
    // starts the same.
    const Case cases[] = {
        {42, "#9", FaxPointer::Arrow}, // our own title bar
        {42, "Frame", FaxPointer::Arrow}, {7, "#9", FaxPointer::Question},
        {7, "#90", FaxPointer::Illegal},  {7, "#1", FaxPointer::Illegal},
        {7, "", FaxPointer::Illegal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(ChooseFaxPointer(c.process, 42, c.className), c.pointer);
    }
}

} // namespace
} // namespace orvel
