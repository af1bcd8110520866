/*
 * Pins the byte layout of the three data images and the rules of the code that reads and edits
 * them. The image classes are views: blocks and records taken from them write straight into the
 * caller's buffer, which has to outlive them. expectFieldsAt drives the layout tables, while the
 * other tests set values through the views or as raw bytes and compare what comes back. The last
 * test uses the same views to find which configuration changes call for a reset.
 */
#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "data/KwzImage.h"
#include "data/ResetCheckCopy.h"
#include "data/TlnImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvel {
namespace {

using Image = std::vector<std::uint8_t>;
using Writer = std::function<void(std::span<std::uint8_t>)>;

// The written value needs a non-zero first and last byte, as a zero cannot be told from the
// untouched image.
struct FieldCase {
    const char* field;
    Writer write;
    std::size_t first; // first image byte the field's value changes
    std::size_t count; // bytes from there to the last one changed
};

// Writes a value that fills the field into a zeroed image and reports which bytes changed: the
// field must lie exactly there, and nothing around it may move.
void expectFieldsAt(std::size_t imageSize, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        Image image(imageSize, 0);
        c.write(image);
        // These start values make a write without effect fail: first stays at imageSize, and last
        // + 1 - first wraps around to a huge number.
        std::size_t first = imageSize;
        std::size_t last = 0;
        for (std::size_t i = 0; i < imageSize; ++i) {
            if (image[i] != 0) {
                first = std::min(first, i);
                last = i;
            }
        }
        EXPECT_EQ(first, c.first) << c.field;
        // Both ends are inclusive, hence the + 1. A text's closing zero is not seen: ten digits at
        // 38 give first 38, last 47 and a count of 10.
        EXPECT_EQ(last + 1 - first, c.count) << c.field;
    }
}

std::string digits(std::size_t count) {
    return std::string(count, '9');
}

// The blocks taken from this short-lived view go on referring to the bytes, so each table line
// changes the caller's image.
CfgImage cfg(std::span<std::uint8_t> bytes) {
    return CfgImage(bytes);
}

constexpr auto A = Exchange::A;
constexpr auto B = Exchange::B;
using enum DistributionFeature;

