#pragma once
// The subscriber data: 7440 bytes, the content of a .tln file. One 124-byte record per
// subscriber slot, 30 for exchange A and then 30 for exchange B; no header.

#include "data/ImageFields.h"

#include <cstdint>
#include <string>

namespace orvel {

/// Terminal codes of a subscriber record.
inline constexpr std::uint8_t kTerminalTelephone = 0x11;
inline constexpr std::uint8_t kTerminalAnsweringMachine = 0x14;
inline constexpr std::uint8_t kTerminalFax = 0x22;
inline constexpr std::uint8_t kTerminalModem = 0x42;
inline constexpr std::uint8_t kTerminalMultifunction = 0x77;
inline constexpr std::uint8_t kTerminalFourWireDoorIntercom = 0x78;
inline constexpr std::uint8_t kTerminalDoorIntercomSlot = 0x18;
inline constexpr std::uint8_t kTerminalIsdn = 0x81;

/// Kind of port in bits 7..4 of a record's slot kind.
inline constexpr std::uint8_t kSlotKindAnalog = 2;
inline constexpr std::uint8_t kSlotKindIsdn = 4;

/// The charge sum the page shows: stored values from this on carry an offset.
inline constexpr std::uint32_t kChargeDisplayThreshold = 0x5A5A5A5A;
inline constexpr std::uint32_t kChargeDisplayOffset = 0x5A540006;

/// The charge sum as the subscriber page shows it; the printed and saved lists use the stored
/// value.
constexpr std::uint32_t ChargeSumForDisplay(std::uint32_t stored) {
    return stored >= kChargeDisplayThreshold ? stored - kChargeDisplayOffset : stored;
}
/// Pfennig as "%lu,%02lu" (no currency).
std::string FormatPfennig(std::uint64_t pfennig);

template <typename B>
class BasicSubscriberRecord : public ByteView<B, 124> {
    using Base = ByteView<B, 124>;

public:
    using Base::Base;

    static constexpr std::size_t kSlotKind = 0;
    static constexpr std::uint8_t kDoorIntercomBit = 0x08;
    static constexpr std::uint8_t kPortNumberMask = 0x07;
    static constexpr std::size_t kChargeSum = 1;
    static constexpr std::size_t kNumber = 5;
    static constexpr std::size_t kFeatures = 6;
    static constexpr std::size_t kRingFlags = 7;
    static constexpr std::size_t kWakeMinute = 8;
    static constexpr std::size_t kWakeHour = 9;
    static constexpr std::size_t kPermFlags1 = 10;
    static constexpr std::size_t kPermFlags2 = 11;
    static constexpr std::size_t kPermFlags3 = 12;
    static constexpr std::size_t kPermFlags4 = 15;
    static constexpr std::size_t kForwardBusy = 22;
    static constexpr std::size_t kForwardNumber = 72;
    static constexpr std::size_t kForwardSize = 25;
    static constexpr std::size_t kRingTime = 122;
    static constexpr std::size_t kTerminalCode = 123;

    // features
    static constexpr std::uint8_t kCallWaitingProtection = 0x01;
    static constexpr std::uint8_t kIntrusionProtection = 0x02;
    static constexpr std::uint8_t kCallProtection = 0x04;
    static constexpr std::uint8_t kBabyCall = 0x08;
    static constexpr std::uint8_t kRoomMonitoring = 0x10;
    static constexpr std::uint8_t kClir = 0x20;
    static constexpr std::uint8_t kColr = 0x40;
    // ringFlags
    static constexpr std::uint8_t kSecondRinger1 = 0x01;
    static constexpr std::uint8_t kSecondRinger2 = 0x02;
    static constexpr std::uint8_t kWakeUpCall = 0x80;
    // permission flags as configured
    static constexpr std::uint8_t kPerm1IntrusionProtect = 0x02;
    static constexpr std::uint8_t kPerm1NewRecordBits = 0x7D;
    static constexpr std::uint8_t kPerm2MayIntrude = 0x10;
    static constexpr std::uint8_t kPerm3ClassMask = 0x1C;
    static constexpr int kPerm3ClassShift = 2;
    static constexpr std::uint8_t kPerm4MasterMask = 0x30;
    static constexpr std::uint8_t kPerm4Master = 0x10;

    std::uint8_t slotKind() const { return this->u8(kSlotKind); }
    void setSlotKind(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kSlotKind, value);
    }
    /// kSlotKindAnalog or kSlotKindIsdn for a valid record.
    std::uint8_t portKind() const { return slotKind() >> 4; }
    bool isDoorIntercom() const { return (slotKind() & kDoorIntercomBit) != 0; }
    /// Number of the port or intercom, 1..8.
    unsigned portNumber() const { return (slotKind() & kPortNumberMask) + 1u; }

