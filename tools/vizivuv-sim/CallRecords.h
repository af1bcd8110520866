#pragma once
// Calls the simulated exchange makes up: the line it prints on the charge printout port and the
// records it keeps in its charge and incoming-call stores.

#include "ExchangeMemory.h"
#include "SimClock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::sim {

// Store record layouts.
inline constexpr std::size_t kChargeAmountOffset = 0;
inline constexpr std::size_t kChargeSecondsOffset = 4;
inline constexpr std::size_t kChargeSubscriberOffset = 6;
inline constexpr std::size_t kChargeMonthOffset = 7;
inline constexpr std::size_t kChargeNumberOffset = 11;
inline constexpr std::size_t kIncomingSubscriberOffset = 0;
inline constexpr std::size_t kIncomingMonthOffset = 1;
inline constexpr std::size_t kIncomingNumberOffset = 5;
inline constexpr std::size_t kNumberFieldSize = 12;
// Packed digits end with the nibble F; a private number is marked in the first byte.
inline constexpr std::uint8_t kPrivateNumberMark = 0xBB;
inline constexpr std::size_t kMaxPackedDigits = kNumberFieldSize * 2 - 1;
// A subscriber byte of AA stands for a call without a subscriber ("AVA").
inline constexpr unsigned kNoSubscriber = 255;
inline constexpr std::uint8_t kNoSubscriberBcd = 0xAA;

struct PlacedCall {
    char type = 'G';
    unsigned subscriber = kNoSubscriber; // 0..99, or kNoSubscriber
    SimDateTime when;
    std::string number; // digits only; ignored for a private number
    bool isPrivate = false;
    std::uint32_t units = 0;
    std::uint32_t amount = 0; // pfennig
    std::uint16_t seconds = 0;
};

// One printout line, ended by CR LF:
// "G  12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM"
std::string FormatChargeLine(const PlacedCall& call);

ChargeRecord MakeChargeRecord(const PlacedCall& call);
IncomingRecord MakeIncomingRecord(unsigned subscriber, const SimDateTime& when,
                                  std::string_view number, bool isPrivate);

// Digits of a called or calling number as the stores hold them: at most 23 digits.
bool IsStorableNumber(std::string_view number);

// Appends count generated records, one minute apart and ending at now, cycling through the
// numbered subscribers of exchange A.
void FillChargeStore(ExchangeMemory& memory, std::size_t count, const SimDateTime& now);
void FillIncomingStore(ExchangeMemory& memory, std::size_t count, const SimDateTime& now);

} // namespace orvel::sim
