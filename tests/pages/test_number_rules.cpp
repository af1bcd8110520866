/*
 * Pins down the rules behind a page of internal numbers as plain function calls, without any
 * window. Most tests walk a table of cases, and the order of the rows shows which rule wins when
 * several apply. A number is tied to a slot, a slot to a dialog field id, and the text checks take
 * the texts of exchange A plus an optional pointer to those of exchange B. The last test works on
 * a configuration image instead and settles which stored bytes count as a change of what the page
 * shows.
 */
#include "data/CfgImage.h"
#include "pages/NumberRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace orvel;

namespace {

/// Exchange texts with the given numbers in slots 0, 1, ...
NumberTexts numbers(std::initializer_list<const char*> texts) {
    // Texts go in by position, so an empty text holds its place: {"41", "", "", "98"} puts 98 in
    // slot 3. The index is not checked here, so a list must not be longer than the slots there
    // are.
    NumberTexts result;
    SubscriberIndex k = 0;
    for (const char* text : texts)
        result[k++] = text;
    return result;
}

} // namespace

// The ids form two runs with a gap: 702 to 721 are slot + 702 for slots 0 to 19, and 734 to 743
// are slot + 714 for slots 20 to 29. The pairs sit at the ends of each row of ten, where a wrong
// offset would show.
TEST(NumberRulesTest, FieldIdsAndSlotsMapBothWays) {
    const struct {
        int id;
        SubscriberIndex slot;
    } pairs[] = {{702, 0}, {711, 9}, {712, 10}, {721, 19}, {734, 20}, {743, 29}};
    for (const auto& p : pairs) {
        EXPECT_EQ(NumberFieldId(p.slot), p.id);
        EXPECT_EQ(NumberFieldSlot(p.id), p.slot);
    }
    // Labels and groups between the rows are no fields.
    for (const int id : {701, 722, 733, 744, 754})
        EXPECT_FALSE(NumberFieldSlot(id)) << id;
    // 30 is the first slot past the last field, and -1 stands for no field.
    EXPECT_EQ(NumberFieldId(30), -1);
}

// The rows fix this order: a single digit, a leading zero, a duplicate within the exchange, 98 or
// 99 while LM is on, and last a duplicate in the other exchange. Swapping two steps changes the
// hint the user sees for a text that breaks both rules.
TEST(NumberRulesTest, ChecksComeInTheirOrder) {
    // Slot 0 holds the text checked; B holds 33 and 98.
    const NumberTexts b = numbers({"33", "98"});
    struct Case {
        const char* text;
        const char* otherA; // slot 1 of exchange A
        bool lm;
        bool networked;
        NumberFault fault;
    } cases[] = {
        {"5", "5", true, true, NumberFault::OneDigit},      // before the duplicate
        {"0", "", false, false, NumberFault::OneDigit},     // before the leading zero
        {"05", "05", true, true, NumberFault::LeadingZero}, // before the duplicate
        {"98", "98", true, false, NumberFault::Duplicate},  // before 98
        {"98", "", true, false, NumberFault::Uses98},
        {"99", "", true, false, NumberFault::Uses99},
        {"98", "", false, true, NumberFault::Duplicate}, // B's 98 without LM
        {"98", "", true, true, NumberFault::Uses98},     // LM before the other exchange
        {"33", "", false, true, NumberFault::Duplicate},
        {"33", "", false, false, NumberFault::None}, // B counts only when networked
        {"", "", true, true, NumberFault::None},     // empty matches nothing
        {"12", "21", true, true, NumberFault::None},
        {"123", "12", false, false, NumberFault::Duplicate}, // two characters at most
    };
    for (const Case& c : cases) {
        // Slot 0 repeats the text being checked, as on the page. The check has to skip that slot,
        // or "12" beside "21" would count as its own duplicate. "123" beside "12" is a duplicate
        // because just its first two characters are compared.
        NumberTexts a = numbers({c.text, c.otherA, ""});
        EXPECT_EQ(CheckInternalNumber(c.text, 0, a, c.lm, c.networked ? &b : nullptr), c.fault)
            << '"' << c.text << "\" beside \"" << c.otherA << '"';
    }
}

