#pragma once
// The configuration image: 2135 bytes, byte for byte the content of a .cfg file and, cut at the
// offsets below, the blocks the exchange sends and receives. Most blocks exist once per
// exchange. Bytes the views do not name are kept as the exchange delivered them.

#include "data/ImageFields.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvel {

/// The exchange model; its value is the number of ISDN ports minus one.
enum class ExchangeType : std::uint8_t { Vizivuv180 = 0, Vizivuv181 = 1, Vizivuv182 = 2 };

/// What an ISDN port is used for (bits 7..6 of its flags).
enum class PortUse : std::uint8_t {
    None = 0,
    Internal = 1,  ///< S0 bus for ISDN terminals
    External = 2,  ///< line to the public network
    Networked = 3, ///< link to the other exchange
};

/// Connection type of an external port (bit 4 of its flags).
enum class LineType : std::uint8_t { PointToPoint = 0, PointToMultipoint = 1 };

/// Exchange A's number plan byte 99.
enum class OperatingMode : std::uint8_t {
    None = 0, ///< a new image: no mode chosen yet
    Single = 1,
    SubExchangeNear = 2,
    SubExchangeFar = 3,
    Networked = 4, ///< exchanges A and B; only then do B's blocks mean anything
};

/// Outside-line permission of a subscriber; the letters the lists show, in value order.
enum class ExternalClass : std::uint8_t {
    None = 0,
    SemiExternal = 1,
    Local = 2,
    NearZone = 3,
    National = 4,
    Full = 5,
};
inline constexpr std::string_view kExternalClassLetters = "KHONIV";

/// Kind of terminal on an analog port; the letters the lists show, in value order.
enum class TerminalType : std::uint8_t {
    Telephone = 0,
    AnsweringMachine = 1,
    Fax = 2,
    Modem = 3,
    Multifunction = 4,
    FourWireDoorIntercom = 5, ///< only on analog subscriber 0
};
inline constexpr std::string_view kTerminalTypeLetters = "TAFMuD";

inline constexpr std::size_t kPortsPerExchange = 3;
inline constexpr std::size_t kMsnCount = 10;

/// One ISDN port: its use and numbers (115 bytes), then its MSN assignment (80 bytes).
template <typename B>
class BasicPortRecord : public ByteView<B, 195> {
    using Base = ByteView<B, 195>;

public:
    using Base::Base;

    static constexpr std::size_t kFlags = 0;
    static constexpr std::uint8_t kUseMask = 0xC0;
    static constexpr int kUseShift = 6;
    static constexpr std::uint8_t kLineTypeBit = 0x10;
    static constexpr std::uint8_t kConfiguredMask = 0x0E;
    static constexpr std::uint8_t kConfiguredValue = 0x02; ///< what the port page writes
    static constexpr std::size_t kOwnNumber = 1;
    static constexpr std::size_t kOwnNumberSize = 11;
    static constexpr std::size_t kMsn = 25;
    static constexpr std::size_t kMsnSize = 9;
    static constexpr std::size_t kMsnAssignment = 115;
    static constexpr std::size_t kMsnAssignmentSize = 8;
    /// The second word of an assignment entry holds exchange B's subscribers.
    static constexpr std::size_t kMsnMaskB = 4;

    std::uint8_t flags() const { return this->u8(kFlags); }
    void setFlags(std::uint8_t value) const requires Base::kMutable { this->setU8(kFlags, value); }
    PortUse use() const { return static_cast<PortUse>((flags() & kUseMask) >> kUseShift); }
    void setUse(PortUse value) const requires Base::kMutable {
        this->setBits(kFlags, kUseMask, static_cast<std::uint8_t>(value) << kUseShift);
    }
    /// Any value of bits 3..1 but 000 means configured.
    bool configured() const { return (flags() & kConfiguredMask) != 0; }
    void setConfigured(bool on) const requires Base::kMutable {
        this->setBits(kFlags, kConfiguredMask, on ? kConfiguredValue : 0);
    }
    LineType lineType() const {
        return (flags() & kLineTypeBit) ? LineType::PointToMultipoint : LineType::PointToPoint;
    }
    void setLineType(LineType value) const requires Base::kMutable {
        this->setBits(kFlags, kLineTypeBit, value == LineType::PointToMultipoint ? 0xFF : 0);
    }

