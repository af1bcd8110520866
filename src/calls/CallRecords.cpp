/*
 * Converts call records between the packed bytes of the stores, their file form and CallEntry.
 * StoreRecordView picks the field offsets by kind and leaves the bytes packed; storeRecordToEntry
 * and the plausibility test both read through it and decode the number and the BCD subscriber. A
 * received record can be repaired and given its year for the file, and a file record becomes a
 * numbered entry. Sizes are not checked on the way, so a span must hold a whole record of the kind
 * passed with it.
 */
#include "calls/CallRecords.h"

#include "RyWinLib/RyDate.h"
#include "data/ImageFields.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

namespace orvel {
namespace {

constexpr std::uint8_t kEndNibble = 0x0F;
constexpr char kDigitBase = '0';

// Limits of a plausible date and time.
constexpr unsigned kMaxMinute = 59;
constexpr unsigned kMaxHour = 23;
constexpr unsigned kMaxDay = 31;
constexpr unsigned kMaxMonth = 12;

// kNoSubscriber is above the limit but legal. A byte 0xAA decodes to 255 and passes, while 0x9A
// decodes to 100 and is refused.
bool implausibleSubscriber(std::uint32_t subscriber) {
    return subscriber > kMaxSubscriber && subscriber != kNoSubscriber;
}

// The marker, type and reserved fields keep their zero defaults, as the stores have no such
// fields. The result of DecodeNumber is not looked at: a number of 16 digits arrives without a
// terminator, which numberTerminated() reports to the reader.
CallEntry storeRecordToEntry(CallListKind kind, std::span<const std::uint8_t> record) {
    const StoreRecordView view(kind, record);
    const StoreRecordTime time = view.time();
    CallEntry entry;
    entry.subscriber = DecodeBcd(view.subscriberByte());
    entry.minute = time.minute;
    entry.hour = time.hour;
    entry.day = time.day;
    entry.month = time.month;
    entry.year = view.year();
    DecodeNumber(entry.number, view.numberField());
    entry.value = view.seconds();
    entry.amount = view.amount();
    return entry;
}

bool faultyStoreRecord(CallListKind kind, std::span<const std::uint8_t> record) {
    const StoreRecordView view(kind, record);
    // The decoded text is thrown away; what counts is whether the field ends in time.
    std::array<char, kNumberTextSize> text{};
    if (!DecodeNumber(text, view.numberField()))
        return true;
    const StoreRecordTime time = view.time();
    // The time bytes are unsigned, so hour and minute need no lower limit; day and month do,
    // because they count from 1.
    return implausibleSubscriber(DecodeBcd(view.subscriberByte())) || time.minute > kMaxMinute ||
           time.hour > kMaxHour || time.day == 0 || time.day > kMaxDay || time.month == 0 ||
           time.month > kMaxMonth;
}

bool faultyLoggedCall(std::span<const std::uint8_t> record) {
    // The 46 bytes are tested in place, without building an entry. The time fields are 16 bits
    // wide here, against one byte in the store records.
    const auto at = [&](std::size_t offset) { return LoadLe16(record.data() + offset); };
    return at(CallEntry::kDay) > kMaxDay || at(CallEntry::kMonth) > kMaxMonth ||
           at(CallEntry::kHour) > kMaxHour || at(CallEntry::kMinute) > kMaxMinute ||
           implausibleSubscriber(LoadLe32(record.data() + CallEntry::kSubscriber));
}

} // namespace

std::size_t FileRecordSize(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_1000:
        return kChargeFileRecordSize;
    case CallListKind::CALLS_75:
        return kIncomingFileRecordSize;
    default:
        return kCallEntrySize;
    }
}

std::size_t StoreRecordSize(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_1000:
        return kChargeRecordSize;
    case CallListKind::CALLS_75:
        return kIncomingRecordSize;
    default:
        return kCallEntrySize;
    }
}

// ---------------------------------------------------------------------------------------------
// Store records

StoreRecordView::StoreRecordView(CallListKind kind, std::span<const std::uint8_t> bytes)
    : kind_(kind)
    , layout_(offsetsOf(kind))
    , bytes_(bytes) {}

// A kind other than CALLS_1000 gets the incoming layout. The logged calls have neither layout and
// must not be read through a view.
StoreRecordView::Offsets StoreRecordView::offsetsOf(CallListKind kind) {
    if (kind == CallListKind::CALLS_1000)
        return {ChargeLayout::kSubscriber, ChargeLayout::kMonth, ChargeLayout::kNumber,
                ChargeLayout::kYear};
    return {IncomingLayout::kSubscriber, IncomingLayout::kMonth, IncomingLayout::kNumber,
            IncomingLayout::kYear};
}

