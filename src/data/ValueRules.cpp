/*
 * Checks the stored values of the configuration, the speed-dial image and the subscriber data
 * against rule tables and reports what does not fit; the data itself is not changed. The three
 * Check functions choose the blocks that matter and pass them to checkFields, which cuts each
 * repetition of a field out of the image, asks FieldFault for a reason and lets FieldValueText
 * render the value. Rules between several numbers sit apart in checkNumberAssignment. Each problem
 * carries its byte offset in the image, by which the configuration problems are finally sorted.
 */
#include "data/ValueRules.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace orvel {
namespace {

using Bytes = std::span<const std::uint8_t>;
using namespace value_rules;

// Bits 30 and 31 of a subscriber mask; bits 0 to 29 are enough for the 30 slots of an exchange.
constexpr std::uint32_t kNoSubscriberBits = 0xC0000000;
/// A value longer than this is cut in messages.
constexpr std::size_t kShownTextLength = 12;
/// The internal numbers that feature access by number takes for itself.
constexpr std::string_view kFeatureAccessNumbers[] = {"98", "99"};

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

/// The bytes of a slot up to its terminator; the whole slot when it has none.
Bytes slotText(Bytes field) {
    return field.first(static_cast<std::size_t>(
        std::find(field.begin(), field.end(), std::uint8_t{0}) - field.begin()));
}

// At least one zero byte must be in the slot: 24 digits fit a slot of 25 bytes, 25 digits do not.
bool terminated(Bytes field) {
    return slotText(field).size() < field.size();
}

std::string range(unsigned min, unsigned max) {
    return "nicht im Bereich " + std::to_string(min) + " bis " + std::to_string(max);
}

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Two-byte fields are read whole and little-endian; rule.bits applies only to the other sizes.
// With bits 0x30, the byte 0x25 gives 0x20 >> 4 = 2.
unsigned numberValue(const FieldRule& rule, Bytes field) {
    if (rule.size == 2)
        return LoadLe16(field.data());
    return static_cast<unsigned>(field[0] & rule.bits) >> std::countr_zero(rule.bits);
}

// The characters are tested before the length, so an unterminated slot with a letter in it is
// reported as not numeric. An empty slot passes, since all_of holds for an empty range.
std::optional<std::string> digitsFault(Bytes field) {
    const Bytes text = slotText(field);
    if (!std::all_of(text.begin(), text.end(), isDigit))
        return "keine Ziffernfolge";
    if (!terminated(field))
        return "mehr als " + std::to_string(field.size() - 1) + " Ziffern";
    return std::nullopt;
}

// An ExternalPort rule demands a port that is both configured and external. Other rules object
// only to a port that is configured without a use, so an unconfigured port passes them whatever
// its use bits say.
std::optional<std::string> portFault(const FieldRule& rule, std::uint8_t flags) {
    const bool configured = (flags & ConstPortRecord::kConfiguredMask) != 0;
    const auto use =
        static_cast<PortUse>((flags & ConstPortRecord::kUseMask) >> ConstPortRecord::kUseShift);
    if (rule.kind == ValueKind::ExternalPort) {
        if (!configured)
            return "nicht konfiguriert";
        if (use != PortUse::External)
            return "kein externer Anschluß";
    } else if (configured && use == PortUse::None) {
        return "konfiguriert ohne Anschlußart";
    }
    return std::nullopt;
}

// firstIndex turns the zero-based repetition into the number shown: with firstIndex 1, index 4
// puts 5 in place of %u. A name without %u stays as it is.
std::string fieldName(const FieldRule& rule, std::size_t index) {
    std::string name(rule.name);
    if (const auto at = name.find("%u"); at != std::string::npos)
        name.replace(at, 2, std::to_string(rule.firstIndex + index));
    return name;
}

std::string joined(std::string_view prefix, const std::string& name) {
    return prefix.empty() ? name : std::string(prefix) + ", " + name;
}

/// Checks the rules against a block that starts at blockOffset in image.
void checkFields(Bytes image, std::size_t blockOffset, std::span<const FieldRule> rules,
                 std::string_view prefix, std::vector<ValueProblem>& out) {
    for (const FieldRule& rule : rules) {
        for (std::size_t i = 0; i < rule.count; ++i) {
            // Counted from the start of the image, not of the block, so that problems from
            // different blocks can be sorted together. A block at 100 with rule offset 6 and step
            // 3 has its repetition 2 at 100 + 6 + 2 * 3 = 112. subspan does not check its bounds,
            // so the image must be long enough for every repetition.
            const std::size_t offset = blockOffset + rule.offset + i * rule.step();
            const Bytes field = image.subspan(offset, rule.size);
            if (auto reason = FieldFault(rule, field))
                out.push_back({joined(prefix, fieldName(rule, i)), std::move(*reason),
                               FieldValueText(rule, field), offset});
        }
    }
}

void checkField(Bytes image, std::size_t blockOffset, const FieldRule& rule,
                std::string_view prefix, std::vector<ValueProblem>& out) {
    checkFields(image, blockOffset, std::span(&rule, 1), prefix, out);
}

std::string exchangeName(Exchange exchange) {
    return std::string("Anlage ") + ExchangeLetter(exchange);
}

// The value indexes the offset arrays that hold one entry per exchange, so the enumerators have to
// stay 0 for A and 1 for B.
std::size_t exchangeIndex(Exchange exchange) {
    return static_cast<std::size_t>(exchange);
}

/// The rules between the internal numbers: no number twice in one exchange, none of exchange
/// B's in exchange A in the networked mode, and 98 and 99 left to feature access by number.
void checkNumberAssignment(Bytes cfg, std::span<const Exchange> exchanges,
                           std::vector<ValueProblem>& out) {
    const ConstCfgImage image(cfg);
    const bool featureAccess = image.signalling().featureAccessByNumber();
    auto numberOf = [&image](Exchange exchange, SubscriberIndex k) {
        return image.numberPlan(exchange).internalNumber(k);
    };
    for (const Exchange exchange : exchanges) {
        const std::size_t plan = ConstCfgImage::kNumberPlan[exchangeIndex(exchange)];
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            const std::string number = numberOf(exchange, k);
            // Unused slots are skipped; otherwise they would count as duplicates of one another.
            if (number.empty())
                continue;
            std::optional<std::string> reason;
            // Only lower slots are searched, so the first holder of a number is not reported: with
            // 27 in slots 2, 5 and 9, the problems name 5 and 9. The test of reason in the
            // conditions limits each slot to one problem here.
            for (SubscriberIndex j = 0; j < k && !reason; ++j) {
                if (numberOf(exchange, j) == number)
                    reason = "doppelt vergeben";
            }
            // The exchange is tested in the loop condition, so the body does not run for exchange
            // A.
            for (SubscriberIndex j = 0; exchange == Exchange::B && j < kSubscriberCount && !reason;
                 ++j) {
                if (numberOf(Exchange::A, j) == number)
                    reason = "auch in Anlage A vergeben";
            }
            if (!reason && featureAccess &&
                std::find(std::begin(kFeatureAccessNumbers), std::end(kFeatureAccessNumbers),
                          number) != std::end(kFeatureAccessNumbers))
                reason = "wird von LM über Rufnummer verwendet";
            if (!reason)
                continue;
            // Computed as in checkFields, so that a fault in the form of a number and one in its
            // assignment get the same offset.
            const std::size_t offset = plan + kInternalNumbers.offset + kInternalNumbers.step() * k;
            out.push_back({joined(exchangeName(exchange), fieldName(kInternalNumbers, k)),
                           std::move(*reason),
                           FieldValueText(kInternalNumbers, cfg.subspan(offset, 3)), offset});
        }
    }
}