    std::string ownNumber() const { return this->text(kOwnNumber, kOwnNumberSize); }
    void setOwnNumber(std::string_view digits) const requires Base::kMutable {
        this->setText(kOwnNumber, kOwnNumberSize, digits);
    }
    std::string msn(std::size_t i) const { return this->text(msnOffset(i), kMsnSize); }
    void setMsn(std::size_t i, std::string_view digits) const requires Base::kMutable {
        this->setText(msnOffset(i), kMsnSize, digits);
    }
    /// Exchange-A subscribers that an incoming call to MSN i rings.
    std::uint32_t msnMaskA(std::size_t i) const { return this->u32(assignmentOffset(i)); }
    void setMsnMaskA(std::size_t i, std::uint32_t mask) const requires Base::kMutable {
        this->setU32(assignmentOffset(i), mask);
    }
    /// Exchange-B subscribers that an incoming call to MSN i rings (networked mode).
    std::uint32_t msnMaskB(std::size_t i) const {
        return this->u32(assignmentOffset(i) + kMsnMaskB);
    }
    void setMsnMaskB(std::size_t i, std::uint32_t mask) const requires Base::kMutable {
        this->setU32(assignmentOffset(i) + kMsnMaskB, mask);
    }

private:
    static std::size_t msnOffset(std::size_t i) {
        return kMsn + kMsnSize * Base::checkedIndex(i, kMsnCount);
    }
    static std::size_t assignmentOffset(std::size_t i) {
        return kMsnAssignment + kMsnAssignmentSize * Base::checkedIndex(i, kMsnCount);
    }
};

/// "Rufnummernzuordnung": the main exchange's number and the internal numbers.
template <typename B>
class BasicNumberPlan : public ByteView<B, 100> {
    using Base = ByteView<B, 100>;

public:
    using Base::Base;

    static constexpr std::size_t kMainExchangeNumber = 0;
    static constexpr std::size_t kMainExchangeNumberSize = 9;
    static constexpr std::size_t kInternalNumber = 9;
    static constexpr std::size_t kInternalNumberSize = 3;
    static constexpr std::size_t kOperatingMode = 99;

    std::string mainExchangeNumber() const {
        return this->text(kMainExchangeNumber, kMainExchangeNumberSize);
    }
    void setMainExchangeNumber(std::string_view digits) const requires Base::kMutable {
        this->setText(kMainExchangeNumber, kMainExchangeNumberSize, digits);
    }
    /// Two digits or empty.
    std::string internalNumber(SubscriberIndex k) const {
        return this->text(numberOffset(k), kInternalNumberSize);
    }
    void setInternalNumber(SubscriberIndex k,
                           std::string_view digits) const requires Base::kMutable {
        this->setText(numberOffset(k), kInternalNumberSize, digits);
    }
    /// The 3-byte slot of subscriber k.
    std::span<B> internalNumberSlot(SubscriberIndex k) const {
        return this->part(numberOffset(k), kInternalNumberSize);
    }
    /// All thirty slots.
    std::span<B> internalNumbers() const {
        return this->part(kInternalNumber, kInternalNumberSize * kSubscriberCount);
    }
    /// Meaningful in exchange A's plan; B's holds what exchange B delivered.
    OperatingMode operatingMode() const {
        return static_cast<OperatingMode>(this->u8(kOperatingMode));
    }
    void setOperatingMode(OperatingMode mode) const requires Base::kMutable {
        this->setU8(kOperatingMode, static_cast<std::uint8_t>(mode));
    }

private:
    static std::size_t numberOffset(SubscriberIndex k) {
        return kInternalNumber + kInternalNumberSize * Base::checkedIndex(k, kSubscriberCount);
    }
};

