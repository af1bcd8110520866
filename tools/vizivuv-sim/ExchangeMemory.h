#pragma once
// What the simulated exchange remembers: the configuration blocks of exchanges A and B, the
// speed-dial lists, the subscriber records, the charge and incoming-call stores, the version text,
// the checksums, the protocol log, and what the service commands last switched.

#include "SimClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace orvel::sim {

enum class Family { Vizivuv, Devuzi };

inline constexpr std::size_t kMaxPorts = 3;
inline constexpr std::size_t kPortRecordSize = 195;
inline constexpr std::size_t kPortSetupSize = 115;
inline constexpr std::size_t kMsnAssignmentSize = 80;
inline constexpr std::size_t kNumberPlanSize = 100;
inline constexpr std::size_t kPermissionsSize = 50;
inline constexpr std::size_t kDistributionSize = 50;
inline constexpr std::size_t kChargeSettingsSize = 88;
inline constexpr std::size_t kControlContactsSize = 119;
inline constexpr std::size_t kSignallingSize = 112;
inline constexpr std::size_t kSpeedDialEntries = 200;
inline constexpr std::size_t kSpeedDialEntrySize = 25;
inline constexpr std::size_t kSpeedDialListEntries = 8;
inline constexpr std::size_t kSpeedDialListSize = kSpeedDialListEntries * kSpeedDialEntrySize;
inline constexpr std::size_t kShortListSize = 120;
inline constexpr std::size_t kShortListEntrySize = 6;
inline constexpr std::size_t kSubscriberCount = 30;
inline constexpr std::size_t kSubscriberRecordSize = 124;
inline constexpr std::size_t kChargeRecordSize = 23;
inline constexpr std::size_t kIncomingRecordSize = 17;
inline constexpr std::size_t kChargeStoreCapacity = 1000;
inline constexpr std::size_t kIncomingStoreCapacity = 75;
inline constexpr std::size_t kProtocolLogSize = 114;
inline constexpr std::size_t kProtocolLogEntries = 16;
inline constexpr std::size_t kProtocolLogEntrySize = 7;

// Number plan: 9 bytes main exchange number, 30 internal numbers of 3 bytes, operating mode.
inline constexpr std::size_t kInternalNumberOffset = 9;
inline constexpr std::size_t kInternalNumberSize = 3;
inline constexpr std::size_t kOperatingModeOffset = 99;
inline constexpr std::uint8_t kOperatingModeSingle = 1;
inline constexpr std::uint8_t kOperatingModeNetworked = 4;

// Charge settings: the unit price in pfennig.
inline constexpr std::size_t kBaseFactorOffset = 51;
inline constexpr std::uint32_t kDefaultUnitPrice = 12;

using ChargeRecord = std::array<std::uint8_t, kChargeRecordSize>;
using IncomingRecord = std::array<std::uint8_t, kIncomingRecordSize>;
using PortRecord = std::array<std::uint8_t, kPortRecordSize>;
using SubscriberRecord = std::array<std::uint8_t, kSubscriberRecordSize>;

struct ExchangeUnit {
    // The hardware: 1, 2 or 3 S0 ports (models 180, 181, 182). Not writable over the line.
    int portCount = 3;
    std::array<PortRecord, kMaxPorts> ports{};
    std::array<std::uint8_t, kNumberPlanSize> numberPlan{};
    std::array<std::uint8_t, kPermissionsSize> permissions{};
    std::array<std::uint8_t, kDistributionSize> distribution{};
    std::array<std::uint8_t, kChargeSettingsSize> chargeSettings{};
    std::array<std::uint8_t, kControlContactsSize> controlContacts{};
    std::array<SubscriberRecord, kSubscriberCount> subscribers{};

    // A subscriber slot exists when the number plan gives it an internal number.
    bool hasSubscriber(std::size_t slot) const;
    // The internal number of a slot as a value (the digits 2 and 7 give 27); 0 when absent.
    unsigned internalNumber(std::size_t slot) const;
};

// What the service commands last switched, for tests and the status command.
struct ServiceState {
    std::uint8_t call = 0x80;                                 // 0x80 + call type; 0x80 = no call
    std::uint8_t tone = 0;                                    // 0 = no tone
    std::array<std::uint8_t, kMaxPorts> s0{0xFF, 0xFF, 0xFF}; // last function per port, FF = off
};

struct ExchangeMemory {
    ExchangeUnit a;
    ExchangeUnit b;
    std::array<std::uint8_t, kSignallingSize> signalling{};
    std::array<std::uint8_t, kSpeedDialEntries * kSpeedDialEntrySize> speedDial{};
    std::array<std::uint8_t, kShortListSize> localArea{};
    std::array<std::uint8_t, kShortListSize> barred{};
    std::deque<ChargeRecord> chargeStore;     // oldest first
    std::deque<IncomingRecord> incomingStore; // oldest first
    std::string versionText;
    std::uint16_t epromChecksum = 0;
    std::array<std::uint8_t, kProtocolLogSize> protocolLog{};
    ServiceState service;

    // Exchange B answers only while A's number plan says the system is networked.
    bool networked() const;
    void setNetworked(bool on);
    // The EEPROM holds the configuration, so its checksum follows every write.
    std::uint16_t eepromChecksum() const;
    // The stores drop their oldest record when full.
    void addChargeRecord(const ChargeRecord& record);
    void addIncomingRecord(const IncomingRecord& record);
    // Unit price for placed calls: A's base factor, or 12 pfennig when it is 0.
    std::uint32_t unitPrice() const;
};

// 180 -> 1, 181 -> 2, 182 -> 3; 0 for anything else.
int PortCountOfModel(int model);
int ModelOfPortCount(int portCount);
// A VIZIVUV's text starts with 'E', a DEVUZI's with another letter.
std::string DefaultVersionText(Family family, int portCount);
Family FamilyOfVersionText(const std::string& text);

struct FactorySettings {
    Family family = Family::Vizivuv;
    int modelA = 182;
    int modelB = 180;
    bool cascade = false;
};

// A plausible exchange as delivered: A with an external port 1 and internal ports 2 and 3,
// numbered subscribers, some speed-dial numbers, records in both stores and a protocol log.
ExchangeMemory FactoryState(const FactorySettings& settings, const SimDateTime& now);

} // namespace orvel::sim
