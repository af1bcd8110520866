/*
 * Turns simulated calls into a printed charge line or into packed fixed-size records, and fills
 * the exchange's memory with made-up calls. The two fill functions spread the calls over the
 * subscribers of unit a, build one record per call and add it to the memory, oldest first. Both
 * record builders share the helpers for subscriber, time and number, so a change there affects
 * both layouts. The invented data depends only on the index, the given time and the memory's
 * settings, so equal input gives equal records.
 */
#include "CallRecords.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

namespace orvel::sim {

namespace {

// Printout columns: the number starts 17 places after the start of the date, in a field of 16;
// the units follow behind a blank so that a long number never runs into them.
constexpr int kNumberColumnWidth = 16;
constexpr const char* kPrivateText = "- Privat -";

// One decimal digit per half byte: 42 becomes 0x42. Right only for 0 to 99.
std::uint8_t ToBcd(unsigned value) {
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

std::uint8_t SubscriberByte(unsigned subscriber) {
    return subscriber <= 99 ? ToBcd(subscriber) : kNoSubscriberBcd;
}

// Two digits per byte, high half first, with unused halves left at F: "030" gives 03 0F and then
// FF to the end. Digits beyond kMaxPackedDigits are dropped. Characters are not checked here, so
// callers should pass what IsStorableNumber() accepts.
void PackNumber(std::span<std::uint8_t> field, std::string_view number, bool isPrivate) {
    std::fill(field.begin(), field.end(), std::uint8_t{0xFF});
    if (isPrivate) {
        field[0] = kPrivateNumberMark;
        return;
    }
    const std::size_t digits = std::min(number.size(), kMaxPackedDigits);
    for (std::size_t i = 0; i < digits; ++i) {
        const auto nibble = static_cast<std::uint8_t>(number[i] - '0');
        std::uint8_t& byte = field[i / 2];
        byte = (i % 2 == 0) ? static_cast<std::uint8_t>((nibble << 4) | (byte & 0x0F))
                            : static_cast<std::uint8_t>((byte & 0xF0) | nibble);
    }
}

// Four plain binary bytes, not BCD as for the subscriber; the year is not stored.
void PutTime(std::span<std::uint8_t> record, std::size_t monthOffset, const SimDateTime& when) {
    record[monthOffset] = static_cast<std::uint8_t>(when.month);
    record[monthOffset + 1] = static_cast<std::uint8_t>(when.day);
    record[monthOffset + 2] = static_cast<std::uint8_t>(when.hour);
    record[monthOffset + 3] = static_cast<std::uint8_t>(when.minute);
}

std::vector<unsigned> NumberedSubscribers(const ExchangeUnit& unit) {
    std::vector<unsigned> numbers;
    for (std::size_t slot = 0; slot < kSubscriberCount; ++slot) {
        if (unit.hasSubscriber(slot)) {
            numbers.push_back(unit.internalNumber(slot));
        }
    }
    // The list is thus never empty, and the fill functions can take a remainder by its size.
    if (numbers.empty()) {
        numbers.push_back(kNoSubscriber);
    }
    return numbers;
}

// A made-up but well-formed German number, different for each i.
std::string GeneratedNumber(std::size_t i) {
    static constexpr const char* kAreas[] = {"030", "089", "040", "0221", "069", "0711"};
    // Gives seven digits, from 2000000 to 8999999: i = 1 yields 2007919, and with its area code
    // 0892007919.
    const unsigned line = 2000000U + static_cast<unsigned>((i * 7919U) % 7000000U);
    return std::string(kAreas[i % std::size(kAreas)]) + std::to_string(line);
}

} // namespace

std::string FormatChargeLine(const PlacedCall& call) {
    // The four blanks remain when there is no subscriber number and keep the columns behind it in
    // place.
    char subscriber[8] = "    ";
    if (call.subscriber <= 99) {
        std::snprintf(subscriber, sizeof subscriber, "%4u", call.subscriber);
    }
    const std::string number = call.isPrivate ? std::string(kPrivateText) : call.number;
    char head[64];
    std::snprintf(head, sizeof head, "%c%s | %02d.%02d.%02d, %02d:%02d  ", call.type, subscriber,
                  call.when.day, call.when.month, call.when.year % 100, call.when.hour,
                  call.when.minute);
    char tail[64];
    // The amount counts hundredths, and %02u keeps the leading zero: 105 prints as 1,05.
    std::snprintf(tail, sizeof tail, " %3u | %u,%02u DM\r\n", call.units, call.amount / 100,
                  call.amount % 100);
    std::string line = head + number;
    // A number longer than the field is not cut; it moves the units to the right.
    if (number.size() < static_cast<std::size_t>(kNumberColumnWidth)) {
        line.append(static_cast<std::size_t>(kNumberColumnWidth) - number.size(), ' ');
    }
    return line + tail;
}

ChargeRecord MakeChargeRecord(const PlacedCall& call) {
    ChargeRecord record{};
    const std::uint32_t amount = call.amount;
    for (std::size_t i = 0; i < 4; ++i) {
        // Lowest byte first: 0x1234 is stored as 34 12 00 00.
        record[kChargeAmountOffset + i] = static_cast<std::uint8_t>(amount >> (8 * i));
    }
    record[kChargeSecondsOffset] = static_cast<std::uint8_t>(call.seconds & 0xFFU);
    record[kChargeSecondsOffset + 1] = static_cast<std::uint8_t>(call.seconds >> 8);
    record[kChargeSubscriberOffset] = SubscriberByte(call.subscriber);
    PutTime(record, kChargeMonthOffset, call.when);
    PackNumber(std::span(record).subspan(kChargeNumberOffset, kNumberFieldSize), call.number,
               call.isPrivate);
    return record;
}

IncomingRecord MakeIncomingRecord(unsigned subscriber, const SimDateTime& when,
                                  std::string_view number, bool isPrivate) {
    IncomingRecord record{};
    record[kIncomingSubscriberOffset] = SubscriberByte(subscriber);
    PutTime(record, kIncomingMonthOffset, when);
    PackNumber(std::span(record).subspan(kIncomingNumberOffset, kNumberFieldSize), number,
               isPrivate);
    return record;
}

// An empty number passes too; it packs to a field of FF bytes.
bool IsStorableNumber(std::string_view number) {
    return number.size() <= kMaxPackedDigits &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void FillChargeStore(ExchangeMemory& memory, std::size_t count, const SimDateTime& now) {
    const std::vector<unsigned> subscribers = NumberedSubscribers(memory.a);
    for (std::size_t i = 0; i < count; ++i) {
        PlacedCall call;
        call.subscriber = subscribers[i % subscribers.size()];
        // With a count of 3 the calls lie two, one and zero minutes before now. The subtraction
        // cannot wrap because i stays below count.
        call.when = AddMinutes(now, -static_cast<std::int64_t>(count - 1 - i));
        call.isPrivate = i % 9 == 8;
        call.number = GeneratedNumber(i);
        call.units = 1 + static_cast<std::uint32_t>(i % 15);
        call.amount = call.units * memory.unitPrice();
        // For i = 16 this is 2 units and 136 seconds. The largest value, 15 * 60 + 59 = 959, fits
        // the 16 bits.
        call.seconds = static_cast<std::uint16_t>(call.units * 60 + i % 60);
        memory.addChargeRecord(MakeChargeRecord(call));
    }
}

void FillIncomingStore(ExchangeMemory& memory, std::size_t count, const SimDateTime& now) {
    const std::vector<unsigned> subscribers = NumberedSubscribers(memory.a);
    for (std::size_t i = 0; i < count; ++i) {
        const SimDateTime when = AddMinutes(now, -static_cast<std::int64_t>(count - 1 - i));
        // The offset of 100 gives a call another number than the charge record with the same
        // index. Here every seventh call is private.
        memory.addIncomingRecord(MakeIncomingRecord(subscribers[(i * 3) % subscribers.size()], when,
                                                    GeneratedNumber(i + 100), i % 7 == 6));
    }
}

} // namespace orvel::sim