/// "Berechtigung".
template <typename B>
class BasicPermissionBlock : public ByteView<B, 50> {
    using Base = ByteView<B, 50>;

public:
    using Base::Base;

    static constexpr std::size_t kMasterMask = 0;
    static constexpr std::size_t kIntrusionProtectMask = 4;
    static constexpr std::size_t kIntrusionMask = 8;
    static constexpr std::size_t kExternalClass = 12;
    static constexpr std::size_t kTerminalType = 42;

    std::uint32_t masterMask() const { return this->u32(kMasterMask); }
    void setMasterMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kMasterMask, mask);
    }
    std::uint32_t intrusionProtectMask() const { return this->u32(kIntrusionProtectMask); }
    void setIntrusionProtectMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kIntrusionProtectMask, mask);
    }
    std::uint32_t intrusionMask() const { return this->u32(kIntrusionMask); }
    void setIntrusionMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kIntrusionMask, mask);
    }
    ExternalClass externalClass(SubscriberIndex k) const {
        return static_cast<ExternalClass>(this->u8(classOffset(k)));
    }
    void setExternalClass(SubscriberIndex k, ExternalClass value) const requires Base::kMutable {
        this->setU8(classOffset(k), static_cast<std::uint8_t>(value));
    }
    /// Analog subscribers 0..7 only.
    TerminalType terminalType(SubscriberIndex k) const {
        return static_cast<TerminalType>(this->u8(terminalOffset(k)));
    }
    void setTerminalType(SubscriberIndex k, TerminalType value) const requires Base::kMutable {
        this->setU8(terminalOffset(k), static_cast<std::uint8_t>(value));
    }

private:
    static std::size_t classOffset(SubscriberIndex k) {
        return kExternalClass + Base::checkedIndex(k, kSubscriberCount);
    }
    static std::size_t terminalOffset(SubscriberIndex k) {
        return kTerminalType + Base::checkedIndex(k, kAnalogCount);
    }
};

/// The features of the call distribution that can ring subscribers of both exchanges. Each has
/// two masks in a block: the block's own exchange's subscribers, then the other exchange's.
enum class DistributionFeature : std::uint8_t {
    CallVariant1 = 0,   ///< AVA 1
    CallVariant2 = 1,   ///< AVA 2
    DoorIntercom1 = 2,  ///< TFE 1
    DoorIntercom2 = 3,  ///< TFE 2
    ForwardingStep = 4, ///< RWS
};
inline constexpr std::size_t kDistributionFeatureCount = 5;

/// "Verteilung", written from its exchange's point of view.
template <typename B>
class BasicDistributionBlock : public ByteView<B, 50> {
    using Base = ByteView<B, 50>;

public:
    using Base::Base;

    static constexpr std::size_t kFeaturePairSize = 8;
    static constexpr std::size_t kOtherMask = 4;
    static constexpr std::size_t kSecondRinger1 = 40;
    static constexpr std::size_t kSecondRinger2 = 44;
    static constexpr std::size_t kForwardingTime = 48;
    static constexpr std::size_t kAutoLineSeizure = 49;
    static constexpr std::uint8_t kMaxForwardingTime = 120;

    /// The mask of this block's own exchange's subscribers.
    std::uint32_t ownMask(DistributionFeature feature) const {
        return this->u32(pairOffset(feature));
    }
    void setOwnMask(DistributionFeature feature, std::uint32_t mask) const requires Base::kMutable {
        this->setU32(pairOffset(feature), mask);
    }
    /// The mask of the other exchange's subscribers.
    std::uint32_t otherMask(DistributionFeature feature) const {
        return this->u32(pairOffset(feature) + kOtherMask);
    }
    void setOtherMask(DistributionFeature feature,
                      std::uint32_t mask) const requires Base::kMutable {
        this->setU32(pairOffset(feature) + kOtherMask, mask);
    }
    /// Second ringer 1 or 2: this block's own subscribers only.
    std::uint32_t secondRingerMask(unsigned ringer) const {
        return this->u32(ringerOffset(ringer));
    }
    void setSecondRingerMask(unsigned ringer, std::uint32_t mask) const requires Base::kMutable {
        this->setU32(ringerOffset(ringer), mask);
    }
    /// RWS time, 0..120; the same value belongs in both exchanges' blocks.
    std::uint8_t forwardingTime() const { return this->u8(kForwardingTime); }
    void setForwardingTime(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kForwardingTime, value);
    }
    /// Meaningful in exchange A's block only.
    bool autoLineSeizure() const { return this->u8(kAutoLineSeizure) != 0; }
    void setAutoLineSeizure(bool on) const requires Base::kMutable {
        this->setU8(kAutoLineSeizure, on ? 1 : 0);
    }

