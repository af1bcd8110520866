/*
 * Builds the starting state of a simulated pair of exchanges and answers questions about their
 * stored configuration. The configuration lives in fixed byte blocks that start zeroed, so the
 * set-up code writes only the bytes that differ and short texts end in zeros by themselves.
 * FactoryState fixes each unit's port count first, then fills ports, number plan and subscriber
 * records in that order, because the later steps read what the earlier ones wrote. The number plan
 * afterwards decides which subscribers exist and whether the system counts as networked.
 */
#include "ExchangeMemory.h"

#include "CallRecords.h"
#include "SimProtocol.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace orvel::sim {

namespace {

// Port record: flags, own number, MSN slots, then the MSN assignment.
constexpr std::size_t kPortFlagsOffset = 0;
constexpr std::size_t kMsnSlotOffset = 25;
constexpr std::size_t kMsnSlotSize = 9;
constexpr std::size_t kMsnEntrySize = 8;
constexpr std::uint8_t kPortExternalMultipoint = 0x92; // external, configured, point-to-multipoint
constexpr std::uint8_t kPortInternal = 0x42;           // internal S0 bus, configured
constexpr std::uint8_t kPortNetworked = 0xC2;          // link to the other exchange, configured

// Permissions: three masks, then the external class per subscriber.
constexpr std::size_t kMasterMaskOffset = 0;
// The three masks take four bytes each, so the class bytes start at 12 and run to 41 for the 30
// subscribers.
constexpr std::size_t kExternalClassOffset = 12;
constexpr std::uint8_t kFullExternal = 5;

// Distribution: the first mask rings for call variant 1; the forwarding time at 48.
constexpr std::size_t kForwardingTimeOffset = 48;

// Charge settings.
constexpr std::size_t kPrintMaskOffset = 4;
constexpr std::size_t kNumberFullMaskOffset = 8;
// One factor byte per subscriber, 52 to 81, directly behind the base factor at 51.
constexpr std::size_t kFactorOffset = 52;
constexpr std::size_t kChargeFlagsOffset = 83;
constexpr std::size_t kLinesPerPageOffset = 87;
constexpr std::uint8_t kChargeOutputV24Port2 = 0x01;
constexpr std::uint8_t kRecordIncomingCalls = 0x04;

// Control contacts: BCD times, actor times and actions, signalling text.
constexpr std::size_t kActor1TimeOffset = 4;
constexpr std::size_t kActor1ActionOffset = 8;
constexpr std::size_t kIsdnSignalTextOffset = 86;
constexpr std::uint8_t kActorDoNotSwitch = 2;

// Signalling.
constexpr std::size_t kUserSignalTextOffset = 0;
constexpr std::size_t kCountryCodeOffset = 40;
constexpr std::size_t kAreaCodeOffset = 47;
constexpr std::size_t kHoldMusicOffset = 78;
constexpr std::size_t kFeatureFlagsOffset = 79;

// Subscriber record.
constexpr std::size_t kSlotKindOffset = 0;
constexpr std::size_t kChargeSumOffset = 1;
constexpr std::size_t kNumberValueOffset = 5;
constexpr std::size_t kWakeMinuteOffset = 8;
constexpr std::size_t kPermFlags1Offset = 10;
constexpr std::size_t kPermFlags3Offset = 12;
constexpr std::size_t kRingTimeOffset = 122;
constexpr std::size_t kTerminalCodeOffset = 123;
// The analog and door intercom kinds are base values to which SlotKind adds the position within
// the group; the two ISDN kinds are used unchanged for a whole port.
constexpr std::uint8_t kAnalogKind = 0x20;
constexpr std::uint8_t kDoorIntercomKind = 0x28;
constexpr std::uint8_t kIsdnPort2Kind = 0x41;
constexpr std::uint8_t kIsdnPort3Kind = 0x42;
constexpr std::uint8_t kTerminalTelephone = 0x11;
constexpr std::uint8_t kTerminalDoorIntercom = 0x18;
constexpr std::uint8_t kTerminalIsdn = 0x81;
constexpr std::uint8_t kNewPermFlags1 = 0x7D;
constexpr std::uint8_t kDefaultRingTime = 15;

// Subscriber slots: 8 analog, 2 door intercoms, then 10 per internal ISDN port.
constexpr std::size_t kFirstDoorIntercom = 8;
constexpr std::size_t kFirstPort2Slot = 10;
constexpr std::size_t kFirstPort3Slot = 20;

// A fixed value, unlike the EEPROM checksum, which is calculated from the blocks on request.
constexpr std::uint16_t kFactoryEpromChecksum = 0x3A7C;

// Copies the characters without a terminator, so the bytes behind them must already be zero. The
// caller has to keep offset plus text length within N.
template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& block, std::size_t offset, std::string_view text) {
    std::memcpy(block.data() + offset, text.data(), text.size());
}