// A port record takes 195 bytes, so A's ports start at 37, 232 and 427, and 427 + 195 = 622 is B's
// exchange type. Inside a record, ten MSN slots of 9 bytes start at 62, the last at 62 + 9 * 9 =
// 143. Ten pairs of 4-byte masks follow, A before B, so the last B mask lies at 156 + 9 * 8 = 228.
TEST(CfgImage, FieldsLieAtTheirOffsets) {
    // From 1208 on, B's block follows A's at a fixed distance: 100 bytes for the number plan, 50
    // for permissions and for distribution, 88 for charge settings, 119 for control contacts. A
    // field that grows shifts everything behind it. Enumerators used here must be stored as
    // non-zero values, even ActorAction::None, or their cases would see no change.
    expectFieldsAt(
        kCfgImageSize,
        {
            {"ExchangeType A", [](auto i) { cfg(i).setExchangeType(A, ExchangeType::Vizivuv182); },
             36, 1},
            {"ExchangeType B", [](auto i) { cfg(i).setExchangeType(B, ExchangeType::Vizivuv181); },
             622, 1},
            {"A port 1 flags", [](auto i) { cfg(i).port(A, 1).setFlags(0xFF); }, 37, 1},
            {"A port 2 flags", [](auto i) { cfg(i).port(A, 2).setFlags(0xFF); }, 232, 1},
            {"A port 3 flags", [](auto i) { cfg(i).port(A, 3).setFlags(0xFF); }, 427, 1},
            {"B port 1 flags", [](auto i) { cfg(i).port(B, 1).setFlags(0xFF); }, 623, 1},
            {"B port 2 flags", [](auto i) { cfg(i).port(B, 2).setFlags(0xFF); }, 818, 1},
            {"B port 3 flags", [](auto i) { cfg(i).port(B, 3).setFlags(0xFF); }, 1013, 1},
            {"ownNumber", [](auto i) { cfg(i).port(A, 1).setOwnNumber(digits(10)); }, 38, 10},
            {"msn 0", [](auto i) { cfg(i).port(A, 1).setMsn(0, digits(8)); }, 62, 8},
            {"msn 9", [](auto i) { cfg(i).port(A, 1).setMsn(9, digits(8)); }, 143, 8},
            {"msn mask A 0", [](auto i) { cfg(i).port(A, 1).setMsnMaskA(0, ~0u); }, 152, 4},
            {"msn mask B 0", [](auto i) { cfg(i).port(A, 1).setMsnMaskB(0, ~0u); }, 156, 4},
            {"msn mask B 9", [](auto i) { cfg(i).port(A, 1).setMsnMaskB(9, ~0u); }, 228, 4},
            {"B port 3 msn mask A 0", [](auto i) { cfg(i).port(B, 3).setMsnMaskA(0, ~0u); }, 1128,
             4},
            {"mainExchangeNumber",
             [](auto i) { cfg(i).numberPlan(A).setMainExchangeNumber(digits(8)); }, 1208, 8},
            {"internalNumber A 0", [](auto i) { cfg(i).numberPlan(A).setInternalNumber(0, "99"); },
             1217, 2},
            {"internalNumber A 29",
             [](auto i) { cfg(i).numberPlan(A).setInternalNumber(29, "99"); }, 1304, 2},
            {"operatingMode",
             [](auto i) { cfg(i).numberPlan(A).setOperatingMode(OperatingMode::Networked); }, 1307,
             1},
            {"internalNumber B 0", [](auto i) { cfg(i).numberPlan(B).setInternalNumber(0, "99"); },
             1317, 2},
            {"masterMask", [](auto i) { cfg(i).permissions(A).setMasterMask(~0u); }, 1408, 4},
            {"intrusionProtectMask",
             [](auto i) { cfg(i).permissions(A).setIntrusionProtectMask(~0u); }, 1412, 4},
            {"intrusionMask", [](auto i) { cfg(i).permissions(A).setIntrusionMask(~0u); }, 1416, 4},
            {"externalClass 0",
             [](auto i) { cfg(i).permissions(A).setExternalClass(0, ExternalClass::Full); }, 1420,
             1},
            {"externalClass 29",
             [](auto i) { cfg(i).permissions(A).setExternalClass(29, ExternalClass::Full); }, 1449,
             1},
            {"terminalType 7",
             [](auto i) { cfg(i).permissions(A).setTerminalType(7, TerminalType::Fax); }, 1457, 1},
            {"B intrusionMask", [](auto i) { cfg(i).permissions(B).setIntrusionMask(~0u); }, 1466,
             4},
            {"AVA 1 own", [](auto i) { cfg(i).distribution(A).setOwnMask(CallVariant1, ~0u); },
             1508, 4},
            {"AVA 1 other", [](auto i) { cfg(i).distribution(A).setOtherMask(CallVariant1, ~0u); },
             1512, 4},
            {"RWS other", [](auto i) { cfg(i).distribution(A).setOtherMask(ForwardingStep, ~0u); },
             1544, 4},
            {"second ringer 1", [](auto i) { cfg(i).distribution(A).setSecondRingerMask(1, ~0u); },
             1548, 4},
            {"second ringer 2", [](auto i) { cfg(i).distribution(A).setSecondRingerMask(2, ~0u); },
             1552, 4},
            {"forwardingTime", [](auto i) { cfg(i).distribution(A).setForwardingTime(120); }, 1556,
             1},
            {"autoLineSeizure", [](auto i) { cfg(i).distribution(A).setAutoLineSeizure(true); },
             1557, 1},
            {"B AVA 2 own", [](auto i) { cfg(i).distribution(B).setOwnMask(CallVariant2, ~0u); },
             1566, 4},
            {"printMask", [](auto i) { cfg(i).chargeSettings(A).setPrintMask(~0u); }, 1612, 4},
            {"numberShortMask", [](auto i) { cfg(i).chargeSettings(A).setNumberShortMask(~0u); },
             1620, 4},
            {"chargeInfoMask", [](auto i) { cfg(i).chargeSettings(A).setChargeInfoMask(~0u); },
             1624, 4},
            {"baseFactor", [](auto i) { cfg(i).chargeSettings(A).setBaseFactor(255); }, 1659, 1},
            {"factor 29", [](auto i) { cfg(i).chargeSettings(A).setFactor(29, 255); }, 1689, 1},
            {"chargeFlags",
             [](auto i) { cfg(i).chargeSettings(A).setOutputPort(ChargeOutputPort::V24Port1); },
             1691, 1},
            {"linesPerPage", [](auto i) { cfg(i).chargeSettings(A).setLinesPerPage(99); }, 1695, 1},
            {"B linesPerPage", [](auto i) { cfg(i).chargeSettings(B).setLinesPerPage(99); }, 1783,
             1},
            {"sensor start", [](auto i) { cfg(i).controlContacts(A).setSensorStart(23, 59); }, 1784,
             2},
            {"sensor end", [](auto i) { cfg(i).controlContacts(A).setSensorEnd(23, 59); }, 1786, 2},
            {"actor 2 time", [](auto i) { cfg(i).controlContacts(A).setActorTime(2, 999); }, 1790,
             2},
            {"actor 1 action",
             [](auto i) { cfg(i).controlContacts(A).setActorAction(1, ActorAction::None); }, 1792,
             1},
            {"autoCall", [](auto i) { cfg(i).controlContacts(A).setAutoCall(true); }, 1794, 1},
            {"autoCallNumber 3",
             [](auto i) { cfg(i).controlContacts(A).setAutoCallNumber(3, digits(24)); }, 1845, 24},
            {"isdnSignalText",
             [](auto i) { cfg(i).controlContacts(A).setIsdnSignalTextUtf8(digits(32)); }, 1870, 32},
            {"B autoCall", [](auto i) { cfg(i).controlContacts(B).setAutoCall(true); }, 1913, 1},
            {"userSignalText",
             [](auto i) { cfg(i).signalling().setUserSignalTextUtf8(digits(32)); }, 2022, 32},
            {"roomMonitorCode", [](auto i) { cfg(i).signalling().setRoomMonitorCode(digits(6)); },
             2055, 6},
            {"countryCode", [](auto i) { cfg(i).signalling().setCountryCode(digits(2)); }, 2062, 2},
            {"areaCode", [](auto i) { cfg(i).signalling().setAreaCode(digits(5)); }, 2069, 5},
            {"autoDialNumber", [](auto i) { cfg(i).signalling().setAutoDialNumber(digits(24)); },
             2075, 24},
            {"holdMusic", [](auto i) { cfg(i).signalling().setHoldMusic(HoldMusic::External); },
             2100, 1},
            {"featureFlags", [](auto i) { cfg(i).signalling().setCallTransfer(true); }, 2101, 1},
            {"modeChoice", [](auto i) { cfg(i).setModeChoice(2); }, 2134, 1},
        });
}