private:
    static std::size_t pairOffset(DistributionFeature feature) {
        return kFeaturePairSize *
               Base::checkedIndex(static_cast<std::size_t>(feature), kDistributionFeatureCount);
    }
    static std::size_t ringerOffset(unsigned ringer) {
        return kSecondRinger1 +
               (kSecondRinger2 - kSecondRinger1) * Base::checkedIndex(ringer - 1, 2);
    }
};

/// How a subscriber's destination numbers are printed.
enum class NumberStyle : std::uint8_t { Off, Full, Short };

/// Port of the exchange that charge records leave on (bits 1..0 of the charge flags).
enum class ChargeOutputPort : std::uint8_t { None = 0, V24Port2 = 1, V24Port1 = 2 };

/// "Gebühren".
template <typename B>
class BasicChargeSettingsBlock : public ByteView<B, 88> {
    using Base = ByteView<B, 88>;

public:
    using Base::Base;

    static constexpr std::size_t kPrintMask = 4;
    static constexpr std::size_t kNumberFullMask = 8;
    static constexpr std::size_t kNumberShortMask = 12;
    static constexpr std::size_t kChargeInfoMask = 16;
    static constexpr std::size_t kBaseFactor = 51;
    static constexpr std::size_t kFactor = 52;
    static constexpr std::size_t kChargeFlags = 83;
    static constexpr std::uint8_t kOutputPortMask = 0x03;
    static constexpr std::uint8_t kRecordIncomingBit = 0x04;
    static constexpr std::uint8_t kRecordCallBit = 0x08;
    static constexpr std::size_t kLinesPerPage = 87;

    std::uint32_t printMask() const { return this->u32(kPrintMask); }
    void setPrintMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kPrintMask, mask);
    }
    std::uint32_t numberFullMask() const { return this->u32(kNumberFullMask); }
    void setNumberFullMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kNumberFullMask, mask);
    }
    std::uint32_t numberShortMask() const { return this->u32(kNumberShortMask); }
    void setNumberShortMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kNumberShortMask, mask);
    }
    std::uint32_t chargeInfoMask() const { return this->u32(kChargeInfoMask); }
    void setChargeInfoMask(std::uint32_t mask) const requires Base::kMutable {
        this->setU32(kChargeInfoMask, mask);
    }
    /// Off when neither mask has the subscriber, full when the full mask has it, else short.
    NumberStyle numberStyle(SubscriberIndex k) const {
        if (MaskHas(numberFullMask(), k))
            return NumberStyle::Full;
        return MaskHas(numberShortMask(), k) ? NumberStyle::Short : NumberStyle::Off;
    }
    /// Never leaves both bits set.
    void setNumberStyle(SubscriberIndex k, NumberStyle style) const requires Base::kMutable {
        setNumberFullMask(MaskWith(numberFullMask(), k, style == NumberStyle::Full));
        setNumberShortMask(MaskWith(numberShortMask(), k, style == NumberStyle::Short));
    }
    /// Pfennig, 0..255.
    std::uint8_t baseFactor() const { return this->u8(kBaseFactor); }
    void setBaseFactor(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kBaseFactor, value);
    }
    std::uint8_t factor(SubscriberIndex k) const { return this->u8(factorOffset(k)); }
    void setFactor(SubscriberIndex k, std::uint8_t value) const requires Base::kMutable {
        this->setU8(factorOffset(k), value);
    }
    std::uint8_t chargeFlags() const { return this->u8(kChargeFlags); }
    ChargeOutputPort outputPort() const {
        return static_cast<ChargeOutputPort>(chargeFlags() & kOutputPortMask);
    }
    void setOutputPort(ChargeOutputPort port) const requires Base::kMutable {
        this->setBits(kChargeFlags, kOutputPortMask, static_cast<std::uint8_t>(port));
    }
    bool recordIncoming() const { return (chargeFlags() & kRecordIncomingBit) != 0; }
    void setRecordIncoming(bool on) const requires Base::kMutable {
        this->setBits(kChargeFlags, kRecordIncomingBit, on ? 0xFF : 0);
    }
    bool recordCall() const { return (chargeFlags() & kRecordCallBit) != 0; }
    void setRecordCall(bool on) const requires Base::kMutable {
        this->setBits(kChargeFlags, kRecordCallBit, on ? 0xFF : 0);
    }
    /// 0..99.
    std::uint8_t linesPerPage() const { return this->u8(kLinesPerPage); }
    void setLinesPerPage(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kLinesPerPage, value);
    }