// Stores the lowest byte first, whatever the host's byte order: 0x3FFFFFFF becomes FF FF FF 3F.
// The four bytes from offset on must lie inside the block.
template <std::size_t N>
void PutLe32(std::array<std::uint8_t, N>& block, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The number must have at most three digits, or it would run into the next slot. Two-digit numbers
// leave the third byte zero, which ends the number for internalNumber().
void PutInternalNumber(ExchangeUnit& unit, std::size_t slot, unsigned number) {
    const std::string digits = std::to_string(number);
    PutText(unit.numberPlan, kInternalNumberOffset + kInternalNumberSize * slot, digits);
}

// Internal numbers 11..18, 91, 92 and groups of five per internal ISDN port, as a new
// configuration numbers them; B uses 41..48, 93, 94 and 60.. for its port 2.
void NumberSubscribers(ExchangeUnit& unit, bool isA) {
    for (std::size_t k = 0; k < kFirstDoorIntercom; ++k) {
        PutInternalNumber(unit, k, static_cast<unsigned>((isA ? 11 : 41) + k));
    }
    PutInternalNumber(unit, kFirstDoorIntercom, isA ? 91 : 93);
    PutInternalNumber(unit, kFirstDoorIntercom + 1, isA ? 92 : 94);
    // Only the first five of a port's ten slots get a number; 15 to 19 stay empty and so count as
    // absent. The port count must be set before this runs.
    if (unit.portCount >= 2) {
        for (std::size_t k = 0; k < 5; ++k) {
            PutInternalNumber(unit, kFirstPort2Slot + k,
                              static_cast<unsigned>((isA ? 20 : 60) + k));
        }
    }
    if (isA && unit.portCount >= 3) {
        for (std::size_t k = 0; k < 5; ++k) {
            PutInternalNumber(unit, kFirstPort3Slot + k, static_cast<unsigned>(30 + k));
        }
    }
}

// Port 1 leads outside on A and to the other exchange on B; the remaining ports the model has
// become internal buses. Records of ports beyond portCount stay zero.
void SetUpPorts(ExchangeUnit& unit, bool isA) {
    PortRecord& first = unit.ports[0];
    if (isA) {
        first[kPortFlagsOffset] = kPortExternalMultipoint;
        static constexpr const char* kMsns[] = {"4711001", "4711002", "4711003"};
        for (std::size_t i = 0; i < std::size(kMsns); ++i) {
            // Seven digits in a nine-byte slot leave two zero bytes behind the number.
            std::memcpy(first.data() + kMsnSlotOffset + kMsnSlotSize * i, kMsns[i],
                        std::strlen(kMsns[i]));
            // MSN i rings analog subscribers 2i and 2i+1.
            const std::uint32_t mask = 0x3U << (2 * i);
            // The mask is stored lowest byte first behind the port setup. For i = 2 it is 0x3 << 4
            // = 0x30, bits 4 and 5, written as 30 00 00 00 at 115 + 16 = 131.
            for (std::size_t b = 0; b < 4; ++b) {
                first[kPortSetupSize + kMsnEntrySize * i + b] =
                    static_cast<std::uint8_t>(mask >> (8 * b));
            }
        }
    } else {
        first[kPortFlagsOffset] = kPortNetworked;
    }
    for (int port = 1; port < unit.portCount; ++port) {
        unit.ports[static_cast<std::size_t>(port)][kPortFlagsOffset] = kPortInternal;
    }
}

// Analog slot 3 gives 0x23 and the second door intercom, slot 9, gives 0x29. Slots from 20 up get
// the port 3 kind.
std::uint8_t SlotKind(std::size_t slot) {
    if (slot < kFirstDoorIntercom) {
        return static_cast<std::uint8_t>(kAnalogKind + slot);
    }
    if (slot < kFirstPort2Slot) {
        return static_cast<std::uint8_t>(kDoorIntercomKind + (slot - kFirstDoorIntercom));
    }
    return slot < kFirstPort3Slot ? kIsdnPort2Kind : kIsdnPort3Kind;
}

std::uint8_t TerminalCode(std::size_t slot) {
    if (slot < kFirstDoorIntercom) {
        return kTerminalTelephone;
    }
    return slot < kFirstPort2Slot ? kTerminalDoorIntercom : kTerminalIsdn;
}

// Must run after NumberSubscribers, since hasSubscriber() looks at the number plan. Kind and
// terminal code are set for all 30 slots, the other fields just for numbered ones.
void SetUpSubscribers(ExchangeUnit& unit) {
    for (std::size_t slot = 0; slot < kSubscriberCount; ++slot) {
        SubscriberRecord& record = unit.subscribers[slot];
        record[kSlotKindOffset] = SlotKind(slot);
        record[kTerminalCodeOffset] = TerminalCode(slot);
        if (!unit.hasSubscriber(slot)) {
            continue;
        }
        // Gives each numbered slot a different sum, so mixed-up records show: slot 0 holds 137,
        // slot 9 holds 1370, stored as 5A 05 00 00.
        const auto chargeSum = static_cast<std::uint32_t>(137 * (slot + 1));
        PutLe32(record, kChargeSumOffset, chargeSum);
        // The value is binary, not text: the digits 11 are stored as 0x0B. The numbers given out
        // here go up to 94 and fit in one byte.
        record[kNumberValueOffset] = static_cast<std::uint8_t>(unit.internalNumber(slot));
        record[kWakeMinuteOffset] = 0x00;
        record[kWakeMinuteOffset + 1] = 0x07; // wake-up at 07:00, switched off
        record[kPermFlags1Offset] = kNewPermFlags1;
        // The class sits from bit 2 upwards in this byte, so class 5 is stored as 0x14. It matches
        // the class written to the permissions block.
        record[kPermFlags3Offset] = static_cast<std::uint8_t>(kFullExternal << 2);
        record[kRingTimeOffset] = kDefaultRingTime;
    }
}

// Fills one unit from its port count, which the caller must have set. Ports and number plan come
// before the subscriber records that depend on them.
void SetUpUnit(ExchangeUnit& unit, bool isA, bool cascade) {
    SetUpPorts(unit, isA);
    NumberSubscribers(unit, isA);
    // B is marked networked even without a cascade; whether it takes part is decided by A's mode
    // byte, which networked() reads.
    unit.numberPlan[kOperatingModeOffset] =
        cascade || !isA ? kOperatingModeNetworked : kOperatingModeSingle;

    PutLe32(unit.permissions, kMasterMaskOffset, 0x1); // the first analog telephone is master
    std::fill_n(unit.permissions.begin() + kExternalClassOffset, kSubscriberCount, kFullExternal);

    PutLe32(unit.distribution, 0, 0x3); // call variant 1 rings the first two telephones
    unit.distribution[kForwardingTimeOffset] = 20;

    // 0x3FFFFFFF has the lowest 30 bits set, one for each subscriber slot.
    PutLe32(unit.chargeSettings, kPrintMaskOffset, 0x3FFFFFFF);
    PutLe32(unit.chargeSettings, kNumberFullMaskOffset, 0x3FFFFFFF);
    unit.chargeSettings[kBaseFactorOffset] = kDefaultUnitPrice;
    std::fill_n(unit.chargeSettings.begin() + kFactorOffset, kSubscriberCount,
                std::uint8_t{kDefaultUnitPrice});
    unit.chargeSettings[kChargeFlagsOffset] = kChargeOutputV24Port2 | kRecordIncomingCalls;
    unit.chargeSettings[kLinesPerPageOffset] = 60;

    unit.controlContacts[0] = 0x00; // sensor active 22:00 to 06:00 (BCD)
    // The minute byte comes before the hour byte, so 00 22 reads as 22:00.
    unit.controlContacts[1] = 0x22;
    unit.controlContacts[2] = 0x00;
    unit.controlContacts[3] = 0x06;
    unit.controlContacts[kActor1TimeOffset] = 10;
    unit.controlContacts[kActor1TimeOffset + 2] = 10;
    unit.controlContacts[kActor1ActionOffset] = kActorDoNotSwitch;
    unit.controlContacts[kActor1ActionOffset + 1] = kActorDoNotSwitch;
    PutText(unit.controlContacts, kIsdnSignalTextOffset, isA ? "Anlage A" : "Anlage B");

    SetUpSubscribers(unit);
}

// The log starts with a two-byte entry count, followed by entries of seven bytes. Sixteen entries
// fill it exactly: 2 + 16 * 7 = 114.
void SetUpProtocolLog(std::array<std::uint8_t, kProtocolLogSize>& log) {
    struct Entry {
        std::uint16_t function, line, error;
        std::uint8_t task;
    };
    static constexpr Entry kEntries[] = {
        {0x0102, 311, 0x0004, 0x03}, {0x0A10, 1207, 0x0011, 0x05}, {0x0305, 88, 0x0102, 0x01}};
    WriteLe16(log, 0, static_cast<std::uint16_t>(std::size(kEntries)));
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        // The third entry starts at 2 + 7 * 2 = 16; its task byte is the last of the seven, at 22.
        const std::size_t at = 2 + kProtocolLogEntrySize * i;
        WriteLe16(log, at, kEntries[i].function);
        WriteLe16(log, at + 2, kEntries[i].line);
        WriteLe16(log, at + 4, kEntries[i].error);
        log[at + 6] = kEntries[i].task;
    }
}

} // namespace