TEST(KwzAndTlnImages, FieldsLieAtTheirOffsets) {
    auto kwz = [](std::span<std::uint8_t> bytes) { return KwzImage(bytes); };
    // Each slot has one byte more than the digits written, for the closing zero. Number 199 lies
    // at 20 + 199 * 25 = 4995 and ends just before name 0 at 5020; name 199 lies at 5020 + 199 *
    // 39 = 12781 and ends before the local numbers at 12820.
    expectFieldsAt(
        kKwzImageSize,
        {
            {"number 0", [&](auto i) { kwz(i).setNumber(0, digits(24)); }, 20, 24},
            {"number 199", [&](auto i) { kwz(i).setNumber(199, digits(24)); }, 4995, 24},
            {"name 0", [&](auto i) { kwz(i).setName(0, digits(38)); }, 5020, 38},
            {"name 199", [&](auto i) { kwz(i).setName(199, digits(38)); }, 12781, 38},
            {"local 0", [&](auto i) { kwz(i).setLocalAreaNumber(0, "99999"); }, 12820, 5},
            {"local 19", [&](auto i) { kwz(i).setLocalAreaNumber(19, "99999"); }, 12934, 5},
            {"barred 19", [&](auto i) { kwz(i).setBarredNumber(19, "99999"); }, 13054, 5},
        });
    auto rec = [](std::span<std::uint8_t> bytes, Exchange e, SubscriberIndex k) {
        return TlnImage(bytes).record(e, k);
    };
    // A record takes 124 bytes and an exchange has 30, so B starts at 30 * 124 = 3720. The
    // terminal code is a record's last byte: 29 * 124 + 123 = 3719 for A 29. The charge sum starts
    // at offset 1, so its accessors cannot rely on alignment.
    expectFieldsAt(
        kTlnImageSize,
        {
            {"slotKind A 0", [&](auto i) { rec(i, A, 0).setSlotKind(0x20); }, 0, 1},
            {"chargeSum", [&](auto i) { rec(i, A, 0).setChargeSum(~0u); }, 1, 4},
            {"number", [&](auto i) { rec(i, A, 0).setNumber(27); }, 5, 1},
            {"features", [&](auto i) { rec(i, A, 0).setFeature(SubscriberRecord::kColr, true); }, 6,
             1},
            {"ringFlags",
             [&](auto i) { rec(i, A, 0).setRingFlag(SubscriberRecord::kWakeUpCall, true); }, 7, 1},
            {"wakeMinute", [&](auto i) { rec(i, A, 0).setWakeMinute(59); }, 8, 1},
            {"wakeHour", [&](auto i) { rec(i, A, 0).setWakeHour(23); }, 9, 1},
            {"permFlags3", [&](auto i) { rec(i, A, 0).setPermFlags(3, 0x1C); }, 12, 1},
            {"permFlags4", [&](auto i) { rec(i, A, 0).setPermFlags(4, 0x10); }, 15, 1},
            {"forwardBusy", [&](auto i) { rec(i, A, 0).setForwardBusy(digits(24)); }, 22, 24},
            {"forwardNumber", [&](auto i) { rec(i, A, 0).setForwardNumber(digits(24)); }, 72, 24},
            {"ringTime", [&](auto i) { rec(i, A, 0).setRingTime(255); }, 122, 1},
            {"terminalCode A 29", [&](auto i) { rec(i, A, 29).setTerminalCode(0x81); }, 3719, 1},
            {"slotKind B 0", [&](auto i) { rec(i, B, 0).setSlotKind(0x20); }, 3720, 1},
            {"terminalCode B 29", [&](auto i) { rec(i, B, 29).setTerminalCode(0x81); }, 7439, 1},
        });
}