// Month, day, hour and minute lie in this order in both layouts.
StoreRecordTime StoreRecordView::time() const {
    // Four bytes are read from the month on, so reordering the fields of either layout would break
    // this and RepairStoreRecord.
    const std::uint8_t* p = bytes_.data() + layout_.month;
    return {p[0], p[1], p[2], p[3]};
}

std::span<const std::uint8_t, kNumberFieldSize> StoreRecordView::numberField() const {
    return bytes_.subspan(layout_.number).first<kNumberFieldSize>();
}

std::uint32_t StoreRecordView::amount() const {
    // The kind has to be tested: in an incoming record the first four bytes are subscriber, month,
    // day and hour, not an amount.
    return kind_ == CallListKind::CALLS_1000 ? LoadLe32(bytes_.data() + ChargeLayout::kAmount) : 0;
}

std::uint16_t StoreRecordView::seconds() const {
    return kind_ == CallListKind::CALLS_1000 ? LoadLe16(bytes_.data() + ChargeLayout::kSeconds) : 0;
}

std::uint16_t StoreRecordView::year() const {
    // A store record ends where the year would begin. For charges the year starts at 23, so 25
    // bytes give the year and 23 bytes give 0.
    return bytes_.size() >= layout_.year + 2 ? LoadLe16(bytes_.data() + layout_.year) : 0;
}

void RepairStoreRecord(CallListKind kind, std::span<std::uint8_t> record) {
    // The references point into the record, so the corrections below change the caller's bytes.
    std::uint8_t* p = record.data() + StoreRecordView::offsetsOf(kind).month;
    std::uint8_t& month = p[0];
    std::uint8_t& day = p[1];
    std::uint8_t& hour = p[2];
    std::uint8_t& minute = p[3];
    if (hour > kMaxHour)
        hour = 0;
    if (minute > kMaxMinute)
        minute = 0;
    if (day > kMaxDay)
        day = 1;
    if (month > kMaxMonth)
        month = 1;
}

std::vector<std::uint8_t> MakeFileRecord(CallListKind kind, std::span<const std::uint8_t> record,
                                         std::uint16_t year) {
    // The vector has the file size from the start: for charges 23 bytes are copied and the year
    // fills bytes 23 and 24, for incoming calls 17 bytes are copied and it fills 17 and 18.
    std::vector<std::uint8_t> fileRecord(FileRecordSize(kind));
    std::copy_n(record.begin(), StoreRecordSize(kind), fileRecord.begin());
    StoreLe16(fileRecord.data() + StoreRecordView::offsetsOf(kind).year, year);
    return fileRecord;
}

// ---------------------------------------------------------------------------------------------
// CallEntry

std::string_view CallEntry::numberText() const {
    const auto end = std::find(number.begin(), number.end(), '\0');
    return {number.data(), static_cast<std::size_t>(end - number.begin())};
}

bool CallEntry::numberTerminated() const {
    return std::find(number.begin(), number.end(), '\0') != number.end();
}

void CallEntry::setNumberText(std::string_view text) {
    // Clearing first removes the rest of a longer old text. As at most 15 characters are copied,
    // the last byte stays zero and the text is terminated.
    number.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), kNumberTextMax), number.begin());
}

// Each field is placed by its offset rather than by copying the struct, so padding between members
// does not reach the file. A field added here needs its counterpart in fromBytes, or it is lost on
// reading.
std::array<std::uint8_t, kCallEntrySize> CallEntry::toBytes() const {
    std::array<std::uint8_t, kCallEntrySize> bytes{};
    std::uint8_t* p = bytes.data();
    p[kMarker] = marker;
    p[kType] = static_cast<std::uint8_t>(type);
    StoreLe32(p + kSubscriber, subscriber);
    StoreLe16(p + kMinute, minute);
    StoreLe16(p + kHour, hour);
    StoreLe16(p + kDay, day);
    StoreLe16(p + kMonth, month);
    StoreLe16(p + kYear, year);
    StoreLe32(p + kRecordNumber, recordNumber);
    StoreLe16(p + kReserved, reserved);
    // All 16 bytes are copied, not just the text, so a number without a terminator survives
    // writing and reading unchanged.
    std::memcpy(p + kNumber, number.data(), kNumberTextSize);
    StoreLe32(p + kValue, value);
    StoreLe32(p + kAmount, amount);
    return bytes;
}