private:
    static std::size_t factorOffset(SubscriberIndex k) {
        return kFactor + Base::checkedIndex(k, kSubscriberCount);
    }
};

/// What an actor does when triggered.
enum class ActorAction : std::uint8_t { Close = 0, Open = 1, None = 2 };

/// "Steuerkontakte": the sensor period, the two actors and the automatic call.
template <typename B>
class BasicControlContactBlock : public ByteView<B, 119> {
    using Base = ByteView<B, 119>;

public:
    using Base::Base;

    static constexpr std::size_t kSensorStartMinute = 0;
    static constexpr std::size_t kSensorStartHour = 1;
    static constexpr std::size_t kSensorEndMinute = 2;
    static constexpr std::size_t kSensorEndHour = 3;
    static constexpr std::size_t kActor1Time = 4;
    static constexpr std::size_t kActor2Time = 6;
    static constexpr std::size_t kActor1Action = 8;
    static constexpr std::size_t kActor2Action = 9;
    static constexpr std::size_t kAutoCall = 10;
    static constexpr std::size_t kAutoCallNumber = 11;
    static constexpr std::size_t kAutoCallNumberSize = 25;
    static constexpr std::size_t kAutoCallNumberCount = 3;
    static constexpr std::size_t kIsdnSignalText = 86;
    static constexpr std::size_t kIsdnSignalTextSize = 33;

