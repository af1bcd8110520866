/*
 * Links the thirty entry fields of internal numbers to their slots, judges the texts in them and
 * decides when a check runs and where its hint appears. InternalNumberTexts copies an exchange's
 * numbers out of the image into plain strings; the single-field check and the search for 98 and 99
 * both work on such arrays. Nothing here keeps state: the caller owns the timers and the hint
 * places and passes their condition in. NumberPageShownBytes gathers the bytes whose change means
 * that the page has to be filled again.
 */
#include "pages/NumberRules.h"

#include <algorithm>

namespace orvel {

namespace {

// The three rows of fields: first id and first slot.
struct FieldRow {
    int firstId;
    SubscriberIndex firstSlot;
};
// Slots run on from row to row, but the ids do not: 702..711, 712..721, then 734..743. Slot 23
// therefore has id 734 + 3 = 737, while id 725 belongs to no slot. Both lookups read this table,
// so they stay each other's inverse.
constexpr std::array<FieldRow, 3> kFieldRows{{{702, 0}, {712, 10}, {734, 20}}};
constexpr SubscriberIndex kRowLength = 10;

// With skip empty, k != skip holds for each k and the whole array is searched. The caller must
// rule out an empty text first, because it would match the first unused slot.
bool Duplicates(std::string_view text, const NumberTexts& texts,
                std::optional<SubscriberIndex> skip) {
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        if (k != skip && texts[k] == text)
            return true;
    }
    return false;
}

// The lowest slot decides, not the lower number: 99 in slot 3 is reported before 98 in slot 5.
std::optional<std::pair<NumberFault, SubscriberIndex>> FeatureNumberIn(const NumberTexts& texts) {
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        if (texts[k] == "98")
            return std::pair{NumberFault::Uses98, k};
        if (texts[k] == "99")
            return std::pair{NumberFault::Uses99, k};
    }
    return std::nullopt;
}

} // namespace

int NumberFieldId(SubscriberIndex slot) {
    for (const FieldRow& row : kFieldRows) {
        if (slot >= row.firstSlot && slot < row.firstSlot + kRowLength)
            return row.firstId + static_cast<int>(slot - row.firstSlot);
    }
    return -1;
}

std::optional<SubscriberIndex> NumberFieldSlot(int controlId) {
    for (const FieldRow& row : kFieldRows) {
        if (controlId >= row.firstId && controlId < row.firstId + static_cast<int>(kRowLength))
            return row.firstSlot + static_cast<SubscriberIndex>(controlId - row.firstId);
    }
    return std::nullopt;
}

const char* NumberFaultHint(NumberFault fault) {
    switch (fault) {
    case NumberFault::OneDigit:
        return "Die internen Rufnummern\nmüssen zweistellig sein ";
    case NumberFault::Duplicate:
        return "Rufnummern dürfen nicht\ndoppelt vergeben werden ";
    case NumberFault::Uses98:
        return "Die Rufnummer 98 wird bereits von\nLM über Rufnummer verwendet ";
    case NumberFault::Uses99:
        return "Die Rufnummer 99 wird bereits von\nLM über Rufnummer verwendet ";
    case NumberFault::LeadingZero:
        return "Die internen Rufnummern\ndürfen keine führende Null enthalten ";
    case NumberFault::None:
        // There is no default label, so a compiler can warn when a new fault is added without a
        // hint text.
        break;
    }
    return "";
}

NumberTexts InternalNumberTexts(const ConstCfgImage& cfg, Exchange exchange) {
    NumberTexts texts;
    const auto plan = cfg.numberPlan(exchange);
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k)
        texts[k] = plan.internalNumber(k);
    return texts;
}

NumberFault CheckInternalNumber(std::string_view text, SubscriberIndex slot, const NumberTexts& own,
                                bool featureAccessByNumber, const NumberTexts* other) {
    // Only the first two characters are judged, so "215" is checked as "21". The texts in own and
    // other are compared at full length.
    text = text.substr(0, 2);
    // This comes before the test for a zero, so "0" counts as one digit and "05" as a leading
    // zero.
    if (text.size() == 1)
        return NumberFault::OneDigit;
    if (!text.empty() && text.front() == '0')
        return NumberFault::LeadingZero;
    if (text.empty())
        return NumberFault::None;
    // The slot itself is left out, since own may already hold the text being checked.
    if (Duplicates(text, own, slot))
        return NumberFault::Duplicate;
    if (featureAccessByNumber && text == "98")
        return NumberFault::Uses98;
    if (featureAccessByNumber && text == "99")
        return NumberFault::Uses99;
    // No slot is skipped here: the same index in the other exchange is a different subscriber, so
    // "21" in slot 4 of both is a duplicate.
    if (other && Duplicates(text, *other, std::nullopt))
        return NumberFault::Duplicate;
    return NumberFault::None;
}

