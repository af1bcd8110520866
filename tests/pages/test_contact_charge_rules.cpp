/*
 * Checks how spin fields show and store bytes of the contact and charge blocks, and how the global
 * charge page reads its flags. The tests look up a field by control id, then read through
 * SpinShownValue or write through StoreSpinValue. Reading keeps values beyond the field's range,
 * while writing clamps them first. Tests that build a whole image change it through CfgImage and
 * then check raw offsets, so they also fix the byte layout.
 */
#include "data/CfgImage.h"
#include "pages/ChargePagesRules.h"
#include "pages/ContactPagesRules.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orvel {
namespace {

// Looks in the contact table first and then in the charge table. An unknown id throws, so a wrong
// row ends the test instead of yielding a reference to nothing.
const SpinField& spinOf(int id) {
    for (const SpinField& field : kContactSpins) {
        if (field.controlId == id)
            return field;
    }
    for (const SpinField& field : kChargeSpins) {
        if (field.controlId == id)
            return field;
    }
    throw std::logic_error("no such spin");
}

TEST(ContactSpins, ShowWhatIsStoredAlsoBeyondTheirRange) {
    std::array<std::uint8_t, ConstControlContactBlock::kSize> block{};
    // The hour and minute bytes are BCD, so 0x59 reads as 59. The "no value" byte is not decoded
    // digit by digit but comes out as 255.
    block[ConstControlContactBlock::kSensorStartHour] = kBcdNoValue;
    block[ConstControlContactBlock::kSensorStartMinute] = 0x59;
    // The actor time is binary with the low byte first: 0x04B0 is 1200, which lies above the 999 a
    // store allows.
    block[ConstControlContactBlock::kActor1Time] = 0xB0; // 1200
    block[ConstControlContactBlock::kActor1Time + 1] = 0x04;

    const SpinField& hour = spinOf(ID_SENSOR_START_HOUR);
    EXPECT_EQ(SpinShownValue(hour, block), 255);
    EXPECT_EQ(SpinShownValue(spinOf(ID_SENSOR_START_MINUTE), block), 59);
    const SpinField& actor = spinOf(ID_ACTOR1_TIME);
    EXPECT_EQ(SpinShownValue(actor, block), 1200);

    // The spin stretches to show them; in range it keeps its own limits.
    EXPECT_EQ(ShownSpinRange(hour.range, 255).max, 255);
    EXPECT_EQ(ShownSpinRange(hour.range, 255).min, 0);
    EXPECT_EQ(ShownSpinRange(actor.range, 1200).max, 1200);
    EXPECT_EQ(ShownSpinRange(hour.range, 7).max, 23);
}

TEST(ContactSpins, AChangeNeverWritesOutsideTheFieldsRange) {
    struct Row {
        int id;
        int value;
        std::vector<std::uint8_t> bytes; // at the field's offset
    };
    // Hours and minutes are stored as BCD: 254 is clamped to 23 and becomes 0x23. Actor times are
    // two binary bytes, low byte first, so 1199 is clamped to 999 = 0x03E7 and gives E7 03. Lines
    // per page and the base factor are single binary bytes.
    const Row rows[] = {
        {ID_SENSOR_START_HOUR, 7, {0x07}},
        {ID_SENSOR_START_MINUTE, 5, {0x05}},
        // One step down from the 255 of "no value": the top of the range, not 0x95.
        {ID_SENSOR_START_HOUR, 254, {0x23}},
        {ID_SENSOR_END_MINUTE, 254, {0x59}},
        {ID_SENSOR_END_HOUR, -1, {0x00}},
        {ID_ACTOR2_TIME, 999, {0xE7, 0x03}},
        {ID_ACTOR2_TIME, 1199, {0xE7, 0x03}},
        {ID_LINES_PER_PAGE, 149, {99}},
        {ID_BASE_FACTOR, 255, {255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        SCOPED_TRACE(row.value);
        const SpinField& field = spinOf(row.id);
        std::array<std::uint8_t, 128> block;
        // The filler occurs in none of the expected byte lists, so a byte that differs from it
        // must have been written.
        block.fill(0xAA);
        const int stored = StoreSpinValue(field, block, row.value);
        EXPECT_TRUE(field.range.contains(stored));
        EXPECT_EQ(std::vector<std::uint8_t>(
                      block.begin() + static_cast<std::ptrdiff_t>(field.offset),
                      block.begin() + static_cast<std::ptrdiff_t>(field.offset + row.bytes.size())),
                  row.bytes);
        // Nothing else of the block changes.
        std::size_t changed = 0;
        for (const std::uint8_t byte : block)
            changed += byte != 0xAA;
        EXPECT_LE(changed, row.bytes.size());
    }
}

TEST(ContactSpins, StartTimeSevenOFiveLandsAtTheBlocksFirstTwoBytes) {
    std::vector<std::uint8_t> image(kCfgImageSize, 0);
    CfgImage cfg(image);
    // The block is a view: the stores below go straight into the image vector.
    const auto block = cfg.controlContacts(Exchange::B).bytes();
    StoreSpinValue(spinOf(ID_SENSOR_START_HOUR), block, 7);
    StoreSpinValue(spinOf(ID_SENSOR_START_MINUTE), block, 5);
    // The minute comes first in the block and the hour second, so 7:05 is stored as 05 07.
    EXPECT_EQ(image[ConstCfgImage::kControlContacts[1] + 0], 0x05);
    EXPECT_EQ(image[ConstCfgImage::kControlContacts[1] + 1], 0x07);
    const std::vector<std::uint8_t> shown = ControlContactShownBytes(cfg, Exchange::B);
    EXPECT_EQ(shown.size(), ConstControlContactBlock::kSize);
    EXPECT_EQ(shown[1], 0x07);
    EXPECT_EQ(ControlContactShownBytes(cfg, Exchange::A)[1], 0x00);
}

TEST(GlobalCharges, PortButtonsFollowBitsOneAndZeroAndKeepTheOthers) {
    // Button 0 stands for bit 0 alone and button 1 for bit 1 alone. With neither or both set there
    // is no single answer, and -1 leaves the group without a choice. 0x0E has bit 1 but not bit 0,
    // so it gives 1.
    EXPECT_EQ(ChargePortButton(0x01), 0);
    EXPECT_EQ(ChargePortButton(0x0E), 1);
    EXPECT_EQ(ChargePortButton(0x00), -1);
    EXPECT_EQ(ChargePortButton(0x03), -1);
    // "V24 ~1" stores 2 and leaves bits 2 and 3 alone.
    EXPECT_EQ(StoreChargePortButton(0x0D, 1), 0x0E);
    // Storing button 0 clears bit 1 and sets bit 0: 0xF2 becomes 0xF1 with the upper bits kept.
    EXPECT_EQ(StoreChargePortButton(0xF2, 0), 0xF1);
}

TEST(GlobalCharges, ShowTheFlagsTheFourBytesBehindAndTheBaseFactorOfExchangeA) {
    std::vector<std::uint8_t> image(kCfgImageSize, 0);
    CfgImage cfg(image);
    const std::size_t a = ConstCfgImage::kChargeSettings[0];
    image[a + ConstChargeSettingsBlock::kChargeFlags] = 0x06;
    image[a + ConstChargeSettingsBlock::kLinesPerPage] = 72;
    image[a + ConstChargeSettingsBlock::kBaseFactor] = 12;
    // A different factor in exchange B's block makes a read from the wrong block visible.
    image[ConstCfgImage::kChargeSettings[1] + ConstChargeSettingsBlock::kBaseFactor] = 99;
    EXPECT_EQ(GlobalChargeShownBytes(cfg), (std::vector<std::uint8_t>{0x06, 0, 0, 0, 72, 12}));
}

} // namespace
} // namespace orvel
