/*
 * Checks the MSN assignments and the per-subscriber charge settings on a real configuration image.
 * The helpers build a networked system with two exchanges and list the offsets at which two images
 * differ. Most tests change the image through CfgImage views, call a rule and compare either the
 * result or the changed bytes. Wrong-exchange and wrong-bit errors are the main target, so the
 * other exchange is often preset with values that would expose a mix-up.
 */
#include "pages/MsnPageRules.h"
#include "pages/SubscriberChargeRules.h"

#include "data/DataFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvel;

namespace {

using Image = std::vector<std::uint8_t>;
constexpr auto A = Exchange::A;
constexpr auto B = Exchange::B;

/// A new system in the networked mode with an exchange B of two ports.
Image networkedConfiguration() {
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    // The view is const but writes through to the vector, so the setters below change the content
    // that is returned.
    const CfgImage cfg(configuration.content);
    cfg.numberPlan(A).setOperatingMode(OperatingMode::Networked);
    cfg.setExchangeType(B, ExchangeType::Vizivuv181);
    return configuration.content;
}

/// The offsets at which two images differ.
std::vector<std::size_t> changedOffsets(const Image& before, const Image& after) {
    // Walks the length of the first image, so the second must be at least as long; here both are
    // copies of one configuration.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            offsets.push_back(i);
    }
    return offsets;
}

// Sets what a port needs for its MSNs to be offered: external use, configured, and
// point-to-multipoint. Tests that want an exception change one property afterwards.
void makeMultipointLine(const CfgImage& cfg, Exchange exchange, unsigned port) {
    const PortRecord record = cfg.port(exchange, port);
    record.setUse(PortUse::External);
    record.setConfigured(true);
    record.setLineType(LineType::PointToMultipoint);
}

} // namespace

TEST(MsnPageRulesTest, OffersTheNonEmptyMsnsOfMultipointLinesOnly) {
    Image image = networkedConfiguration();
    const CfgImage cfg(image);
    // This model has two S0 ports, which is why port 3 below must not appear in the list.
    cfg.setExchangeType(A, ExchangeType::Vizivuv181);
    makeMultipointLine(cfg, A, 1);
    cfg.port(A, 1).setMsn(0, "4711001");
    cfg.port(A, 1).setMsn(2, "12345678");
    // Point-to-point: its numbers are no MSNs.
    makeMultipointLine(cfg, A, 2);
    cfg.port(A, 2).setLineType(LineType::PointToPoint);
    cfg.port(A, 2).setMsn(0, "555");
    // A port the model of exchange A lacks.
    makeMultipointLine(cfg, A, 3);
    cfg.port(A, 3).setMsn(0, "666");
    makeMultipointLine(cfg, B, 2);
    cfg.port(B, 2).setMsn(9, "77");
    // An internal port keeps whatever its MSN slots hold out of the list.
    cfg.port(B, 1).setUse(PortUse::Internal);
    cfg.port(B, 1).setLineType(LineType::PointToMultipoint);
    cfg.port(B, 1).setMsn(0, "888");

    const std::vector<MsnItem> a = MsnItems(cfg, A);
    ASSERT_EQ(a.size(), 2u);
    // The number is right-aligned to eight characters, so the seven digits get one extra space.
    // Empty slots are skipped, and the next item refers to slot 2.
    EXPECT_EQ(a[0].text, "A-S0-1 MSN  4711001");
    EXPECT_EQ(a[0].ref, (MsnRef{A, 1, 0}));
    EXPECT_EQ(a[1].text, "A-S0-1 MSN 12345678");
    EXPECT_EQ(a[1].ref, (MsnRef{A, 1, 2}));
    const std::vector<MsnItem> b = MsnItems(cfg, B);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "B-S0-2 MSN       77");
    EXPECT_EQ(b[0].ref, (MsnRef{B, 2, 9}));

    // Packing works for references to ports the exchange lacks and for the last slot, 9, as it
    // does not consult the configuration.
    for (const MsnRef ref : {MsnRef{A, 1, 0}, MsnRef{A, 3, 9}, MsnRef{B, 1, 0}, MsnRef{B, 2, 9}})
        EXPECT_EQ(UnpackMsnRef(PackMsnRef(ref)), ref);
    // Exchange, port and slot must each count on their own: swapping port and slot has to give
    // another number.
    EXPECT_NE(PackMsnRef({A, 2, 1}), PackMsnRef({B, 2, 1}));
    EXPECT_NE(PackMsnRef({A, 1, 2}), PackMsnRef({A, 2, 1}));
}