void checkExchange(Bytes cfg, Exchange exchange, std::vector<ValueProblem>& out) {
    const ConstCfgImage image(cfg);
    const std::size_t e = exchangeIndex(exchange);
    const std::string name = exchangeName(exchange);
    const bool a = exchange == Exchange::A;

    checkField(cfg, ConstCfgImage::kExchangeType[e], kExchangeType, name, out);
    for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
        // The write sends the records of ports the model lacks cleared, whatever they hold.
        if (!image.hasPort(exchange, port))
            continue;
        // Ports count from 1, their records from 0.
        const std::size_t record =
            ConstCfgImage::kPortRecords[e] + ConstCfgImage::kPortRecordSize * (port - 1);
        const std::string portName = name + ", Port " + std::to_string(port);
        // Only port 1 of exchange A is held to kFirstPortFlags.
        checkField(cfg, record, a && port == 1 ? kFirstPortFlags : kPortFlags, portName, out);
        checkFields(cfg, record, kPortNumbers, portName, out);
    }

    const std::size_t plan = ConstCfgImage::kNumberPlan[e];
    // Exchange B's main-exchange number and mode byte are the exchange's own.
    if (a) {
        checkField(cfg, plan, kMainExchangeNumber, name, out);
        checkField(cfg, plan, kOperatingMode, name, out);
    }
    checkField(cfg, plan, kInternalNumbers, name, out);
    checkFields(cfg, ConstCfgImage::kPermissions[e], kPermissions, name, out);
    checkFields(cfg, ConstCfgImage::kDistribution[e], kDistributionMasks, name, out);
    checkFields(cfg, ConstCfgImage::kChargeSettings[e], kChargeMasks, name, out);
    if (a) {
        checkField(cfg, ConstCfgImage::kDistribution[e], kAutoLineSeizure, name, out);
        checkFields(cfg, ConstCfgImage::kChargeSettings[e], kGlobalCharges, name, out);
    }
    checkFields(cfg, ConstCfgImage::kControlContacts[e], kControlContacts, name, out);
}