TEST(NumberRulesTest, EmptySlotsAreNoDuplicates) {
    // Three empty slots, and the slot checked holds its own number only once.
    const NumberTexts a = numbers({"", "", "", "47"});
    // The same texts serve as the other exchange too, so the empty text meets empty slots on both
    // sides and still gives no fault.
    EXPECT_EQ(CheckInternalNumber("", 0, a, false, &a), NumberFault::None);
    EXPECT_EQ(CheckInternalNumber("47", 3, a, false, nullptr), NumberFault::None);
}

// The comparison is byte for byte: the line break, the space at the end and the encoding of the
// umlauts all count.
TEST(NumberRulesTest, HintsKeepTheirExactTexts) {
    EXPECT_STREQ(NumberFaultHint(NumberFault::OneDigit),
                 "Die internen Rufnummern\nmüssen zweistellig sein ");
    EXPECT_STREQ(NumberFaultHint(NumberFault::Duplicate),
                 "Rufnummern dürfen nicht\ndoppelt vergeben werden ");
    EXPECT_STREQ(NumberFaultHint(NumberFault::Uses98),
                 "Die Rufnummer 98 wird bereits von\nLM über Rufnummer verwendet ");
    EXPECT_STREQ(NumberFaultHint(NumberFault::Uses99),
                 "Die Rufnummer 99 wird bereits von\nLM über Rufnummer verwendet ");
    EXPECT_STREQ(NumberFaultHint(NumberFault::LeadingZero),
                 "Die internen Rufnummern\ndürfen keine führende Null enthalten ");
}

// A text that is already wrong, with one digit or a leading zero, is checked after 100 ms. A
// complete or empty one waits 8000 ms.
TEST(NumberRulesTest, DelaysOfTheChecks) {
    const struct {
        const char* text;
        unsigned ms;
    } leave[] = {{"5", 100}, {"05", 100}, {"0", 100}, {"12", 8000}, {"", 8000}};
    for (const auto& c : leave)
        EXPECT_EQ(NumberLeaveDelay(c.text), c.ms) << c.text;

    const struct {
        bool busy;
        bool forced;
        bool bothOpen;
        bool check;
        unsigned retryMs;
    } timer[] = {
        {false, false, false, true, 0},  {false, false, true, false, 500},
        {false, true, true, true, 0},    {true, false, false, false, 500},
        {true, true, false, false, 500}, // a forced run waits for the transfer too
    };
    for (const auto& c : timer) {
        // A running transfer is looked at first and postpones even a forced run by 500 ms. Without
        // a transfer, a forced run goes ahead although both hints are open, while an unforced one
        // waits. A retry time of 0 goes with a check that runs now.
        const NumberTimerStep step = NumberTimerDecision(c.busy, c.forced, c.bothOpen);
        EXPECT_EQ(step.check, c.check) << c.busy << c.forced << c.bothOpen;
        EXPECT_EQ(step.retryMs, c.retryMs) << c.busy << c.forced << c.bothOpen;
    }
    EXPECT_EQ(kRepeatHintMs, 15000u);
}

// The choice has three steps: the slot that already shows a hint for this field, then the first
// free slot, then slot 1. The first step must come before the search for a free slot, or the last
// row would answer 0 and leave two hints for field 702.
TEST(NumberRulesTest, HintSlotChoice) {
    using Slots = std::array<HintSlotState, kHintSlotCount>;
    const struct {
        Slots slots;
        int field;
        std::size_t slot;
    } cases[] = {
        {Slots{}, 702, 0},
        {Slots{{{true, 702}, {false, 0}}}, 702, 0}, // its own hint is replaced
        {Slots{{{true, 703}, {false, 0}}}, 702, 1},
        {Slots{{{true, 703}, {true, 704}}}, 702, 1}, // forced: the second one goes
        {Slots{{{false, 0}, {true, 704}}}, 702, 0},
        {Slots{{{false, 0}, {true, 702}}}, 702, 1}, // never two hints for one field
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseHintSlot(c.slots, c.field), c.slot) << c.field;
}