unsigned NumberLeaveDelay(std::string_view text) {
    // The whole condition before the question mark chooses the delay: "0" and "05" wait 100 ms,
    // "21" and an empty text 8000 ms. The test for empty must stay in front of front().
    return text.size() == 1 || (!text.empty() && text.front() == '0') ? kQuickCheckMs
                                                                      : kSlowCheckMs;
}

NumberTimerStep NumberTimerDecision(bool busy, bool forced, bool bothHintsOpen) {
    // Being busy holds back even a forced check; forced overrides only the two open hints.
    if (busy || (bothHintsOpen && !forced))
        return {false, kRetryCheckMs};
    return {true, 0};
}

std::size_t ChooseHintSlot(const std::array<HintSlotState, kHintSlotCount>& slots, int controlId) {
    // A field has one hint at most: a place open for the field is taken again.
    for (std::size_t i = 0; i < kHintSlotCount; ++i) {
        // The id counts only while the place is open; a closed place may still carry the id of its
        // last field.
        if (slots[i].open && slots[i].controlId == controlId)
            return i;
    }
    // If both places are open for other fields the answer is 1, so the first hint stays and the
    // second gives way.
    return slots[0].open ? 1 : 0;
}

std::optional<NumberConflict> FindFeatureNumberConflict(const NumberTexts& a,
                                                        const NumberTexts* b) {
    if (const auto hit = FeatureNumberIn(a))
        return NumberConflict{hit->first, kShowPageA, hit->second};
    if (b) {
        if (const auto hit = FeatureNumberIn(*b))
            return NumberConflict{hit->first, kShowPageB, hit->second};
    }
    return std::nullopt;
}

NumberGroups NumberGroupEnabling(std::uint8_t exchangeType, PortUse port2, PortUse port3) {
    // The type is the number of ports minus one. Type 1 with both records internal enables port 2
    // but empties port 3, whatever the record of port 3 says.
    const bool hasPort2 = exchangeType >= 1;
    const bool hasPort3 = exchangeType >= 2;
    NumberGroups groups;
    groups.port2Enabled = hasPort2 && port2 == PortUse::Internal;
    groups.port3Enabled = hasPort3 && port3 == PortUse::Internal;
    groups.emptyPort2 = !groups.port2Enabled;
    groups.emptyPort3 = !groups.port3Enabled;
    return groups;
}

NumberGroups NumberGroupEnabling(const ConstCfgImage& cfg, Exchange exchange) {
    return NumberGroupEnabling(static_cast<std::uint8_t>(cfg.exchangeType(exchange)),
                               cfg.port(exchange, 2).use(), cfg.port(exchange, 3).use());
}

std::vector<std::uint8_t> NumberPageShownBytes(const ConstCfgImage& cfg, Exchange exchange) {
    constexpr std::size_t kSlotBytes = ConstNumberPlan::kInternalNumberSize * kSubscriberCount;
    // Port flags outside this mask may change without the page being filled again.
    constexpr std::uint8_t kComparedPortBits =
        ConstPortRecord::kUseMask | ConstPortRecord::kConfiguredMask;
    // Mode, slots, model, three ports, feature bit.
    std::vector<std::uint8_t> shown(1 + kSlotBytes + 1 + kPortsPerExchange + 1);
    // The writes below must add up to the size above: after the ports, at stands on the last byte.
    // A further value needs both a larger size and its own write.
    std::size_t at = 0;
    shown[at++] = static_cast<std::uint8_t>(cfg.operatingMode());
    const auto slots = cfg.numberPlan(exchange).internalNumbers();
    for (std::size_t i = 0; i < kSlotBytes; ++i)
        shown[at++] = slots[i];
    shown[at++] = static_cast<std::uint8_t>(cfg.exchangeType(exchange));
    for (unsigned port = 1; port <= kPortsPerExchange; ++port)
        shown[at++] = cfg.port(exchange, port).flags() & kComparedPortBits;
    shown[at] = cfg.signalling().featureFlags() & ConstSignallingBlock::kFeatureAccessOffBit;
    return shown;
}

} // namespace orvel