TEST(MsnPageRulesTest, AssignAndRemoveUseTheMaskOfTheSubscribersExchange) {
    // Each MSN slot takes eight bytes: a 32-bit mask for A's subscribers, then one for B's. The
    // last MSN of B's subscriber is therefore at 152 + 72 + 4 = 228, and bit 29 falls into byte
    // 231.
    constexpr std::size_t kEntries = 152; // assignment of A's port 1
    const struct Case {
        const char* what;
        MsnRef msn;
        SubscriberHandle subscriber;
        std::size_t word; ///< image offset of the mask word that must change
        std::size_t bit;
    } cases[] = {
        {"A's subscriber, MSN on A's line", {A, 1, 0}, {A, 5}, kEntries, 5},
        {"B's subscriber, MSN on A's line", {A, 1, 0}, {B, 5}, kEntries + 4, 5},
        {"B's ISDN subscriber, last MSN", {A, 1, 9}, {B, 29}, kEntries + 8 * 9 + 4, 29},
        {"A's subscriber, MSN on B's port 2", {B, 2, 3}, {A, 0}, 933 + 8 * 3, 0},
        {"B's subscriber, MSN on B's port 2", {B, 2, 3}, {B, 8}, 933 + 8 * 3 + 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = networkedConfiguration();
        const CfgImage cfg(image);
        // Every subscriber of the other exchange is assigned already and stays so.
        const SubscriberHandle twin{c.subscriber.exchange == A ? B : A, c.subscriber.index};
        SetMsnAssigned(cfg, c.msn, twin, true);
        const Image before = image;

        SetMsnAssigned(cfg, c.msn, c.subscriber, true);
        const std::vector<std::size_t> changed = changedOffsets(before, image);
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed.front(), c.word + c.bit / 8);
        // The whole word is compared, so a stray bit in the same mask would be noticed too.
        EXPECT_EQ(LoadLe32(image.data() + c.word), 1u << c.bit);
        EXPECT_TRUE(MsnAssigned(cfg, c.msn, c.subscriber));
        EXPECT_TRUE(MsnAssigned(cfg, c.msn, twin));
        // The list names A's subscribers before B's, whichever was assigned first.
        std::vector<SubscriberHandle> both{c.subscriber, twin};
        if (c.subscriber.exchange == B)
            std::swap(both[0], both[1]);
        EXPECT_EQ(MsnAssignedSubscribers(cfg, c.msn), both);

        SetMsnAssigned(cfg, c.msn, c.subscriber, false);
        // Removing must restore the image byte for byte, including the twin's bit.
        EXPECT_EQ(image, before);
        EXPECT_EQ(MsnAssignedSubscribers(cfg, c.msn), std::vector<SubscriberHandle>{twin});
    }
}

