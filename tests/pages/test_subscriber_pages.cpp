/*
 * Checks the rules behind the subscriber pages: which subscribers are listed and selected, the
 * flag letters shown for them, and what the controls read, write and enable. A subscriber is an
 * exchange together with a slot, so many tests change one exchange and then check that the same
 * slot of the other did not move. Setters write to the configuration image or to a 124-byte
 * subscriber record, and the flag texts and fields are then read back from those bytes. The
 * distribution test also reads the image at fixed offsets, because its masks are kept in both
 * exchanges' blocks.
 */
#include "pages/SubscriberPages.h"

#include "context/AppContext.h"
#include "data/DataFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvel;

namespace {

using Image = std::vector<std::uint8_t>;
constexpr auto A = Exchange::A;
constexpr auto B = Exchange::B;

/// A new system switched to the networked mode, so both exchanges' subscribers are listed.
Image networkedConfiguration() {
    // The data set serves only to build the content. The caller owns the returned bytes and must
    // keep them alive as long as a CfgImage refers to them.
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    CfgImage(configuration.content).numberPlan(A).setOperatingMode(OperatingMode::Networked);
    return configuration.content;
}

// Reads a little-endian mask in which bit n stands for the subscriber of slot n. There is no range
// check, so four bytes must follow the offset.
std::uint32_t u32(const Image& image, std::size_t offset) {
    return LoadLe32(image.data() + offset);
}

} // namespace

TEST(SubscriberHandleTest, NamesExchangeAndSlot) {
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        for (Exchange exchange : {A, B}) {
            const SubscriberHandle handle{exchange, k};
            EXPECT_EQ(UnpackSubscriberHandle(PackSubscriberHandle(handle)), handle) << k;
        }
        EXPECT_NE(PackSubscriberHandle({A, k}), PackSubscriberHandle({B, k}))
            << "A's and B's subscriber of slot " << k << " are different subscribers";
    }
}