CallEntry CallEntry::fromBytes(std::span<const std::uint8_t, kCallEntrySize> bytes) {
    const std::uint8_t* p = bytes.data();
    CallEntry entry;
    entry.marker = p[kMarker];
    entry.type = static_cast<char>(p[kType]);
    entry.subscriber = LoadLe32(p + kSubscriber);
    entry.minute = LoadLe16(p + kMinute);
    entry.hour = LoadLe16(p + kHour);
    entry.day = LoadLe16(p + kDay);
    entry.month = LoadLe16(p + kMonth);
    entry.year = LoadLe16(p + kYear);
    entry.recordNumber = LoadLe32(p + kRecordNumber);
    entry.reserved = LoadLe16(p + kReserved);
    std::memcpy(entry.number.data(), p + kNumber, kNumberTextSize);
    entry.value = LoadLe32(p + kValue);
    entry.amount = LoadLe32(p + kAmount);
    return entry;
}

// ---------------------------------------------------------------------------------------------
// Decoding

bool DecodeNumber(std::span<char, kNumberTextSize> text,
                  std::span<const std::uint8_t, kNumberFieldSize> field) {
    // The mark decides alone; the other 11 bytes of the field are ignored. It must be tested
    // before the digit loop, which would take its nibbles for digits.
    if (field[0] == kPrivateNumberMark) {
        std::fill(text.begin(), text.end(), '\0');
        std::copy(kPrivateNumberText.begin(), kPrivateNumberText.end(), text.begin());
        return true;
    }
    std::size_t digits = 0;
    // The high nibble of a byte comes first: the bytes 0x12 0x3F give "123", and what follows the
    // end nibble is not read. Nibbles from 10 to 14 are not refused but become the characters
    // after '9', so 0x0A gives ':'.
    for (std::size_t nibbleIndex = 0; nibbleIndex < field.size() * 2; ++nibbleIndex) {
        const std::uint8_t byte = field[nibbleIndex / 2];
        const auto nibble =
            static_cast<std::uint8_t>(nibbleIndex % 2 == 0 ? byte >> 4 : byte & 0x0F);
        if (nibble == kEndNibble)
            break;
        // A 16th digit leaves no room for the terminator: the field is faulty.
        text[digits++] = static_cast<char>(kDigitBase + nibble);
        // The field has 24 nibbles but the text 16 bytes, so this return also keeps the loop from
        // writing past the end. Below it digits is at most 15.
        if (digits == kNumberTextSize)
            return false;
    }
    // Bytes after the terminator keep what the caller had there. Entries compare all 16 bytes, so
    // storeRecordToEntry relies on the zeroed number of a new entry.
    text[digits] = '\0';
    return true;
}

std::uint32_t DecodeBcd(std::uint8_t byte) {
    return BcdToNumber(byte);
}

std::uint16_t RecordYear(unsigned month) {
    const DateTime today = currentClock().now();
    // Just the months are compared. With today in month 1, a record of month 12 gets last year and
    // one of month 1 this year, even if its day is still to come.
    return today.month < month ? static_cast<std::uint16_t>(today.year - 1) : today.year;
}

double RecordTimestamp(unsigned hour, unsigned minute, unsigned second, unsigned hundredths,
                       unsigned day, unsigned month, unsigned year) {
    DateTime dt;
    // The casts keep the low byte, so a value above 255 would wrap instead of being refused.
    dt.hours = static_cast<std::uint8_t>(hour);
    dt.minutes = static_cast<std::uint8_t>(minute);
    dt.seconds = static_cast<std::uint8_t>(second);
    dt.hundredths = static_cast<std::uint8_t>(hundredths);
    dt.day = static_cast<std::uint8_t>(day);
    dt.month = static_cast<std::uint8_t>(month);
    dt.year = static_cast<std::uint16_t>(year);
    return RyDateTimeValue(dt);
}

// ---------------------------------------------------------------------------------------------
// File records

CallEntry FileRecordToEntry(CallListKind kind, std::span<const std::uint8_t> record,
                            std::uint32_t recordNumber) {
    CallEntry entry = kind == CallListKind::CALLS_LOG
                          ? CallEntry::fromBytes(record.first<kCallEntrySize>())
                          : storeRecordToEntry(kind, record);
    // This replaces the number stored in a logged call, so the numbering follows the position for
    // every kind.
    entry.recordNumber = recordNumber;
    return entry;
}

bool IsFaultyFileRecord(CallListKind kind, std::span<const std::uint8_t> record) {
    return kind == CallListKind::CALLS_LOG ? faultyLoggedCall(record)
                                           : faultyStoreRecord(kind, record);
}

std::vector<CallListKind> KindsForFileSize(std::uint64_t size) {
    std::vector<CallListKind> kinds;
    for (const CallListKind kind :
         {CallListKind::CALLS_LOG, CallListKind::CALLS_1000, CallListKind::CALLS_75}) {
        // Several kinds can fit: 950 bytes are 38 charge records or 50 incoming ones, but no whole
        // number of 46-byte entries. The result narrows the choice and does not prove the content.
        if (size % FileRecordSize(kind) == 0)
            kinds.push_back(kind);
    }
    return kinds;
}

} // namespace orvel