// The range check has to come first, as it keeps a slot of 30 or more from reading past the
// internal numbers.
bool ExchangeUnit::hasSubscriber(std::size_t slot) const {
    return slot < kSubscriberCount &&
           numberPlan[kInternalNumberOffset + kInternalNumberSize * slot] != 0;
}

// Stops at the first zero byte or after three characters and skips anything that is not a digit.
// Leading zeros are lost, so the text 07 gives 7.
unsigned ExchangeUnit::internalNumber(std::size_t slot) const {
    if (!hasSubscriber(slot)) {
        return 0;
    }
    unsigned value = 0;
    const std::size_t at = kInternalNumberOffset + kInternalNumberSize * slot;
    for (std::size_t i = 0; i < kInternalNumberSize && numberPlan[at + i] != 0; ++i) {
        const std::uint8_t c = numberPlan[at + i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

bool ExchangeMemory::networked() const {
    return a.numberPlan[kOperatingModeOffset] == kOperatingModeNetworked;
}

// Changes A's mode byte alone. That byte is part of the number plan, so it also goes into
// eepromChecksum().
void ExchangeMemory::setNetworked(bool on) {
    a.numberPlan[kOperatingModeOffset] = on ? kOperatingModeNetworked : kOperatingModeSingle;
}

// Carries one running sum through the blocks of A, then B, then the shared ones. The call stores,
// version text, protocol log and service state are left out, so adding a call record does not
// change the result. A new configuration block has to be added here to be covered.
std::uint16_t ExchangeMemory::eepromChecksum() const {
    std::uint16_t sum = 0;
    for (const ExchangeUnit* unit : {&a, &b}) {
        for (const PortRecord& port : unit->ports) {
            sum = FrameChecksum(port, sum);
        }
        sum = FrameChecksum(unit->numberPlan, sum);
        sum = FrameChecksum(unit->permissions, sum);
        sum = FrameChecksum(unit->distribution, sum);
        sum = FrameChecksum(unit->chargeSettings, sum);
        sum = FrameChecksum(unit->controlContacts, sum);
        for (const SubscriberRecord& record : unit->subscribers) {
            sum = FrameChecksum(record, sum);
        }
    }
    sum = FrameChecksum(signalling, sum);
    sum = FrameChecksum(speedDial, sum);
    sum = FrameChecksum(localArea, sum);
    return FrameChecksum(barred, sum);
}

// Dropping before adding keeps the store at 1000 records at most: the 1001st pushes out the first.
void ExchangeMemory::addChargeRecord(const ChargeRecord& record) {
    if (chargeStore.size() >= kChargeStoreCapacity) {
        chargeStore.pop_front();
    }
    chargeStore.push_back(record);
}

void ExchangeMemory::addIncomingRecord(const IncomingRecord& record) {
    if (incomingStore.size() >= kIncomingStoreCapacity) {
        incomingStore.pop_front();
    }
    incomingStore.push_back(record);
}

std::uint32_t ExchangeMemory::unitPrice() const {
    const std::uint8_t factor = a.chargeSettings[kBaseFactorOffset];
    return factor != 0 ? factor : kDefaultUnitPrice;
}

int PortCountOfModel(int model) {
    return model >= 180 && model <= 182 ? model - 179 : 0;
}

// The reverse of PortCountOfModel for 1 to 3 ports. The argument is not checked, so callers limit
// it first.
int ModelOfPortCount(int portCount) {
    return 179 + portCount;
}

std::string DefaultVersionText(Family family, int portCount) {
    // A count outside 1 to 3 is pulled to the nearest limit, so 0 yields a text starting with E180
    // for a VIZIVUV.
    const int count = std::clamp(portCount, 1, static_cast<int>(kMaxPorts));
    if (family == Family::Vizivuv) {
        return "E" + std::to_string(ModelOfPortCount(count)) + " V2.11 17.03.97";
    }
    return "D IS-" + std::to_string(count) + " V2.11 17.03.97";
}

// Looks at the first character alone; an empty text counts as a DEVUZI.
Family FamilyOfVersionText(const std::string& text) {
    return !text.empty() && text[0] == 'E' ? Family::Vizivuv : Family::Devuzi;
}

ExchangeMemory FactoryState(const FactorySettings& settings, const SimDateTime& now) {
    ExchangeMemory memory;
    // An unknown model number gives 0 ports and is raised to 1, because port 1 is set up on every
    // unit.
    memory.a.portCount = std::max(1, PortCountOfModel(settings.modelA));
    memory.b.portCount = std::max(1, PortCountOfModel(settings.modelB));
    SetUpUnit(memory.a, true, settings.cascade);
    SetUpUnit(memory.b, false, settings.cascade);

    PutText(memory.signalling, kUserSignalTextOffset, "Zentrale");
    PutText(memory.signalling, kCountryCodeOffset, "49");
    PutText(memory.signalling, kAreaCodeOffset, "030");
    memory.signalling[kHoldMusicOffset] = 1;
    memory.signalling[kFeatureFlagsOffset] = 0x01; // call transfer on, 98/99 and private calls on

    static constexpr const char* kSpeedDial[] = {"0301234567", "0891234567", "004112345678", "110",
                                                 "0221987654"};
    for (std::size_t i = 0; i < std::size(kSpeedDial); ++i) {
        PutText(memory.speedDial, kSpeedDialEntrySize * i, kSpeedDial[i]);
    }
    static constexpr const char* kLocalArea[] = {"030", "0331", "03328"};
    // Entries are six bytes, so the five digits of 03328 still leave a zero behind them.
    for (std::size_t i = 0; i < std::size(kLocalArea); ++i) {
        PutText(memory.localArea, kShortListEntrySize * i, kLocalArea[i]);
    }
    static constexpr const char* kBarred[] = {"0190", "00"};
    for (std::size_t i = 0; i < std::size(kBarred); ++i) {
        PutText(memory.barred, kShortListEntrySize * i, kBarred[i]);
    }

    // Needs A's number plan in place, since the records cycle through its numbered subscribers.
    // The end times lie 90 and 60 minutes before now.
    FillChargeStore(memory, 6, AddMinutes(now, -90));
    FillIncomingStore(memory, 4, AddMinutes(now, -60));
    memory.versionText = DefaultVersionText(settings.family, memory.a.portCount);
    memory.epromChecksum = kFactoryEpromChecksum;
    SetUpProtocolLog(memory.protocolLog);
    return memory;
}

} // namespace orvel::sim