    /// The sensor times are BCD; no value reads as 255.
    std::uint8_t sensorStartMinute() const { return BcdToNumber(this->u8(kSensorStartMinute)); }
    std::uint8_t sensorStartHour() const { return BcdToNumber(this->u8(kSensorStartHour)); }
    std::uint8_t sensorEndMinute() const { return BcdToNumber(this->u8(kSensorEndMinute)); }
    std::uint8_t sensorEndHour() const { return BcdToNumber(this->u8(kSensorEndHour)); }
    void setSensorStart(unsigned hour, unsigned minute) const requires Base::kMutable {
        this->setU8(kSensorStartHour, NumberToBcd(hour));
        this->setU8(kSensorStartMinute, NumberToBcd(minute));
    }
    void setSensorEnd(unsigned hour, unsigned minute) const requires Base::kMutable {
        this->setU8(kSensorEndHour, NumberToBcd(hour));
        this->setU8(kSensorEndMinute, NumberToBcd(minute));
    }
    /// Switching time of actor 1 or 2, 0..999.
    std::uint16_t actorTime(unsigned actor) const { return this->u16(actorTimeOffset(actor)); }
    void setActorTime(unsigned actor, std::uint16_t value) const requires Base::kMutable {
        this->setU16(actorTimeOffset(actor), value);
    }
    ActorAction actorAction(unsigned actor) const {
        return static_cast<ActorAction>(this->u8(actorActionOffset(actor)));
    }
    void setActorAction(unsigned actor, ActorAction action) const requires Base::kMutable {
        this->setU8(actorActionOffset(actor), static_cast<std::uint8_t>(action));
    }
    bool autoCall() const { return this->u8(kAutoCall) != 0; }
    void setAutoCall(bool on) const requires Base::kMutable { this->setU8(kAutoCall, on ? 1 : 0); }
    /// Number 1..3 of the automatic call.
    std::string autoCallNumber(unsigned n) const {
        return this->text(autoCallOffset(n), kAutoCallNumberSize);
    }
    void setAutoCallNumber(unsigned n, std::string_view digits) const requires Base::kMutable {
        this->setText(autoCallOffset(n), kAutoCallNumberSize, digits);
    }
    /// Code page 850 as stored.
    std::string isdnSignalText() const { return this->text(kIsdnSignalText, kIsdnSignalTextSize); }
    std::string isdnSignalTextUtf8() const {
        return this->textUtf8(kIsdnSignalText, kIsdnSignalTextSize);
    }
    void setIsdnSignalTextUtf8(std::string_view text) const requires Base::kMutable {
        this->setTextUtf8(kIsdnSignalText, kIsdnSignalTextSize, text);
    }

private:
    static std::size_t actorTimeOffset(unsigned actor) {
        return kActor1Time + 2 * Base::checkedIndex(actor - 1, 2);
    }
    static std::size_t actorActionOffset(unsigned actor) {
        return kActor1Action + Base::checkedIndex(actor - 1, 2);
    }
    static std::size_t autoCallOffset(unsigned n) {
        return kAutoCallNumber + kAutoCallNumberSize * Base::checkedIndex(n - 1, 3);
    }
};

/// Music on hold.
enum class HoldMusic : std::uint8_t { Off = 0, Internal = 1, External = 2 };

/// "Zeichengabe": one block for the whole system.
template <typename B>
class BasicSignallingBlock : public ByteView<B, 112> {
    using Base = ByteView<B, 112>;

public:
    using Base::Base;

    static constexpr std::size_t kUserSignalText = 0;
    static constexpr std::size_t kUserSignalTextSize = 33;
    static constexpr std::size_t kRoomMonitorCode = 33;
    static constexpr std::size_t kRoomMonitorCodeSize = 7;
    static constexpr std::size_t kCountryCode = 40;
    static constexpr std::size_t kCountryCodeSize = 3;
    static constexpr std::size_t kAreaCode = 47;
    static constexpr std::size_t kAreaCodeSize = 6;
    static constexpr std::size_t kAutoDialNumber = 53;
    static constexpr std::size_t kAutoDialNumberSize = 25;
    static constexpr std::size_t kHoldMusic = 78;
    static constexpr std::size_t kFeatureFlags = 79;
    static constexpr std::uint8_t kCallTransferBit = 0x01;
    /// Set means off: the exchange stores these two switched the other way round.
    static constexpr std::uint8_t kFeatureAccessOffBit = 0x02;
    static constexpr std::uint8_t kPrivateCallsOffBit = 0x04;

