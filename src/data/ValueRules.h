#pragma once
// The values the exchange may be sent. Every field the write jobs send has a rule: digit fields
// hold digits and their terminator, numbers stay in their ranges, BCD bytes are BCD (or the
// field's "no value" byte), codes come from the lists the pages offer, and subscriber masks leave
// the two bits alone that belong to no subscriber. A data set that breaks them came from
// somewhere other than the pages (a damaged or foreign file) and would put garbage into the
// exchange. The rules are tables per block, so that a page can check the field it edits with
// the same rule the write uses.

#include "data/CfgImage.h"
#include "data/ImageFields.h"
#include "data/KwzImage.h"
#include "data/TlnImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// What a field may hold.
enum class ValueKind : std::uint8_t {
    Digits,         ///< '0'..'9' up to a terminating zero within the slot; empty is allowed
    InternalNumber, ///< a digit field with two digits, the first not '0', or empty
    Text,           ///< any characters, terminated within the slot
    Number,         ///< 1 byte (its `bits` only) or 2 bytes little-endian, within min..max
    Bcd,            ///< two BCD digits up to max, or the byte `noValue`
    Code,           ///< one of `codes`
    Mask,           ///< a subscriber mask: bits 30 and 31 clear
    PortUse,        ///< port flags: a configured port has a use
    ExternalPort,   ///< port flags: configured as an external port
};

/// The rule of one field of a block, or of a row of equal fields (count, stride).
struct FieldRule {
    /// German; "%u" is replaced by firstIndex plus the field's place in its row.
    std::string_view name;
    /// Offset of the (first) field in its block.
    std::size_t offset = 0;
    std::size_t size = 1;
    ValueKind kind = ValueKind::Number;
    unsigned min = 0;
    unsigned max = 0;
    std::size_t count = 1;
    /// Distance between the fields of a row; 0 means size.
    std::size_t stride = 0;
    unsigned firstIndex = 0;
    /// Number of one byte: the bits that hold the value.
    std::uint8_t bits = 0xFF;
    /// Bcd: the byte that stands for no value, or -1 for none.
    int noValue = -1;
    std::span<const std::uint8_t> codes = {};

    std::size_t step() const { return stride == 0 ? size : stride; }
};

/// Why a field's bytes break its rule; nothing when they keep it. field holds rule.size bytes.
std::optional<std::string> FieldFault(const FieldRule& rule, std::span<const std::uint8_t> field);
/// The field's value as a person can read it in a message: a text in quotes with other bytes
/// as \xNN, a number in decimal, a code, BCD byte or mask in hex.
std::string FieldValueText(const FieldRule& rule, std::span<const std::uint8_t> field);

/// A field whose value breaks its rule.
struct ValueProblem {
    /// Where it is, e.g. "Anlage A, Port 1, MSN 3".
    std::string field;
    /// What is wrong, e.g. "keine Ziffernfolge".
    std::string reason;
    /// The value found, as FieldValueText shows it.
    std::string value;
    /// Offset of the field in its image.
    std::size_t offset = 0;

    /// "field: reason (value)".
    std::string text() const;
};

/// The problems of a configuration image in the parts a configuration write sends: exchange A,
/// and exchange B in the networked mode, each with the ports its model has; ordered by offset.
std::vector<ValueProblem> CheckConfigurationValues(std::span<const std::uint8_t> cfg);
/// The problems of the speed-dial numbers and the two short lists (the names are not sent).
std::vector<ValueProblem> CheckSpeedDialValues(std::span<const std::uint8_t> kwz);
/// The problems of the subscriber records a write sends: those of the subscribers that have a
/// number in cfg, exchange B's only in the networked mode.
std::vector<ValueProblem> CheckSubscriberValues(std::span<const std::uint8_t> tln,
                                                std::span<const std::uint8_t> cfg);

/// How many problems a message lists before it only counts the rest.
inline constexpr std::size_t kValueProblemsShown = 5;
/// The first problems, one a line, and "… und N weitere" for the rest.
std::string ValueProblemsText(const std::vector<ValueProblem>& problems,
                              std::size_t shown = kValueProblemsShown);

