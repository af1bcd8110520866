#pragma once
// Call data as the exchange delivers it, as the record files keep it and as it travels to a call
// list: the two store records, their file forms with the year added, and the 46-byte CallEntry
// that every list row is built from (and that the logged-calls file consists of). Numbers are
// little-endian; subscribers and dialled numbers are BCD.

#include "context/LinkState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvel {

/// One value per set of call data. The value is also the cancel bit of the job that reads the
/// set, so a page stops its reader by setting its kind in the link state word.
enum class CallListKind : std::uint32_t {
    CALLS_LOG = 0x40000,   ///< "Gespräche": the charge printout, captured on the logging port
    CALLS_1000 = 0x200000, ///< "Gebühren 1000": the exchange's charge store
    CALLS_75 = 0x400000,   ///< "Gespräche kommend": the incoming-call store
};
static_assert(static_cast<std::uint32_t>(CallListKind::CALLS_LOG) ==
              linkCancelBit(LINK_JOB_CHARGE_LOGGING));
static_assert(static_cast<std::uint32_t>(CallListKind::CALLS_1000) ==
              linkCancelBit(LINK_JOB_READ_CHARGES));
static_assert(static_cast<std::uint32_t>(CallListKind::CALLS_75) ==
              linkCancelBit(LINK_JOB_READ_INCOMING));

constexpr std::uint32_t CancelBitOf(CallListKind kind) {
    return static_cast<std::uint32_t>(kind);
}

// Record sizes.
inline constexpr std::size_t kChargeRecordSize = 23;
inline constexpr std::size_t kIncomingRecordSize = 17;
inline constexpr std::size_t kChargeFileRecordSize = 25;
inline constexpr std::size_t kIncomingFileRecordSize = 19;
inline constexpr std::size_t kCallEntrySize = 46;
/// The 12-byte packed number of both store records.
inline constexpr std::size_t kNumberFieldSize = 12;
/// The number text of a CallEntry: 15 characters and the terminator.
inline constexpr std::size_t kNumberTextSize = 16;
inline constexpr std::size_t kNumberTextMax = kNumberTextSize - 1;
/// The subscriber of a call without one ("AVA"); the byte 0xAA decodes to it.
inline constexpr std::uint32_t kNoSubscriber = 255;
inline constexpr std::uint32_t kMaxSubscriber = 99;
/// The first byte of a number field that marks a private number.
inline constexpr std::uint8_t kPrivateNumberMark = 0xBB;
inline constexpr std::string_view kPrivateNumberText = "- Privat -";

/// The record size of the kind's file.
std::size_t FileRecordSize(CallListKind kind);
/// The size of the kind's records as the exchange sends them (the file record less its year);
/// the logged calls have no store and give their file record size.
std::size_t StoreRecordSize(CallListKind kind);

// Field offsets of the charge record (block type 13), all also valid in its file record.
struct ChargeLayout {
    static constexpr std::size_t kAmount = 0;  ///< 4 bytes, Pfennig
    static constexpr std::size_t kSeconds = 4; ///< 2 bytes, duration
    static constexpr std::size_t kSubscriber = 6;
    static constexpr std::size_t kMonth = 7;
    static constexpr std::size_t kDay = 8;
    static constexpr std::size_t kHour = 9;
    static constexpr std::size_t kMinute = 10;
    static constexpr std::size_t kNumber = 11;
    static constexpr std::size_t kYear = 23; ///< file record only, 2 bytes
};

// Field offsets of the incoming-call record (block type 14) and its file record.
struct IncomingLayout {
    static constexpr std::size_t kSubscriber = 0;
    static constexpr std::size_t kMonth = 1;
    static constexpr std::size_t kDay = 2;
    static constexpr std::size_t kHour = 3;
    static constexpr std::size_t kMinute = 4;
    static constexpr std::size_t kNumber = 5;
    static constexpr std::size_t kYear = 17; ///< file record only, 2 bytes
};

/// The time fields every store record has, at the offsets of its layout.
struct StoreRecordTime {
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
};

/// A read-only view of one store record or file record of CALLS_1000 or CALLS_75 (23, 25, 17 or
/// 19 bytes). Cheap to copy.
class StoreRecordView {
public:
    StoreRecordView(CallListKind kind, std::span<const std::uint8_t> bytes);

    std::uint8_t subscriberByte() const { return bytes_[layout_.subscriber]; }
    StoreRecordTime time() const;
    std::span<const std::uint8_t, kNumberFieldSize> numberField() const;
    /// Pfennig; CALLS_1000 only (0 otherwise).
    std::uint32_t amount() const;
    /// Duration; CALLS_1000 only (0 otherwise).
    std::uint16_t seconds() const;
    /// File records only.
    std::uint16_t year() const;

    struct Offsets {
        std::size_t subscriber;
        std::size_t month;
        std::size_t number;
        std::size_t year;
    };
    static Offsets offsetsOf(CallListKind kind);

private:
    CallListKind kind_;
    Offsets layout_;
    std::span<const std::uint8_t> bytes_;
};