TEST(SubscriberHandleTest, RefillKeepsEverySelectedSubscriberThatIsStillListed) {
    const std::vector<SubscriberHandle> items = {{A, 0}, {A, 5}, {B, 0}, {B, 5}, {B, 9}};
    // selected holds positions in items, not slots: {B, 5} is the fourth item and gives 3. The
    // positions come in list order even if the subscribers were remembered in another.
    struct Case {
        const char* what;
        std::vector<SubscriberHandle> remembered;
        std::vector<std::size_t> selected;
    } cases[] = {
        {"B's subscriber, not A's of the same slot", {{B, 5}}, {3}},
        {"several, in list order", {{B, 9}, {A, 5}, {B, 0}}, {1, 2, 4}},
        {"the gone ones drop out", {{A, 7}, {B, 5}, {A, 2}}, {3}},
        {"none left: the first item", {{A, 7}, {B, 1}}, {0}},
        {"nothing selected before: the first item", {}, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoredSelection(items, c.remembered), c.selected) << c.what;
    // The fallback to the first item needs an item; an empty list gives an empty selection.
    EXPECT_TRUE(RestoredSelection({}, std::vector<SubscriberHandle>{{A, 0}}).empty());
}

TEST(SubscriberFlagsTest, TerminalAndPermissionFlags) {
    Image image = networkedConfiguration();
    const CfgImage cfg(image);
    // Without a number the subscriber drops out of the terminal list, which leaves seven of B's.
    cfg.numberPlan(B).setInternalNumber(3, "");
    const SubscriberItems items = TerminalItems(cfg, B);
    ASSERT_EQ(items.items.size(), 7u) << "analog subscribers with a number only";
    EXPECT_EQ(items.items.front().text, "B AB-Tln 41  ");
    // The item is padded with blanks to this length, here 13 characters.
    EXPECT_EQ(items.items.front().text.size(), kItemPrefixLength);

    cfg.permissions(B).setTerminalType(2, TerminalType::Fax);
    cfg.permissions(B).setTerminalType(4, static_cast<TerminalType>(9));
    EXPECT_EQ(TerminalFlag(cfg, {B, 2}), 'F');
    EXPECT_EQ(TerminalFlag(cfg, {A, 2}), 'T') << "A's slot 2 is another subscriber";
    EXPECT_EQ(TerminalFlag(cfg, {A, 6}), 'A');
    EXPECT_EQ(TerminalFlag(cfg, {A, 7}), 'u');
    EXPECT_EQ(TerminalFlag(cfg, {B, 4}), '.') << "a value outside the table";

    const PermissionBlock b = cfg.permissions(B);
    b.setExternalClass(1, ExternalClass::Local);
    // Starts B without any master bit, so that the M expected below can only come from
    // SetPermissionBit.
    b.setMasterMask(0);
    SetPermissionBit(cfg, {B, 1}, PermissionMask::Intrusion, true);
    SetPermissionBit(cfg, {B, 1}, PermissionMask::Master, true);
    // Each permission has its fixed place behind the letter of the external class, and a dot marks
    // one that is off: intrusion, intrusion protection, master.
    EXPECT_EQ(PermissionFlags(cfg, {B, 1}), "OA.M");
    SetPermissionBit(cfg, {B, 1}, PermissionMask::IntrusionProtect, true);
    SetPermissionBit(cfg, {B, 1}, PermissionMask::Intrusion, false);
    EXPECT_EQ(PermissionFlags(cfg, {B, 1}), "O.uM");
    // Slot 1 is bit 1, hence 0x2.
    EXPECT_EQ(b.intrusionProtectMask(), 0x2u);
    EXPECT_EQ(PermissionFlags(cfg, {A, 1}), "V..M") << "A's masks stay";
}

TEST(SubscriberFlagsTest, FourWireOnlyForTheFirstAnalogSubscriberAlone) {
    // Slot 0 qualifies in either exchange, but only as the sole selection. Two subscribers fail
    // even if both have slot 0.
    EXPECT_TRUE(FourWireAllowed(std::vector<SubscriberHandle>{{B, 0}}));
    EXPECT_FALSE(FourWireAllowed(std::vector<SubscriberHandle>{{A, 1}}));
    EXPECT_FALSE(FourWireAllowed(std::vector<SubscriberHandle>{{A, 0}, {B, 0}}));
    EXPECT_FALSE(FourWireAllowed(std::vector<SubscriberHandle>{}));
}

TEST(DistributionTest, MasksOfBothExchangesAndTheirMirror) {
    Image image = networkedConfiguration();
    const CfgImage cfg(image);
    constexpr std::size_t blockA = 1508;
    constexpr std::size_t blockB = 1558;
    // Clears both blocks, so the masks can be compared as whole values without the bits a new
    // configuration brings. The blocks lie 50 bytes apart and do not overlap.
    for (std::size_t offset = 0; offset < 50; ++offset) {
        image[blockA + offset] = 0;
        image[blockB + offset] = 0;
    }

    // AVA 1 for B's subscriber 3: A's block +4 and, mirrored, B's block +0.
    SetDistributionBit(cfg, {B, 3}, DistributionBox::Ava1, true);
    // Slot 3 is bit 3, hence 0x8. A mask shared by both exchanges is a pair: the block's own
    // subscribers come first, the other exchange's four bytes later. B's subscriber is therefore
    // at +4 in A's block and at +0 in B's, and the two copies must agree.
    EXPECT_EQ(u32(image, blockA + 4), 0x8u);
    EXPECT_EQ(u32(image, blockB + 0), 0x8u);
    EXPECT_EQ(u32(image, blockA + 0), 0u) << "A's subscriber 3 is not B's";
    EXPECT_EQ(DistributionFlags(cfg, {B, 3}), "A......");
    EXPECT_EQ(DistributionFlags(cfg, {A, 3}), ".......");

    // RWS for A's subscriber 2: A's block +32 and B's block +36.
    SetDistributionBit(cfg, {A, 2}, DistributionBox::Forwarding, true);
    EXPECT_EQ(u32(image, blockA + 32), 0x4u);
    EXPECT_EQ(u32(image, blockB + 36), 0x4u);
    SetDistributionBit(cfg, {A, 2}, DistributionBox::DoorIntercom2, true);
    EXPECT_EQ(u32(image, blockA + 24), 0x4u);
    EXPECT_EQ(u32(image, blockB + 28), 0x4u);
    EXPECT_EQ(DistributionFlags(cfg, {A, 2}), ".....TR");

    // The second ringers live in the block of the subscriber's exchange.
    SetDistributionBit(cfg, {B, 1}, DistributionBox::Ringer2, true);
    SetDistributionBit(cfg, {A, 1}, DistributionBox::Ringer1, true);
    EXPECT_EQ(u32(image, blockB + 44), 0x2u);
    EXPECT_EQ(u32(image, blockA + 44), 0u);
    EXPECT_EQ(u32(image, blockA + 40), 0x2u);
    // Both ringers show a W, so only the place tells them apart: third for ringer 1, fourth for
    // ringer 2.
    EXPECT_EQ(DistributionFlags(cfg, {B, 1}), "...W...");
    EXPECT_EQ(DistributionFlags(cfg, {A, 1}), "..W....");

    SetDistributionBit(cfg, {B, 3}, DistributionBox::Ava1, false);
    // Switching off must clear both copies, or the blocks would contradict each other.
    EXPECT_EQ(u32(image, blockA + 4), 0u);
    EXPECT_EQ(u32(image, blockB + 0), 0u);

    SetForwardingTime(cfg, 45);
    // The time lies at offset 48 of each block, 1508 + 48 and 1558 + 48, and is written to both.
    EXPECT_EQ(image[1556], 45);
    EXPECT_EQ(image[1606], 45);
}

TEST(DistributionTest, DoorIntercomBoxes) {
    Image image = networkedConfiguration();
    const CfgImage cfg(image);
    // The second argument is the set of intercoms found so far. It comes back unchanged if the
    // configuration adds none.
    EXPECT_EQ(DoorIntercomBoxes(cfg, SubscriberItems::kDoorIntercom2),
              SubscriberItems::kDoorIntercom2);
    cfg.permissions(B).setTerminalType(0, TerminalType::FourWireDoorIntercom);
    EXPECT_EQ(DoorIntercomBoxes(cfg, 0), SubscriberItems::kDoorIntercom1)
        << "a four-wire door intercom on B's first port counts as intercom 1";
    // B's terminal type stays stored as a four-wire intercom; the operating mode alone makes it
    // stop counting.
    cfg.numberPlan(A).setOperatingMode(OperatingMode::Single);
    EXPECT_EQ(DoorIntercomBoxes(cfg, 0), 0u) << "B is not listed outside the networked mode";
}

TEST(SubscriberDataTest, BusyWhileEitherImageIsTransferred) {
    AppContext context;
    EXPECT_FALSE(SubscriberDataBusy(context));
    context.configuration.flags |= DataSet::kReadRunning;
    EXPECT_TRUE(SubscriberDataBusy(context)) << "the list comes from the configuration";
    // Cleared so that the next expectation depends on the subscriber data alone.
    context.configuration.flags = 0;
    context.subscribers.flags |= DataSet::kWriteRunning;
    EXPECT_TRUE(SubscriberDataBusy(context));
}

TEST(SubscriberDataTest, PortText) {
    // The high digit gives the kind of port and the low digit its number counted from zero: 0x22
    // is A/B number 3. Within 0x2 the bit 0x08 marks a door intercom, so 0x29 leaves 1 and is TFE
    // number 2. An unknown kind shows question marks.
    const struct {
        std::uint8_t slotKind;
        const char* text;
    } cases[] = {
        {0x22, "A/B Nr. 3"}, {0x29, "TFE Nr. 2"}, {0x41, "S0  Nr. 2"}, {0x10, "??? Nr. 1"}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(124, 0);
        bytes[0] = c.slotKind;
        EXPECT_EQ(PortText(ConstSubscriberRecord(std::span<const std::uint8_t>(bytes))), c.text);
    }
}

TEST(SubscriberDataTest, ForwardingFieldsAndTheirEdits) {
    std::vector<std::uint8_t> bytes(124, 0);
    const SubscriberRecord record{std::span<std::uint8_t>(bytes)};
    record.setForwardNumber("0301234");
    record.setForwardBusy("17");

    // The record has a single number for "sofort" and "nach Zeit", and the ring time decides which
    // field shows it: 0 means immediate. The number for a busy line is stored separately.
    ForwardingFields shown = ShownForwarding(record);
    EXPECT_EQ(shown.immediate, "0301234") << "ring time 0: immediate";
    EXPECT_EQ(shown.delayed, "");
    EXPECT_EQ(shown.busy, "17");
    EXPECT_FALSE(shown.ringTimeEnabled);

    // "nach Zeit" while the ring time is 0: 15, and "sofort" goes.
    ForwardingEdit edit = EditForwarding(record, ForwardField::Delayed, "0891");
    EXPECT_EQ(record.forwardNumber(), "0891");
    // Leaving the ring time at 0 would make the number just entered count as an immediate one.
    EXPECT_EQ(record.ringTime(), kDefaultRingTime);
    EXPECT_EQ(edit.ringTime, kDefaultRingTime);
    EXPECT_TRUE(edit.clearOther);
    EXPECT_EQ(edit.ringTimeEnabled, true);
    shown = ShownForwarding(record);
    EXPECT_EQ(shown.delayed, "0891");
    EXPECT_EQ(shown.immediate, "");
    EXPECT_TRUE(shown.ringTimeEnabled);

    // A set ring time stays.
    record.setRingTime(40);
    edit = EditForwarding(record, ForwardField::Delayed, "08912");
    EXPECT_EQ(record.ringTime(), 40);
    // The edit names no new ring time, so the control can keep showing 40.
    EXPECT_FALSE(edit.ringTime);

    // "sofort": ring time 0, the spin off while it holds digits, "nach Zeit" goes.
    edit = EditForwarding(record, ForwardField::Immediate, "555");
    EXPECT_EQ(record.forwardNumber(), "555");
    EXPECT_EQ(record.ringTime(), 0);
    EXPECT_EQ(edit.ringTime, 0);
    EXPECT_TRUE(edit.clearOther);
    EXPECT_EQ(edit.ringTimeEnabled, false);
    // Once the field is empty the ring time can be set again.
    EXPECT_EQ(EditForwarding(record, ForwardField::Immediate, "").ringTimeEnabled, true);

    // "bei Besetzt" touches nothing else.
    record.setForwardNumber("555");
    edit = EditForwarding(record, ForwardField::Busy, "99");
    EXPECT_EQ(record.forwardBusy(), "99");
    EXPECT_EQ(record.forwardNumber(), "555");
    EXPECT_FALSE(edit.clearOther);
    EXPECT_FALSE(edit.ringTime);
    // No value here means that the control is left alone, unlike the explicit false that switches
    // it off above.
    EXPECT_FALSE(edit.ringTimeEnabled);
}

TEST(SubscriberDataTest, EnablingBySelection) {
    // Permission needs exactly one subscriber that is not a door intercom, and terminal needs that
    // one to be analog as well. Features work for several at once and are off only for an empty
    // selection or a door intercom alone. With a count of 0 the record's kind has no effect.
    const struct {
        const char* what;
        std::uint8_t slotKind;
        std::size_t count;
        bool permission, terminal, features;
    } cases[] = {
        {"analog alone", 0x20, 1, true, true, true},
        {"ISDN alone", 0x41, 1, true, false, true},
        {"door intercom alone", 0x28, 1, false, false, false},
        {"door intercom and another", 0x28, 2, false, false, true},
        {"two analog", 0x20, 2, false, false, true},
        {"none", 0x20, 0, false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(124, 0);
        bytes[0] = c.slotKind;
        const SubscriberDataEnabling enabling = SubscriberDataControls(
            c.count, ConstSubscriberRecord(std::span<const std::uint8_t>(bytes)));
        EXPECT_EQ(enabling.permission, c.permission) << c.what;
        EXPECT_EQ(enabling.terminal, c.terminal) << c.what;
        EXPECT_EQ(enabling.features, c.features) << c.what;
    }
}