TEST(CfgImage, BitFieldsKeepTheBitsTheyDoNotOwn) {
    Image image(kCfgImageSize, 0);
    const CfgImage c(image);
    const PortRecord port = c.port(A, 2);
    port.setFlags(0x21); // bits 0 and 5 are the exchange's
    port.setUse(PortUse::Internal);
    port.setConfigured(true);
    port.setLineType(LineType::PointToMultipoint);
    // 0x73 is 0x21 plus bits 6, 4 and 1. The second round gives 0xF1: bit 7 joins and bit 1 goes,
    // while bits 0 and 5 survive both rounds.
    EXPECT_EQ(port.flags(), 0x73);
    port.setUse(PortUse::Networked);
    port.setConfigured(false);
    EXPECT_EQ(port.flags(), 0xF1);
    EXPECT_FALSE(port.configured());
    port.setFlags(0x08); // any value of bits 3..1 but 000 is configured
    EXPECT_TRUE(port.configured());
    EXPECT_EQ(port.use(), PortUse::None);

    // Bits 1 and 2 of the feature flags are stored the other way round; bits 7..3 stay.
    const SignallingBlock signalling = c.signalling();
    // The raw byte goes in at block start plus field offset, past the setters. With the three low
    // bits clear, both inverted features read as on and call transfer as off.
    image[SignallingBlock::kFeatureFlags + CfgImage::kSignalling] = 0xF8;
    EXPECT_TRUE(signalling.featureAccessByNumber());
    EXPECT_TRUE(signalling.privateCalls());
    EXPECT_FALSE(signalling.callTransfer());
    signalling.setFeatureAccessByNumber(false);
    signalling.setCallTransfer(true);
    // Feature access off sets bit 1 and call transfer on sets bit 0: 0xF8 + 2 + 1 = 0xFB. Below,
    // private calls off sets bit 2 and feature access on clears bit 1, which gives 0xFD.
    EXPECT_EQ(signalling.featureFlags(), 0xFB);
    signalling.setPrivateCalls(false);
    signalling.setFeatureAccessByNumber(true);
    EXPECT_EQ(signalling.featureFlags(), 0xFD);
    EXPECT_FALSE(signalling.privateCalls());

    const ChargeSettingsBlock charges = c.chargeSettings(A);
    image[CfgImage::kChargeSettings[0] + ChargeSettingsBlock::kChargeFlags] = 0xF0;
    charges.setOutputPort(ChargeOutputPort::V24Port1);
    charges.setRecordCall(true);
    EXPECT_EQ(charges.chargeFlags(), 0xFA);
    charges.setNumberStyle(4, NumberStyle::Full);
    // Full and Short live in separate masks, so choosing one style has to clear the entry's bit in
    // the other.
    charges.setNumberStyle(4, NumberStyle::Short);
    EXPECT_EQ(charges.numberFullMask(), 0u) << "never both styles";
    EXPECT_EQ(charges.numberStyle(4), NumberStyle::Short);
    charges.setNumberStyle(4, NumberStyle::Off);
    EXPECT_EQ(charges.numberShortMask(), 0u);
}