/// Puts impossible times of a received record right before it is compared and stored: hour
/// above 23 and minute above 59 become 0, day above 31 and month above 12 become 1.
void RepairStoreRecord(CallListKind kind, std::span<std::uint8_t> record);
/// The file record of a received record: its bytes unchanged, then the year.
std::vector<std::uint8_t> MakeFileRecord(CallListKind kind, std::span<const std::uint8_t> record,
                                         std::uint16_t year);

/// A charge record as the exchange delivers it (23 bytes).
using ChargeRecord = std::array<std::uint8_t, kChargeRecordSize>;
/// An incoming-call record as the exchange delivers it (17 bytes).
using IncomingCallRecord = std::array<std::uint8_t, kIncomingRecordSize>;
/// A ChargeRecord followed by its full year (25 bytes).
using ChargeFileRecord = std::array<std::uint8_t, kChargeFileRecordSize>;
/// An IncomingCallRecord followed by its full year (19 bytes).
using IncomingFileRecord = std::array<std::uint8_t, kIncomingFileRecordSize>;

/// One record of any kind on its way to a call list, and the record of the logged-calls file.
struct CallEntry {
    // Offsets in the 46 stored bytes.
    static constexpr std::size_t kMarker = 0;
    static constexpr std::size_t kType = 1;
    static constexpr std::size_t kSubscriber = 2;
    static constexpr std::size_t kMinute = 6;
    static constexpr std::size_t kHour = 8;
    static constexpr std::size_t kDay = 10;
    static constexpr std::size_t kMonth = 12;
    static constexpr std::size_t kYear = 14;
    static constexpr std::size_t kRecordNumber = 16;
    static constexpr std::size_t kReserved = 20;
    static constexpr std::size_t kNumber = 22;
    static constexpr std::size_t kValue = 38;
    static constexpr std::size_t kAmount = 42;
    /// What the capture writes into the marker byte.
    static constexpr std::uint8_t kCapturedMarker = 1;

    std::uint8_t marker = 0;
    /// 'G', 'V' or 'K' from the printout; 0 for the stores.
    char type = 0;
    std::uint32_t subscriber = 0;
    std::uint16_t minute = 0;
    std::uint16_t hour = 0;
    std::uint16_t day = 0;
    std::uint16_t month = 0;
    /// Two digits as printed for the logged calls, the full year for the stores.
    std::uint16_t year = 0;
    /// Position of the record in its file; stored as 0, set from the position when read.
    std::uint32_t recordNumber = 0;
    std::uint16_t reserved = 0;
    /// Digits, "- Privat -" or empty, zero-terminated unless the field was faulty.
    std::array<char, kNumberTextSize> number{};
    /// Logged calls: charge units; charge store: duration in seconds; incoming calls: 0.
    std::uint32_t value = 0;
    /// Pfennig; 0 for incoming calls.
    std::uint32_t amount = 0;

    /// The number text up to its terminator, or all 16 bytes when it has none.
    std::string_view numberText() const;
    /// Whether the text ends within its 16 bytes; a list treats one that does not like one of
    /// more than 15 characters.
    bool numberTerminated() const;
    /// Sets the text, cut to 15 characters.
    void setNumberText(std::string_view text);

    std::array<std::uint8_t, kCallEntrySize> toBytes() const;
    static CallEntry fromBytes(std::span<const std::uint8_t, kCallEntrySize> bytes);

    friend bool operator==(const CallEntry&, const CallEntry&) = default;
};

/// Writes the digits of a packed number field into text (16 bytes) with a terminator. False
/// (faulty) when 16 digits came without the end nibble: the text then holds 16 digits and no
/// terminator. A private number reads as "- Privat -".
bool DecodeNumber(std::span<char, kNumberTextSize> text,
                  std::span<const std::uint8_t, kNumberFieldSize> field);
/// 255 for 0xAA, otherwise 10 x high nibble + low nibble (nibbles above 9 count with their
/// value, so 0x9A gives 100).
std::uint32_t DecodeBcd(std::uint8_t byte);
/// The year a record of this month belongs to, read today: last year when today's month is
/// before the record's (a December record read in January).
std::uint16_t RecordYear(unsigned month);
/// Hundredths of a second on the day-number scale; only order and differences count.
double RecordTimestamp(unsigned hour, unsigned minute, unsigned second, unsigned hundredths,
                       unsigned day, unsigned month, unsigned year);

/// The entry a file record of the kind is shown as, numbered recordNumber.
CallEntry FileRecordToEntry(CallListKind kind, std::span<const std::uint8_t> record,
                            std::uint32_t recordNumber);
/// Whether a file record fails the plausibility test of a load (impossible dates and times,
/// subscribers and, for the stores, number fields).
bool IsFaultyFileRecord(CallListKind kind, std::span<const std::uint8_t> record);

/// The kinds whose record size divides a file of this size (all three for an empty file).
std::vector<CallListKind> KindsForFileSize(std::uint64_t size);

} // namespace orvel