    std::string userSignalText() const { return this->text(kUserSignalText, kUserSignalTextSize); }
    std::string userSignalTextUtf8() const {
        return this->textUtf8(kUserSignalText, kUserSignalTextSize);
    }
    void setUserSignalTextUtf8(std::string_view text) const requires Base::kMutable {
        this->setTextUtf8(kUserSignalText, kUserSignalTextSize, text);
    }
    std::string roomMonitorCode() const {
        return this->text(kRoomMonitorCode, kRoomMonitorCodeSize);
    }
    void setRoomMonitorCode(std::string_view digits) const requires Base::kMutable {
        this->setText(kRoomMonitorCode, kRoomMonitorCodeSize, digits);
    }
    std::string countryCode() const { return this->text(kCountryCode, kCountryCodeSize); }
    void setCountryCode(std::string_view digits) const requires Base::kMutable {
        this->setText(kCountryCode, kCountryCodeSize, digits);
    }
    std::string areaCode() const { return this->text(kAreaCode, kAreaCodeSize); }
    void setAreaCode(std::string_view digits) const requires Base::kMutable {
        this->setText(kAreaCode, kAreaCodeSize, digits);
    }
    std::string autoDialNumber() const { return this->text(kAutoDialNumber, kAutoDialNumberSize); }
    void setAutoDialNumber(std::string_view digits) const requires Base::kMutable {
        this->setText(kAutoDialNumber, kAutoDialNumberSize, digits);
    }
    HoldMusic holdMusic() const { return static_cast<HoldMusic>(this->u8(kHoldMusic)); }
    void setHoldMusic(HoldMusic value) const requires Base::kMutable {
        this->setU8(kHoldMusic, static_cast<std::uint8_t>(value));
    }
    std::uint8_t featureFlags() const { return this->u8(kFeatureFlags); }
    bool callTransfer() const { return (featureFlags() & kCallTransferBit) != 0; }
    void setCallTransfer(bool on) const requires Base::kMutable {
        this->setBits(kFeatureFlags, kCallTransferBit, on ? 0xFF : 0);
    }
    /// Feature access by dialling 98 and 99.
    bool featureAccessByNumber() const { return (featureFlags() & kFeatureAccessOffBit) == 0; }
    void setFeatureAccessByNumber(bool on) const requires Base::kMutable {
        this->setBits(kFeatureFlags, kFeatureAccessOffBit, on ? 0 : 0xFF);
    }
    bool privateCalls() const { return (featureFlags() & kPrivateCallsOffBit) == 0; }
    void setPrivateCalls(bool on) const requires Base::kMutable {
        this->setBits(kFeatureFlags, kPrivateCallsOffBit, on ? 0 : 0xFF);
    }
};

/// The whole configuration image.
template <typename B>
class BasicCfgImage : public ByteView<B, kCfgImageSize> {
    using Base = ByteView<B, kCfgImageSize>;

public:
    using Base::Base;

    static constexpr std::size_t kHeader = 0;
    static constexpr std::size_t kHeaderSize = 36;
    static constexpr std::array<std::size_t, kExchangeCount> kExchangeType{36, 622};
    static constexpr std::array<std::size_t, kExchangeCount> kPortRecords{37, 623};
    static constexpr std::size_t kPortRecordSize = 195;
    static constexpr std::array<std::size_t, kExchangeCount> kNumberPlan{1208, 1308};
    static constexpr std::array<std::size_t, kExchangeCount> kPermissions{1408, 1458};
    static constexpr std::array<std::size_t, kExchangeCount> kDistribution{1508, 1558};
    static constexpr std::array<std::size_t, kExchangeCount> kChargeSettings{1608, 1696};
    static constexpr std::array<std::size_t, kExchangeCount> kControlContacts{1784, 1903};
    static constexpr std::size_t kSignalling = 2022;
    static constexpr std::size_t kModeChoice = 2134;

    /// The file's identification text (code page 850), empty after a read from the exchange.
    std::string headerText() const { return this->text(kHeader, kHeaderSize); }