TEST(SubscriberChargeRulesTest, FlagsShowMasksStyleAndFactor) {
    const struct Case {
        bool print, info, full, shortened;
        std::uint8_t factor;
        const char* flags;
        // The text is D for print, G for charge info, then E if either style bit is set and A if
        // none is, then k for the shortened style, then the factor padded to three places. With
        // both style bits set the full style wins, so the k is missing and the style is 1.
        int style;
    } cases[] = {
        {true, false, true, false, 12, "D.E. 12", 1},
        {false, true, false, true, 255, ".GEk255", 2},
        {false, false, false, false, 0, "..A.  0", 0},
        // Both style bits: printed in full.
        {true, true, true, true, 7, "DGE.  7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Image image = networkedConfiguration();
        const CfgImage cfg(image);
        // A's block holds the opposite of B's, so a mix-up of the blocks shows.
        const ChargeSettingsBlock a = cfg.chargeSettings(A);
        a.setPrintMask(c.print ? 0 : ~0u);
        a.setChargeInfoMask(c.info ? 0 : ~0u);
        a.setNumberFullMask(c.full ? 0 : ~0u);
        a.setNumberShortMask(c.shortened ? 0 : ~0u);
        a.setFactor(4, 99);
        const ChargeSettingsBlock b = cfg.chargeSettings(B);
        // Subscriber 4 owns bit 4 in each mask, while the factor is a value per subscriber.
        b.setPrintMask(c.print ? 1u << 4 : 0);
        b.setChargeInfoMask(c.info ? 1u << 4 : 0);
        b.setNumberFullMask(c.full ? 1u << 4 : 0);
        b.setNumberShortMask(c.shortened ? 1u << 4 : 0);
        b.setFactor(4, c.factor);
        EXPECT_EQ(SubscriberChargeFlags(cfg, {B, 4}), c.flags);
        EXPECT_EQ(NumberStyleIndex(cfg, {B, 4}), c.style);
        EXPECT_EQ(ChargeMaskBit(cfg, {B, 4}, ChargeMask::Print), c.print);
        EXPECT_EQ(ChargeMaskBit(cfg, {B, 4}, ChargeMask::ChargeInfo), c.info);
    }
}

TEST(SubscriberChargeRulesTest, StyleAndMasksChangeOnlyTheSubscribersBits) {
    const struct Case {
        int index;
        bool full, shortened;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    constexpr std::size_t kBlockB = 1696;
    for (const Case& c : cases) {
        // Starting from all zeros and from all ones shows both that bits get set and that bits get
        // cleared, with the neighbours kept.
        for (const std::uint32_t start : {0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << "button " << c.index << " from " << start);
            Image image = networkedConfiguration();
            const CfgImage cfg(image);
            const ChargeSettingsBlock b = cfg.chargeSettings(B);
            b.setNumberFullMask(start);
            b.setNumberShortMask(start);
            const Image before = image;
            SetNumberStyleIndex(cfg, {B, 17}, c.index);
            EXPECT_EQ(b.numberFullMask(), MaskWith(start, 17, c.full));
            EXPECT_EQ(b.numberShortMask(), MaskWith(start, 17, c.shortened));
            EXPECT_EQ(NumberStyleIndex(cfg, {B, 17}), c.index);
            // The two style masks lie at 8 and 12 in the block, and bit 17 is in byte 2 of each.
            // Where the start already matches the style, nothing changes and the loop does not
            // run.
            for (const std::size_t offset : changedOffsets(before, image))
                EXPECT_TRUE(offset == kBlockB + 8 + 2 || offset == kBlockB + 12 + 2) << offset;
        }
    }

    Image image = networkedConfiguration();
    const CfgImage cfg(image);
    // Cleared masks make sure that each bit set below really changes a byte.
    for (Exchange exchange : {A, B}) {
        cfg.chargeSettings(exchange).setPrintMask(0);
        cfg.chargeSettings(exchange).setChargeInfoMask(0);
    }
    const Image before = image;
    SetNumberStyleIndex(cfg, {A, 3}, 3);
    SetNumberStyleIndex(cfg, {A, 3}, -1);
    EXPECT_EQ(image, before) << "an index outside the group changes nothing";

    SetChargeMaskBit(cfg, {A, 3}, ChargeMask::ChargeInfo, true);
    SetChargeMaskBit(cfg, {B, 9}, ChargeMask::Print, true);
    // The charge info mask lies at 16, with bit 3 in its first byte. The print mask lies at 4, and
    // bit 9 falls into its second byte, hence the extra 1.
    EXPECT_EQ(changedOffsets(before, image), (std::vector<std::size_t>{1608 + 16, 1696 + 4 + 1}));
    // Neither the other mask of the same subscriber nor the same mask of the other exchange may
    // pick up the bit.
    EXPECT_FALSE(ChargeMaskBit(cfg, {A, 3}, ChargeMask::Print));
    EXPECT_FALSE(ChargeMaskBit(cfg, {A, 9}, ChargeMask::Print));
    SetChargeMaskBit(cfg, {A, 3}, ChargeMask::ChargeInfo, false);
    SetChargeMaskBit(cfg, {B, 9}, ChargeMask::Print, false);
    EXPECT_EQ(image, before);
}