void byOffset(std::vector<ValueProblem>& problems) {
    // The sort is stable, so problems at the same offset keep the order in which they were found:
    // form first, then assignment.
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const ValueProblem& a, const ValueProblem& b) { return a.offset < b.offset; });
}

} // namespace

std::optional<std::string> FieldFault(const FieldRule& rule, Bytes field) {
    switch (rule.kind) {
    case ValueKind::Digits:
        return digitsFault(field);
    case ValueKind::InternalNumber: {
        if (auto fault = digitsFault(field))
            return fault;
        // An empty slot is accepted. Otherwise digitsFault has already ensured that there are only
        // digits, and the length test comes before the leading zero, so 5 is reported for its
        // length and 05 for its zero.
        const Bytes text = slotText(field);
        if (!text.empty() && text.size() != 2)
            return "nicht zweistellig";
        if (!text.empty() && text[0] == '0')
            return "führende Null";
        return std::nullopt;
    }
    case ValueKind::Text:
        if (!terminated(field))
            return "länger als " + std::to_string(field.size() - 1) + " Zeichen";
        return std::nullopt;
    case ValueKind::Number: {
        const unsigned value = numberValue(rule, field);
        if (value < rule.min || value > rule.max)
            return range(rule.min, rule.max);
        return std::nullopt;
    }
    case ValueKind::Bcd: {
        const std::uint8_t byte = field[0];
        // Must come before the digit test: a noValue of 0xFF would fail there, because F is above
        // 9. A negative noValue switches the exception off.
        if (rule.noValue >= 0 && byte == rule.noValue)
            return std::nullopt;
        if ((byte >> 4) > 9 || (byte & 0x0F) > 9)
            return "keine BCD-Zahl";
        // Both digits are known to be at most 9 here, so 0x59 is compared as 59.
        if (BcdToNumber(byte) > rule.max)
            return range(0, rule.max);
        return std::nullopt;
    }
    case ValueKind::Code:
        if (std::find(rule.codes.begin(), rule.codes.end(), field[0]) == rule.codes.end())
            return "unbekannte Kennung";
        return std::nullopt;
    case ValueKind::Mask:
        if ((LoadLe32(field.data()) & kNoSubscriberBits) != 0)
            return "Bit 30 oder 31 gesetzt";
        return std::nullopt;
    case ValueKind::PortUse:
    case ValueKind::ExternalPort:
        return portFault(rule, field[0]);
    }
    return std::nullopt;
}