    ExchangeType exchangeType(Exchange exchange) const {
        return static_cast<ExchangeType>(this->u8(kExchangeType[index(exchange)]));
    }
    void setExchangeType(Exchange exchange, ExchangeType type) const requires Base::kMutable {
        this->setU8(kExchangeType[index(exchange)], static_cast<std::uint8_t>(type));
    }
    /// Whether the exchange's model has ISDN port 1..3.
    bool hasPort(Exchange exchange, unsigned port) const {
        return port >= 1 && port <= kPortsPerExchange &&
               static_cast<unsigned>(exchangeType(exchange)) >= port - 1;
    }
    /// ISDN port 1..3 of an exchange.
    BasicPortRecord<B> port(Exchange exchange, unsigned port) const {
        const std::size_t offset =
            kPortRecords[index(exchange)] +
            kPortRecordSize * Base::checkedIndex(port - 1, kPortsPerExchange);
        return BasicPortRecord<B>(this->part(offset, kPortRecordSize));
    }
    /// Whether port 2 or 3 carries the exchange's ISDN subscribers: the model has it, and it is
    /// configured and used internally.
    bool hasInternalPort(Exchange exchange, unsigned portNumber) const {
        if (!hasPort(exchange, portNumber))
            return false;
        const auto record = port(exchange, portNumber);
        return record.configured() && record.use() == PortUse::Internal;
    }
    BasicNumberPlan<B> numberPlan(Exchange exchange) const {
        return block<BasicNumberPlan<B>>(kNumberPlan, exchange);
    }
    BasicPermissionBlock<B> permissions(Exchange exchange) const {
        return block<BasicPermissionBlock<B>>(kPermissions, exchange);
    }
    BasicDistributionBlock<B> distribution(Exchange exchange) const {
        return block<BasicDistributionBlock<B>>(kDistribution, exchange);
    }
    BasicChargeSettingsBlock<B> chargeSettings(Exchange exchange) const {
        return block<BasicChargeSettingsBlock<B>>(kChargeSettings, exchange);
    }
    BasicControlContactBlock<B> controlContacts(Exchange exchange) const {
        return block<BasicControlContactBlock<B>>(kControlContacts, exchange);
    }
    BasicSignallingBlock<B> signalling() const {
        return BasicSignallingBlock<B>(this->part(kSignalling, BasicSignallingBlock<B>::kSize));
    }
    /// The operating mode of the system (exchange A's number plan).
    OperatingMode operatingMode() const { return numberPlan(Exchange::A).operatingMode(); }
    bool networked() const { return operatingMode() == OperatingMode::Networked; }
    /// The chosen operating-mode button (0 single, 1 networked, 2 sub-exchange).
    std::uint8_t modeChoice() const { return this->u8(kModeChoice); }
    void setModeChoice(std::uint8_t value) const requires Base::kMutable {
        this->setU8(kModeChoice, value);
    }

private:
    static std::size_t index(Exchange exchange) { return static_cast<std::size_t>(exchange); }
    template <typename View>
    View block(const std::array<std::size_t, kExchangeCount>& offsets, Exchange exchange) const {
        return View(this->part(offsets[index(exchange)], View::kSize));
    }
};

using PortRecord = BasicPortRecord<std::uint8_t>;
using ConstPortRecord = BasicPortRecord<const std::uint8_t>;
using NumberPlan = BasicNumberPlan<std::uint8_t>;
using ConstNumberPlan = BasicNumberPlan<const std::uint8_t>;
using PermissionBlock = BasicPermissionBlock<std::uint8_t>;
using ConstPermissionBlock = BasicPermissionBlock<const std::uint8_t>;
using DistributionBlock = BasicDistributionBlock<std::uint8_t>;
using ConstDistributionBlock = BasicDistributionBlock<const std::uint8_t>;
using ChargeSettingsBlock = BasicChargeSettingsBlock<std::uint8_t>;
using ConstChargeSettingsBlock = BasicChargeSettingsBlock<const std::uint8_t>;
using ControlContactBlock = BasicControlContactBlock<std::uint8_t>;
using ConstControlContactBlock = BasicControlContactBlock<const std::uint8_t>;
using SignallingBlock = BasicSignallingBlock<std::uint8_t>;
using ConstSignallingBlock = BasicSignallingBlock<const std::uint8_t>;
using CfgImage = BasicCfgImage<std::uint8_t>;
using ConstCfgImage = BasicCfgImage<const std::uint8_t>;

/// Exchange B's distribution block mirrors exchange A's with the two masks of each pair
/// exchanged. After a change for a subscriber of `edited`, copies the masks of that exchange's
/// subscribers from A's block into B's (A's own masks to B's other masks, or A's other masks to
/// B's own masks). The second ringers and the rest of B's block stay.
void MirrorDistribution(const CfgImage& cfg, Exchange edited);

/// The forwarding time is global: it is written into both exchanges' blocks.
void SetForwardingTime(const CfgImage& cfg, std::uint8_t seconds);

} // namespace orvel