TEST(NumberRulesTest, FeatureNumbersAreFoundInAThenInB) {
    const NumberTexts none = numbers({"11", "12"});
    const NumberTexts with99 = numbers({"11", "99", "98"});
    const NumberTexts with98 = numbers({"41", "", "", "98"});

    EXPECT_FALSE(FindFeatureNumberConflict(none, nullptr));
    EXPECT_FALSE(FindFeatureNumberConflict(none, &none));

    // A holds 99 in slot 1 and 98 in slot 2, and B holds 98 in slot 3. Of these three candidates
    // the one in A's slot 1 has to be reported.
    auto hit = FindFeatureNumberConflict(with99, &with98);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->fault, NumberFault::Uses99);
    EXPECT_EQ(hit->page, kShowPageA);
    EXPECT_EQ(hit->slot, 1u);

    hit = FindFeatureNumberConflict(none, &with98);
    // ASSERT ends the test on an empty result, so the lines below may use hit without a check of
    // their own.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->fault, NumberFault::Uses98);
    EXPECT_EQ(hit->page, kShowPageB);
    EXPECT_EQ(hit->slot, 3u);
}

// Type 0 has neither group, type 1 just port 2, and type 2 both. A group also needs its port to be
// used internally, so External and Networked switch it off in the same way.
TEST(NumberRulesTest, IsdnGroupsByModelAndPortUse) {
    constexpr auto I = PortUse::Internal;
    constexpr auto E = PortUse::External;
    const struct {
        std::uint8_t type;
        PortUse port2;
        PortUse port3;
        bool on2;
        bool on3;
    } cases[] = {
        {0, I, I, false, false}, {1, I, I, true, false}, {1, E, I, false, false},
        {2, I, I, true, true},   {2, E, I, false, true}, {2, I, PortUse::Networked, true, false},
    };
    for (const auto& c : cases) {
        const NumberGroups g = NumberGroupEnabling(c.type, c.port2, c.port3);
        EXPECT_EQ(g.port2Enabled, c.on2) << static_cast<int>(c.type);
        EXPECT_EQ(g.port3Enabled, c.on3) << static_cast<int>(c.type);
        // What is not shown is emptied.
        EXPECT_EQ(g.emptyPort2, !c.on2) << static_cast<int>(c.type);
        EXPECT_EQ(g.emptyPort3, !c.on3) << static_cast<int>(c.type);
    }
}

TEST(NumberRulesTest, ShownBytesFollowOnlyWhatThePageShows) {
    std::vector<std::uint8_t> bytes(kCfgImageSize, 0);
    // The image object is a view: its setters write into bytes even though cfg is const, so bytes
    // must outlive it.
    const CfgImage cfg(bytes);
    const auto before = NumberPageShownBytes(cfg, Exchange::B);

    // The line type (bit 4), bits 5 and 0 of the flags, other feature bits, A's numbers: no change.
    cfg.port(Exchange::B, 2).setFlags(0x31);
    cfg.signalling().setCallTransfer(true);
    cfg.numberPlan(Exchange::A).setInternalNumber(0, "11");
    EXPECT_EQ(NumberPageShownBytes(cfg, Exchange::B), before);

    // The changes pile up on one image, so an entry must differ from what the earlier ones left
    // behind. Turning feature access off has to count as a change from the zeroed image.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { cfg.port(Exchange::B, 3).setUse(PortUse::Internal); },
             [&] { cfg.port(Exchange::B, 1).setConfigured(true); },
             [&] { cfg.signalling().setFeatureAccessByNumber(false); },
             [&] { cfg.numberPlan(Exchange::B).setInternalNumber(29, "42"); },
             [&] { cfg.numberPlan(Exchange::A).setOperatingMode(OperatingMode::Networked); },
             [&] { cfg.setExchangeType(Exchange::B, ExchangeType::Vizivuv182); }}) {
        // Taken anew for each change. Measured against the first state, a later change without
        // effect would pass because of an earlier one.
        const auto was = NumberPageShownBytes(cfg, Exchange::B);
        change();
        EXPECT_NE(NumberPageShownBytes(cfg, Exchange::B), was);
    }
}