std::string FieldValueText(const FieldRule& rule, Bytes field) {
    switch (rule.kind) {
    case ValueKind::Digits:
    case ValueKind::InternalNumber:
    case ValueKind::Text: {
        const Bytes text = slotText(field);
        std::string shown = "\"";
        // The text is cut to 12 bytes before it is escaped, so the result can be longer: an
        // unprintable byte takes four characters, such as \x84 for 0x84. The ellipsis after the
        // closing quote marks a cut.
        for (const std::uint8_t c : text.first(std::min(text.size(), kShownTextLength))) {
            if (c >= 0x20 && c < 0x7F)
                shown += static_cast<char>(c);
            else
                shown += "\\x" + hex(c, 2).substr(2);
        }
        shown += text.size() > kShownTextLength ? "\"…" : "\"";
        return shown;
    }
    case ValueKind::Number:
        return std::to_string(numberValue(rule, field));
    case ValueKind::Mask:
        return hex(LoadLe32(field.data()), 8);
    case ValueKind::Bcd:
    case ValueKind::Code:
    case ValueKind::PortUse:
    case ValueKind::ExternalPort:
        break;
    }
    // The remaining kinds show the whole byte, including bits that the rule does not look at.
    return hex(field[0], 2);
}

std::string ValueProblem::text() const {
    return field + ": " + reason + " (" + value + ")";
}

std::vector<ValueProblem> CheckConfigurationValues(Bytes cfg) {
    std::vector<ValueProblem> problems;
    const ConstCfgImage image(cfg);
    // Exchange B's blocks go to the exchange only in the networked mode.
    std::vector<Exchange> exchanges{Exchange::A};
    if (image.networked())
        exchanges.push_back(Exchange::B);
    for (const Exchange exchange : exchanges)
        checkExchange(cfg, exchange, problems);
    checkNumberAssignment(cfg, exchanges, problems);
    checkFields(cfg, ConstCfgImage::kSignalling, kSignalling, "", problems);
    byOffset(problems);
    return problems;
}

// The result is not sorted by offset: it follows the order of the rules in kSpeedDial and, within
// a rule, the order of the slots.
std::vector<ValueProblem> CheckSpeedDialValues(Bytes kwz) {
    std::vector<ValueProblem> problems;
    const ConstKwzImage image(kwz);
    checkFields(image.bytes(), 0, kSpeedDial, "", problems);
    return problems;
}

std::vector<ValueProblem> CheckSubscriberValues(Bytes tln, Bytes cfg) {
    std::vector<ValueProblem> problems;
    const ConstCfgImage config(cfg);
    const ConstTlnImage records(tln);
    for (const Exchange exchange : {Exchange::A, Exchange::B}) {
        if (exchange == Exchange::B && !config.networked())
            break;
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            // Only subscribers with a number have a record the write sends.
            if (config.numberPlan(exchange).internalNumberSlot(k)[0] == 0)
                continue;
            const Bytes record = records.record(exchange, k).bytes();
            // The record is a view into tln, so the distance between the pointers is its offset:
            // slot 2 of exchange B gives 3720 + 2 * 124 = 3968.
            const auto offset = static_cast<std::size_t>(record.data() - tln.data());
            checkFields(tln, offset, kSubscriberRecord,
                        exchangeName(exchange) + ", Teilnehmer " + std::to_string(k), problems);
        }
    }
    return problems;
}

std::string ValueProblemsText(const std::vector<ValueProblem>& problems, std::size_t shown) {
    std::string text;
    // With 25 problems and shown = 10, ten are listed and a last line counts the other 15.
    const std::size_t listed = std::min(shown, problems.size());
    for (std::size_t i = 0; i < listed; ++i)
        text += (i > 0 ? "\n" : "") + problems[i].text();
    if (problems.size() > listed)
        text += "\n… und " + std::to_string(problems.size() - listed) + " weitere";
    return text;
}

} // namespace orvel