// The rule tables. Offsets come from the views, so that the rules follow the layout.
namespace value_rules {

inline constexpr std::array<std::uint8_t, 8> kTerminalCodes = {kTerminalTelephone,
                                                               kTerminalAnsweringMachine,
                                                               kTerminalFax,
                                                               kTerminalModem,
                                                               kTerminalMultifunction,
                                                               kTerminalFourWireDoorIntercom,
                                                               kTerminalDoorIntercomSlot,
                                                               kTerminalIsdn};

inline constexpr std::uint8_t kLastExternalClass = static_cast<std::uint8_t>(ExternalClass::Full);
inline constexpr std::uint8_t kLastTerminalType =
    static_cast<std::uint8_t>(TerminalType::FourWireDoorIntercom);

/// The byte of an exchange's model (its offset is the image's).
inline constexpr FieldRule kExchangeType{.name = "Anlagentyp",
                                         .max = static_cast<unsigned>(ExchangeType::Vizivuv182)};

/// Port 1 of exchange A is the line to the public network.
inline constexpr FieldRule kFirstPortFlags{
    .name = "Betriebsart", .offset = ConstPortRecord::kFlags, .kind = ValueKind::ExternalPort};
inline constexpr FieldRule kPortFlags{
    .name = "Betriebsart", .offset = ConstPortRecord::kFlags, .kind = ValueKind::PortUse};
/// The numbers and MSN assignment of a port.
inline constexpr FieldRule kPortNumbers[] = {
    {.name = "eigene Rufnummer",
     .offset = ConstPortRecord::kOwnNumber,
     .size = ConstPortRecord::kOwnNumberSize,
     .kind = ValueKind::Digits},
    {.name = "MSN %u",
     .offset = ConstPortRecord::kMsn,
     .size = ConstPortRecord::kMsnSize,
     .kind = ValueKind::Digits,
     .count = kMsnCount},
    // Only the first word of an entry is the exchange's; the second keeps exchange B's
    // subscribers for the MSN page, and nothing fixes its bits.
    {.name = "MSN %u, Zuordnung",
     .offset = ConstPortRecord::kMsnAssignment,
     .size = 4,
     .kind = ValueKind::Mask,
     .count = kMsnCount,
     .stride = ConstPortRecord::kMsnAssignmentSize},
};

inline constexpr FieldRule kMainExchangeNumber{.name = "Hauptanlagenrufnummer",
                                               .offset = ConstNumberPlan::kMainExchangeNumber,
                                               .size = ConstNumberPlan::kMainExchangeNumberSize,
                                               .kind = ValueKind::Digits};
inline constexpr FieldRule kInternalNumbers{.name = "Teilnehmer %u, Rufnummer",
                                            .offset = ConstNumberPlan::kInternalNumber,
                                            .size = ConstNumberPlan::kInternalNumberSize,
                                            .kind = ValueKind::InternalNumber,
                                            .count = kSubscriberCount};
/// 0 is a new image's "no mode chosen yet".
inline constexpr FieldRule kOperatingMode{.name = "Betriebsart",
                                          .offset = ConstNumberPlan::kOperatingMode,
                                          .max = static_cast<unsigned>(OperatingMode::Networked)};

inline constexpr FieldRule kPermissions[] = {
    {.name = "Master",
     .offset = ConstPermissionBlock::kMasterMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Aufschaltschutz",
     .offset = ConstPermissionBlock::kIntrusionProtectMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Aufschalten",
     .offset = ConstPermissionBlock::kIntrusionMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Teilnehmer %u, Externberechtigung",
     .offset = ConstPermissionBlock::kExternalClass,
     .max = kLastExternalClass,
     .count = kSubscriberCount},
    // Only the first analog subscriber can be a four-wire door intercom.
    {.name = "Teilnehmer %u, Endgerät",
     .offset = ConstPermissionBlock::kTerminalType,
     .max = kLastTerminalType},
    {.name = "Teilnehmer %u, Endgerät",
     .offset = ConstPermissionBlock::kTerminalType + 1,
     .max = kLastTerminalType - 1,
     .count = kAnalogCount - 1,
     .firstIndex = 1},
};

/// Masks of both exchanges' blocks, named from the block's own point of view.
inline constexpr FieldRule kDistributionMasks[] = {
    {.name = "AVA 1, eigene Teilnehmer", .offset = 0, .size = 4, .kind = ValueKind::Mask},
    {.name = "AVA 1, andere Anlage", .offset = 4, .size = 4, .kind = ValueKind::Mask},
    {.name = "AVA 2, eigene Teilnehmer", .offset = 8, .size = 4, .kind = ValueKind::Mask},
    {.name = "AVA 2, andere Anlage", .offset = 12, .size = 4, .kind = ValueKind::Mask},
    {.name = "TFE 1, eigene Teilnehmer", .offset = 16, .size = 4, .kind = ValueKind::Mask},
    {.name = "TFE 1, andere Anlage", .offset = 20, .size = 4, .kind = ValueKind::Mask},
    {.name = "TFE 2, eigene Teilnehmer", .offset = 24, .size = 4, .kind = ValueKind::Mask},
    {.name = "TFE 2, andere Anlage", .offset = 28, .size = 4, .kind = ValueKind::Mask},
    {.name = "RWS, eigene Teilnehmer", .offset = 32, .size = 4, .kind = ValueKind::Mask},
    {.name = "RWS, andere Anlage", .offset = 36, .size = 4, .kind = ValueKind::Mask},
    {.name = "Zweitwecker %u",
     .offset = ConstDistributionBlock::kSecondRinger1,
     .size = 4,
     .kind = ValueKind::Mask,
     .count = 2,
     .firstIndex = 1},
    {.name = "RWS-Zeit",
     .offset = ConstDistributionBlock::kForwardingTime,
     .max = ConstDistributionBlock::kMaxForwardingTime},
};
/// Exchange B's copy of this byte is the exchange's own.
inline constexpr FieldRule kAutoLineSeizure{.name = "Automatische Amtsholung",
                                            .offset = ConstDistributionBlock::kAutoLineSeizure,
                                            .max = 1};

inline constexpr FieldRule kChargeMasks[] = {
    {.name = "Ausdruck zum Drucker",
     .offset = ConstChargeSettingsBlock::kPrintMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Zielrufnummer voll",
     .offset = ConstChargeSettingsBlock::kNumberFullMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Zielrufnummer gekürzt",
     .offset = ConstChargeSettingsBlock::kNumberShortMask,
     .size = 4,
     .kind = ValueKind::Mask},
    {.name = "Gebühreninfo zum Teilnehmer",
     .offset = ConstChargeSettingsBlock::kChargeInfoMask,
     .size = 4,
     .kind = ValueKind::Mask},
};
/// The global charge settings: exchange A's block only, B's are the exchange's own.
inline constexpr FieldRule kGlobalCharges[] = {
    {.name = "VIZIVUV-Port",
     .offset = ConstChargeSettingsBlock::kChargeFlags,
     .min = static_cast<unsigned>(ChargeOutputPort::V24Port2),
     .max = static_cast<unsigned>(ChargeOutputPort::V24Port1),
     .bits = ConstChargeSettingsBlock::kOutputPortMask},
    {.name = "Papier Zeilenanzahl", .offset = ConstChargeSettingsBlock::kLinesPerPage, .max = 99},
};

inline constexpr FieldRule kControlContacts[] = {
    {.name = "Startzeit Minute",
     .offset = ConstControlContactBlock::kSensorStartMinute,
     .kind = ValueKind::Bcd,
     .max = 59,
     .noValue = kBcdNoValue},
    {.name = "Startzeit Stunde",
     .offset = ConstControlContactBlock::kSensorStartHour,
     .kind = ValueKind::Bcd,
     .max = 23,
     .noValue = kBcdNoValue},
    {.name = "Endzeit Minute",
     .offset = ConstControlContactBlock::kSensorEndMinute,
     .kind = ValueKind::Bcd,
     .max = 59,
     .noValue = kBcdNoValue},
    {.name = "Endzeit Stunde",
     .offset = ConstControlContactBlock::kSensorEndHour,
     .kind = ValueKind::Bcd,
     .max = 23,
     .noValue = kBcdNoValue},
    {.name = "Aktor %u, Schaltzeit",
     .offset = ConstControlContactBlock::kActor1Time,
     .size = 2,
     .max = 999,
     .count = 2,
     .firstIndex = 1},
    {.name = "Aktor %u",
     .offset = ConstControlContactBlock::kActor1Action,
     .max = static_cast<unsigned>(ActorAction::None),
     .count = 2,
     .firstIndex = 1},
    {.name = "Automatischer Ruf", .offset = ConstControlContactBlock::kAutoCall, .max = 1},
    {.name = "%u.Rufnummer autom. Ruf",
     .offset = ConstControlContactBlock::kAutoCallNumber,
     .size = ConstControlContactBlock::kAutoCallNumberSize,
     .kind = ValueKind::Digits,
     .count = ConstControlContactBlock::kAutoCallNumberCount,
     .firstIndex = 1},
    {.name = "ISDN-Zeichengabe",
     .offset = ConstControlContactBlock::kIsdnSignalText,
     .size = ConstControlContactBlock::kIsdnSignalTextSize,
     .kind = ValueKind::Text},
};

inline constexpr FieldRule kSignalling[] = {
    {.name = "Teilnehmer-zu-Teilnehmer Zeichengabe",
     .offset = ConstSignallingBlock::kUserSignalText,
     .size = ConstSignallingBlock::kUserSignalTextSize,
     .kind = ValueKind::Text},
    {.name = "Raumüberwachung Codenummer",
     .offset = ConstSignallingBlock::kRoomMonitorCode,
     .size = ConstSignallingBlock::kRoomMonitorCodeSize,
     .kind = ValueKind::Digits},
    {.name = "Landeskennziffer",
     .offset = ConstSignallingBlock::kCountryCode,
     .size = ConstSignallingBlock::kCountryCodeSize,
     .kind = ValueKind::Digits},
    {.name = "Ortskennziffer",
     .offset = ConstSignallingBlock::kAreaCode,
     .size = ConstSignallingBlock::kAreaCodeSize,
     .kind = ValueKind::Digits},
    {.name = "Automatische Wahl Rufnummer",
     .offset = ConstSignallingBlock::kAutoDialNumber,
     .size = ConstSignallingBlock::kAutoDialNumberSize,
     .kind = ValueKind::Digits},
    {.name = "Wartemusik",
     .offset = ConstSignallingBlock::kHoldMusic,
     .max = static_cast<unsigned>(HoldMusic::External)},
};

/// Offsets in the whole speed-dial image.
inline constexpr FieldRule kSpeedDial[] = {
    {.name = "Kurzwahl %u",
     .offset = ConstKwzImage::kNumbers,
     .size = ConstKwzImage::kNumberSize,
     .kind = ValueKind::Digits,
     .count = kSpeedDialCount,
     .firstIndex = 100},
    {.name = "Nahbereichsnummer %u",
     .offset = ConstKwzImage::kLocalAreaNumbers,
     .size = ConstKwzImage::kShortNumberSize,
     .kind = ValueKind::Digits,
     .count = kShortListCount,
     .firstIndex = 1},
    {.name = "Sperrnummer %u",
     .offset = ConstKwzImage::kBarredNumbers,
     .size = ConstKwzImage::kShortNumberSize,
     .kind = ValueKind::Digits,
     .count = kShortListCount,
     .firstIndex = 1},
};

/// The fields of a subscriber record that have rules; its first byte is never sent.
inline constexpr FieldRule kSubscriberRecord[] = {
    {.name = "Weckzeit Minute",
     .offset = ConstSubscriberRecord::kWakeMinute,
     .kind = ValueKind::Bcd,
     .max = 59,
     .noValue = 0xFF},
    {.name = "Weckzeit Stunde",
     .offset = ConstSubscriberRecord::kWakeHour,
     .kind = ValueKind::Bcd,
     .max = 23,
     .noValue = 0xFF},
    {.name = "Externberechtigung",
     .offset = ConstSubscriberRecord::kPermFlags3,
     .max = kLastExternalClass,
     .bits = ConstSubscriberRecord::kPerm3ClassMask},
    {.name = "Rufweiterleitung bei Besetzt",
     .offset = ConstSubscriberRecord::kForwardBusy,
     .size = ConstSubscriberRecord::kForwardSize,
     .kind = ValueKind::Digits},
    {.name = "Rufweiterleitung",
     .offset = ConstSubscriberRecord::kForwardNumber,
     .size = ConstSubscriberRecord::kForwardSize,
     .kind = ValueKind::Digits},
    {.name = "Endgerätekennung",
     .offset = ConstSubscriberRecord::kTerminalCode,
     .kind = ValueKind::Code,
     .codes = kTerminalCodes},
};

} // namespace value_rules

} // namespace orvel