TEST(CfgImage, DistributionMirrorCopiesOnlyTheEditedExchangesMasks) {
    Image image(kCfgImageSize, 0);
    const CfgImage c(image);
    const DistributionBlock a = c.distribution(A);
    const DistributionBlock b = c.distribution(B);
    for (std::size_t f = 0; f < kDistributionFeatureCount; ++f) {
        const auto feature = static_cast<DistributionFeature>(f);
        // Each feature gets its own values, 0x100 + f and 0x200 + f, so a mask copied to the wrong
        // feature or from the wrong side shows.
        a.setOwnMask(feature, 0x100u + f);
        a.setOtherMask(feature, 0x200u + f);
    }
    b.setSecondRingerMask(2, 0x55);
    b.setAutoLineSeizure(true);

    // A is the source and B is written in both calls; the second argument picks the masks. With A,
    // A's own masks become B's other masks; with B, A's other masks become B's own. The same mask
    // is thus stored twice, in opposite roles.
    MirrorDistribution(c, A);
    for (std::size_t f = 0; f < kDistributionFeatureCount; ++f) {
        const auto feature = static_cast<DistributionFeature>(f);
        EXPECT_EQ(b.otherMask(feature), 0x100u + f);
        EXPECT_EQ(b.ownMask(feature), 0u) << "B's own masks wait for a B subscriber's change";
    }
    MirrorDistribution(c, B);
    for (std::size_t f = 0; f < kDistributionFeatureCount; ++f)
        EXPECT_EQ(b.ownMask(static_cast<DistributionFeature>(f)), 0x200u + f);
    EXPECT_EQ(b.secondRingerMask(2), 0x55u);
    EXPECT_TRUE(b.autoLineSeizure());

    // The time is kept in both blocks. This call writes the two together, so code that changes it
    // for both exchanges need not set each block.
    SetForwardingTime(c, 45);
    EXPECT_EQ(a.forwardingTime(), 45);
    EXPECT_EQ(b.forwardingTime(), 45);
}