    /// Pfennig as stored.
    std::uint32_t chargeSum() const { return this->u32(kChargeSum); }
    void setChargeSum(std::uint32_t value) const requires Base::kMutable {
        this->setU32(kChargeSum, value);
    }
    /// "%lu,%02lu DM" after the display rule.
    std::string chargeDisplayText() const {
        return FormatPfennig(ChargeSumForDisplay(chargeSum())) + " DM";
    }
    /// The internal number as a byte value (digits 2 and 7 give 27).
    std::uint8_t number() const { return this->u8(kNumber); }
    void setNumber(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kNumber, value);
    }
    std::uint8_t features() const { return this->u8(kFeatures); }
    bool hasFeature(std::uint8_t bit) const { return (features() & bit) != 0; }
    void setFeature(std::uint8_t bit, bool on) const requires Base::kMutable {
        this->setBits(kFeatures, bit, on ? 0xFF : 0);
    }
    std::uint8_t ringFlags() const { return this->u8(kRingFlags); }
    bool hasRingFlag(std::uint8_t bit) const { return (ringFlags() & bit) != 0; }
    void setRingFlag(std::uint8_t bit, bool on) const requires Base::kMutable {
        this->setBits(kRingFlags, bit, on ? 0xFF : 0);
    }
    /// The wake-up time bytes as stored (BCD; 0xFF counts as 0).
    std::uint8_t wakeMinuteBcd() const { return this->u8(kWakeMinute); }
    std::uint8_t wakeHourBcd() const { return this->u8(kWakeHour); }
    /// The wake-up time as numbers; an unset byte (0xFF) reads as 0.
    std::uint8_t wakeMinute() const { return wakeNumber(kWakeMinute); }
    std::uint8_t wakeHour() const { return wakeNumber(kWakeHour); }
    void setWakeMinute(unsigned minute) const requires Base::kMutable {
        this->setU8(kWakeMinute, NumberToBcd(minute));
    }
    void setWakeHour(unsigned hour) const requires Base::kMutable {
        this->setU8(kWakeHour, NumberToBcd(hour));
    }
    std::uint8_t permFlags(unsigned which) const { return this->u8(permOffset(which)); }
    void setPermFlags(unsigned which, std::uint8_t value) const requires Base::kMutable {
        this->setU8(permOffset(which), value);
    }
    std::string forwardBusy() const { return this->text(kForwardBusy, kForwardSize); }
    void setForwardBusy(std::string_view digits) const requires Base::kMutable {
        this->setText(kForwardBusy, kForwardSize, digits);
    }
    /// Immediate when the ring time is 0, after the ring time otherwise.
    std::string forwardNumber() const { return this->text(kForwardNumber, kForwardSize); }
    void setForwardNumber(std::string_view digits) const requires Base::kMutable {
        this->setText(kForwardNumber, kForwardSize, digits);
    }
    std::uint8_t ringTime() const { return this->u8(kRingTime); }
    void setRingTime(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kRingTime, value);
    }
    std::uint8_t terminalCode() const { return this->u8(kTerminalCode); }
    void setTerminalCode(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kTerminalCode, value);
    }

private:
    static constexpr std::uint8_t kWakeUnset = 0xFF;

    std::uint8_t wakeNumber(std::size_t offset) const {
        const std::uint8_t bcd = this->u8(offset);
        return bcd == kWakeUnset ? 0 : BcdToNumber(bcd);
    }
    static std::size_t permOffset(unsigned which) {
        static constexpr std::size_t kOffsets[] = {kPermFlags1, kPermFlags2, kPermFlags3,
                                                   kPermFlags4};
        return kOffsets[Base::checkedIndex(which - 1, 4)];
    }
};

template <typename B>
class BasicTlnImage : public ByteView<B, kTlnImageSize> {
    using Base = ByteView<B, kTlnImageSize>;

public:
    using Base::Base;

    static constexpr std::size_t kRecordSize = 124;
    static constexpr std::size_t kExchangeB = 3720;

    BasicSubscriberRecord<B> record(Exchange exchange, SubscriberIndex k) const {
        const std::size_t offset = (exchange == Exchange::A ? 0 : kExchangeB) +
                                   kRecordSize * Base::checkedIndex(k, kSubscriberCount);
        return BasicSubscriberRecord<B>(this->part(offset, kRecordSize));
    }
};

using SubscriberRecord = BasicSubscriberRecord<std::uint8_t>;
using ConstSubscriberRecord = BasicSubscriberRecord<const std::uint8_t>;
using TlnImage = BasicTlnImage<std::uint8_t>;
using ConstTlnImage = BasicTlnImage<const std::uint8_t>;

} // namespace orvel
