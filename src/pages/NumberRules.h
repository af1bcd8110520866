#pragma once
// The rules of the internal-number page, without windows: which field belongs to which slot,
// the checks of a number and their order, how long a check waits after the user left a field,
// which of the two shared hint places a hint takes, the search for 98 and 99 when feature
// access by number is switched on, and which ISDN fields an exchange shows.

#include "data/CfgImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// "~LM über Rufnummer (98,99)" and "~Fehlermeldung aus ".
inline constexpr int kLmNumberCheckId = 754;
inline constexpr int kNoHintsCheckId = 760;
/// The groups of the ISDN fields of port 2 and port 3, and their field and label ids.
inline constexpr int kPort2FirstId = 712;
inline constexpr int kPort2LastId = 732;
inline constexpr int kPort3GroupId = 733;
inline constexpr int kPort3LastId = 753;

/// The entry field of a subscriber's slot, and back (-1 / no value for other ids).
int NumberFieldId(SubscriberIndex slot);
std::optional<SubscriberIndex> NumberFieldSlot(int controlId);

/// What is wrong with a number; the values are the hint kinds.
enum class NumberFault : std::uint8_t {
    None = 0,
    OneDigit = 1,
    Duplicate = 2,
    Uses98 = 3,
    Uses99 = 4,
    LeadingZero = 5,
};

/// The hint of a fault, exactly as it is shown (the trailing blank included).
const char* NumberFaultHint(NumberFault fault);

/// The texts of an exchange's thirty slots.
using NumberTexts = std::array<std::string, kSubscriberCount>;
NumberTexts InternalNumberTexts(const ConstCfgImage& cfg, Exchange exchange);

/// The check of slot's text, first failure wins: one digit; a leading zero; the same number in
/// another slot of the exchange; 98 or 99 while feature access by number is on; in the
/// networked mode (other given) the same number anywhere in the other exchange. Empty texts
/// never match.
NumberFault CheckInternalNumber(std::string_view text, SubscriberIndex slot, const NumberTexts& own,
                                bool featureAccessByNumber, const NumberTexts* other);

// The delays of the checks, in milliseconds.
/// After leaving a field whose fault is plain at once (one digit, a leading zero).
inline constexpr unsigned kQuickCheckMs = 100;
/// After leaving any other field: the user may be about to mend a duplicate elsewhere.
inline constexpr unsigned kSlowCheckMs = 8000;
/// Both hint places are taken, or the page is busy: try again soon.
inline constexpr unsigned kRetryCheckMs = 500;
/// A fault that stays shows its hint again after this.
inline constexpr unsigned kRepeatHintMs = 15000;

/// The delay of the check after the user left a field with text.
unsigned NumberLeaveDelay(std::string_view text);

/// What a number timer does when it fires: check now, or wait retryMs and try again.
struct NumberTimerStep {
    bool check;
    unsigned retryMs;
};
/// While the page is busy (its image is transferred) nothing is checked, so no check turns to
/// a disabled page; an unforced check waits while both hint places are taken.
NumberTimerStep NumberTimerDecision(bool busy, bool forced, bool bothHintsOpen);

/// One of the two hint places that both number pages share.
struct HintSlotState {
    bool open = false;
    int controlId = 0;
};
inline constexpr std::size_t kHintSlotCount = 2;
/// The place a hint for controlId takes: the place open for the same field, else the first,
/// unless that is open for another field. A hint that is open in the place chosen is closed
/// before the new one is shown.
std::size_t ChooseHintSlot(const std::array<HintSlotState, kHintSlotCount>& slots, int controlId);

/// Which number page a fault is shown on (the high word of the error): 0 the page itself, 1 the
/// page of exchange A, 2 the page of exchange B.
inline constexpr int kShowOwnPage = 0;
inline constexpr int kShowPageA = 1;
inline constexpr int kShowPageB = 2;

struct NumberConflict {
    NumberFault fault;
    int page;
    SubscriberIndex slot;
};
/// When feature access by number is switched on: the first slot of exchange A holding 98 or 99,
/// then (networked, b given) the first of exchange B.
std::optional<NumberConflict> FindFeatureNumberConflict(const NumberTexts& a, const NumberTexts* b);

/// Which ISDN groups of an exchange's number page are enabled, and which are emptied.
struct NumberGroups {
    bool port2Enabled = false;
    bool port3Enabled = false;
    bool emptyPort2 = false;
    bool emptyPort3 = false;
};
/// By the exchange's model: a group is enabled only when its port exists and is internal, and
/// emptied otherwise. A model byte outside the known ones counts as three ports.
NumberGroups NumberGroupEnabling(std::uint8_t exchangeType, PortUse port2, PortUse port3);
NumberGroups NumberGroupEnabling(const ConstCfgImage& cfg, Exchange exchange);

/// The bytes a number page shows: the operating mode, the exchange's thirty slots, its model,
/// bits 7..6 and 3..1 of its three port flags and the bit of feature access by number.
std::vector<std::uint8_t> NumberPageShownBytes(const ConstCfgImage& cfg, Exchange exchange);

} // namespace orvel