TEST(CfgImage, ExchangeBMsnAssignmentUsesOnlyTheSecondWord) {
    // Filled with 0xEE and not 0, so that a stray zero is noticed too. Each byte of 0x3FFFFFFF
    // differs from 0xEE, so the ten masks written must show up as exactly 40 changed bytes.
    Image image(kCfgImageSize, 0xEE);
    const PortRecord port = CfgImage(image).port(A, 1);
    const Image before = image;
    for (std::size_t i = 0; i < kMsnCount; ++i)
        port.setMsnMaskB(i, 0x3FFFFFFF);
    for (std::size_t i = 0; i < kMsnCount; ++i) {
        EXPECT_EQ(port.msnMaskB(i), 0x3FFFFFFFu);
        EXPECT_EQ(port.msnMaskA(i), 0xEEEEEEEEu);
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
        changed += image[i] != before[i];
    EXPECT_EQ(changed, kMsnCount * 4);
}

TEST(ImageFields, SlotsBcdAndMasks) {
    std::array<std::uint8_t, 5> slot{};
    SetSlotText(slot, "123456");
    EXPECT_EQ(SlotText(slot), "1234") << "the last byte is the terminator's";
    EXPECT_EQ(slot[4], 0);
    // Bytes behind the first zero are leftovers: reading stops before them, and both SetSlotText
    // and NormaliseSlot turn them into zeros.
    slot = {'7', 0, 'x', 'y', 0};
    EXPECT_EQ(SlotText(slot), "7");
    SetSlotText(slot, "12");
    EXPECT_EQ(slot, (std::array<std::uint8_t, 5>{'1', '2', 0, 0, 0}));
    slot = {'7', 0, 'x', 'y', 'z'};
    NormaliseSlot(slot);
    EXPECT_EQ(slot, (std::array<std::uint8_t, 5>{'7', 0, 0, 0, 0}));
    slot = {'1', '2', '3', '4', '5'}; // damaged: no terminator
    EXPECT_EQ(SlotText(slot), "1234");
    NormaliseSlot(slot);
    EXPECT_EQ(slot[4], 0);

    // Texts are code page 850 in the image.
    std::array<std::uint8_t, 6> text{};
    // The text is converted before it is cut: its 7 UTF-8 bytes become 4, which fit the 5 usable
    // ones. The euro sign has no place in code page 850 and turns into a question mark, so reading
    // back does not restore it.
    SetSlotTextUtf8(text, "Tür€");
    EXPECT_EQ(text, (std::array<std::uint8_t, 6>{'T', 0x81, 'r', '?', 0, 0}));
    EXPECT_EQ(SlotTextUtf8(text), "Tür?");

    // 0xAA has digits above 9. The result is 255 and not 10 * 10 + 10 = 110, which keeps it apart
    // from the valid values 0 to 99.
    EXPECT_EQ(BcdToNumber(0xAA), 255);
    EXPECT_EQ(BcdToNumber(0x59), 59);
    EXPECT_EQ(BcdToNumber(0x00), 0);
    EXPECT_EQ(NumberToBcd(23), 0x23);
    EXPECT_EQ(NumberToBcd(0), 0x00);

    EXPECT_TRUE(MaskHas(0x20000000u, 29));
    // Shifting a 32-bit value by 32 is undefined in C++, so the range has to be checked before the
    // shift; bit 32 counts as not set.
    EXPECT_FALSE(MaskHas(~0u, 32));
    EXPECT_EQ(MaskWith(0, 31, true), 0x80000000u);
    EXPECT_EQ(MaskWith(~0u, 0, false), 0xFFFFFFFEu);
}

TEST(ImageViews, RefuseBuffersAndIndicesOutsideTheImage) {
    Image small(kCfgImageSize - 1, 0);
    // The braces matter: with parentheses the statement would declare a new variable named small
    // instead of making a view of the buffer.
    EXPECT_THROW(CfgImage{small}, std::length_error);
    Image image(kCfgImageSize, 0);
    const CfgImage c(image);
    // Ports count from 1 to 3, whereas internal numbers run from 0 to 29 and MSNs from 0 to 9. A
    // refused call must leave the image as it was, so the check comes before the write.
    EXPECT_THROW(c.port(A, 4), std::out_of_range);
    EXPECT_THROW(c.port(A, 0), std::out_of_range);
    EXPECT_THROW(c.numberPlan(A).setInternalNumber(30, "11"), std::out_of_range);
    EXPECT_THROW(c.port(B, 1).setMsn(10, "1"), std::out_of_range);
    EXPECT_EQ(image, Image(kCfgImageSize, 0));
}

TEST(SubscriberRecord, ChargeSumDisplayRule) {
    Image image(kTlnImageSize, 0);
    const SubscriberRecord record = TlnImage(image).record(B, 3);
    // The sum counts hundredths of a mark. 0x5A5A5A5A is 1515870810 and would read 15158708,10 DM,
    // but it is shown as 4163,40 DM; its neighbour 0x5A5A5A59 is shown as counted.
    record.setChargeSum(0x5A5A5A5A);
    EXPECT_EQ(record.chargeDisplayText(), "4163,40 DM");
    EXPECT_EQ(record.chargeSum(), 0x5A5A5A5Au) << "the stored value stays";
    record.setChargeSum(0x5A5A5A59);
    EXPECT_EQ(record.chargeDisplayText(), "15158708,09 DM");
    record.setChargeSum(5);
    EXPECT_EQ(record.chargeDisplayText(), "0,05 DM");

    record.setWakeHour(23);
    EXPECT_EQ(record.wakeHourBcd(), 0x23);
    EXPECT_EQ(record.wakeHour(), 23);
    // The byte's address is 3720 + 3 * 124 + 8 = 4100. 0xFF is not valid BCD, and wakeMinute() has
    // to hide that from its callers.
    image[TlnImage::kExchangeB + 3 * TlnImage::kRecordSize + SubscriberRecord::kWakeMinute] = 0xFF;
    EXPECT_EQ(record.wakeMinute(), 0) << "an unset wake-up byte reads as 0";

    record.setSlotKind(0x4A);
    EXPECT_EQ(record.portKind(), kSlotKindIsdn);
    EXPECT_TRUE(record.isDoorIntercom());
    EXPECT_EQ(record.portNumber(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Reset check copy

TEST(ResetCheckCopy, StartsDifferentAndNoticesExactlyTheResetFields) {
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    const CfgImage c(configuration.content);

    ResetCheckCopy copy;
    copy.clear();
    EXPECT_TRUE(copy.differsFrom(c)) << "the first write after start always asks";
    // From here on the values of the new configuration are the state that later images are
    // compared with.
    copy.takeFrom(c);
    EXPECT_FALSE(copy.differsFrom(c));

    struct Change {
        const char* field;
        std::function<void(const CfgImage&)> apply;
        bool needsReset;
    };
    // The true cases need values that differ from those of NewConfiguration, as setting a field to
    // what it already holds changes nothing. The false cases mark the border: B's main exchange
    // number and charge output port do not count although A's do, and neither does recording
    // incoming calls in A's charge settings.
    const Change changes[] = {
        {"A port 1 flags", [](auto& i) { i.port(A, 1).setUse(PortUse::Internal); }, true},
        {"B port 3 MSN B mask", [](auto& i) { i.port(B, 3).setMsnMaskB(9, 1); }, true},
        {"A own number", [](auto& i) { i.port(A, 2).setOwnNumber("1234"); }, true},
        {"main exchange number", [](auto& i) { i.numberPlan(A).setMainExchangeNumber("7"); }, true},
        {"operating mode", [](auto& i) { i.numberPlan(A).setOperatingMode(OperatingMode::Single); },
         true},
        {"exchange type A", [](auto& i) { i.setExchangeType(A, ExchangeType::Vizivuv180); }, true},
        {"exchange type B", [](auto& i) { i.setExchangeType(B, ExchangeType::Vizivuv181); }, true},
        {"charge output port",
         [](auto& i) { i.chargeSettings(A).setOutputPort(ChargeOutputPort::V24Port1); }, true},
        {"B main exchange number", [](auto& i) { i.numberPlan(B).setMainExchangeNumber("7"); },
         false},
        {"internal number", [](auto& i) { i.numberPlan(A).setInternalNumber(0, "55"); }, false},
        {"record incoming calls", [](auto& i) { i.chargeSettings(A).setRecordIncoming(true); },
         false},
        {"B charge output port",
         [](auto& i) { i.chargeSettings(B).setOutputPort(ChargeOutputPort::V24Port1); }, false},
        {"mode choice", [](auto& i) { i.setModeChoice(1); }, false},
    };
    for (const Change& change : changes) {
        // Each change works on its own copy of the image, so a reset field altered in an earlier
        // pass cannot make a later case differ.
        Image image = configuration.content;
        change.apply(CfgImage(image));
        EXPECT_EQ(copy.differsFrom(CfgImage(image)), change.needsReset) << change.field;
    }
}

} // namespace
} // namespace orvel
