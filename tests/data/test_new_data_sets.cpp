/*
 * Checks byte for byte what the functions that create new data sets write. One helper builds the
 * expected configuration from a table of offsets on a zeroed image, so a byte not named there must
 * be 0. Each test first fills the content with a junk value, so that bytes the creating function
 * leaves untouched show up, and then looks at content, reference copy, source and file name. The
 * subscriber test depends on order: the configuration is created and adjusted first, because the
 * records are derived from it.
 */
#include "data/DataFiles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace orvel {
namespace {

using Image = std::vector<std::uint8_t>;

// Overwrites in place: std::copy neither grows the vector nor checks bounds, so offset plus length
// must stay within the image.
void put(Image& image, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}
// Writes no terminator; the text is terminated only because the byte after it is still 0 in the
// zeroed image.
void putText(Image& image, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}
// Both ends are inclusive, hence the + 1 below: 1420 to 1449 sets 30 bytes, one per subscriber
// slot.
void fill(Image& image, std::size_t first, std::size_t last, std::uint8_t value) {
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(first),
              image.begin() + static_cast<std::ptrdiff_t>(last) + 1, value);
}
// Two-digit numbers as consecutive 3-byte texts.
void putNumbers(Image& image, std::size_t offset, std::initializer_list<int> numbers) {
    for (int number : numbers) {
        putText(image, offset, std::to_string(number));
        // Two digits leave the third byte 0 as terminator, and slot n stays at the start offset +
        // 3 * n. A third digit would take the terminator's place.
        offset += 3;
    }
}

// The defaults of a new configuration as an offset/value table.
Image expectedNewConfiguration() {
    Image image(kCfgImageSize, 0);
    put(image, 36, {2});
    put(image, 37, {0x83});
    put(image, 232, {0x52});
    put(image, 427, {0x52});
    put(image, 623, {0xC3});
    put(image, 818, {0x83});
    put(image, 1013, {0x52});
    // Slots 0 to 14 of exchange A. Slots 15 to 19 stay empty, because the next run starts at 1277
    // = 1217 + 3 * 20, which is slot 20.
    putNumbers(image, 1217, {11, 12, 13, 14, 15, 16, 17, 18, 91, 92, 20, 21, 22, 23, 24});
    putNumbers(image, 1277, {30, 31, 32, 33, 34});
    putNumbers(image, 1317, {41, 42, 43, 44, 45, 46, 47, 48, 93, 94});
    putNumbers(image, 1377, {60, 61, 62, 63, 64});
    // Read as a little-endian mask this is 0x3FFFFC3F: bits 6 to 9 are clear, and so are bits 30
    // and 31, which have no slot. The expected records for slots 6 to 9 have 0 in byte 15, the
    // others 0x10.
    put(image, 1408, {0x3F, 0xFC, 0xFF, 0x3F});
    fill(image, 1420, 1449, 5);
    put(image, 1456, {1, 4});
    put(image, 1458, {0x3F, 0xFC, 0xFF, 0x3F});
    // Exchange B's external classes start at 1470. Bytes 1480 to 1489 stay 0 for its slots 10 to
    // 19, which is why record B 10 expects 0x00 in byte 12.
    fill(image, 1470, 1479, 5);
    fill(image, 1490, 1499, 5);
    for (std::size_t offset : {1508, 1524, 1540})
        put(image, offset, {0x3F, 0x04, 0x10});
    put(image, 1516, {1});
    put(image, 1532, {1});
    put(image, 1556, {0x14});
    // This group repeats the one at 1508 with a shift of 50 bytes, but its middle byte stays 0
    // instead of 0x04, so the two other bytes are put separately.
    for (std::size_t offset : {1558, 1574, 1590})
        put(image, offset, {0x3F});
    for (std::size_t offset : {1560, 1576, 1592})
        put(image, offset, {0x10});
    put(image, 1566, {1});
    put(image, 1582, {1});
    put(image, 1606, {0x14});
    fill(image, 1659, 1689, 0x0C);
    put(image, 1691, {1});
    put(image, 1695, {0x3C});
    fill(image, 1747, 1757, 0x0C);
    fill(image, 1768, 1777, 0x0C);
    put(image, 1783, {0x3C});
    putText(image, 1786, "Y#");
    put(image, 1792, {2, 2});
    putText(image, 1870, "ALARM");
    // The same texts and bytes as from 1786 on, 119 bytes further.
    putText(image, 1905, "Y#");
    put(image, 1911, {2, 2});
    putText(image, 1989, "ALARM");
    putText(image, 2055, "999999");
    putText(image, 2062, "49");
    putText(image, 2069, "3379");
    put(image, 2100, {1});
    return image;
}

TEST(NewDataSets, NewConfigurationIsTheDefaultsTable) {
    DataSet configuration(kCfgImageSize, "*.cfg");
    std::fill(configuration.content.begin(), configuration.content.end(), 0x77);
    configuration.fileName = "/tmp/alt.cfg";
    NewConfiguration(configuration);

    const Image expected = expectedNewConfiguration();
    // Comparing byte by byte makes a failure name the offset, which can be looked up in the table
    // above.
    for (std::size_t i = 0; i < kCfgImageSize; ++i)
        EXPECT_EQ(configuration.content[i], expected[i]) << "offset " << i;
    EXPECT_EQ(configuration.reference, configuration.content);
    EXPECT_EQ(configuration.source(), DataSet::kSourceNew);
    EXPECT_EQ(configuration.fileName, "*.cfg");
}

TEST(NewDataSets, NewSpeedDialIsEmpty) {
    DataSet speedDial(kKwzImageSize, "*.kwz");
    std::fill(speedDial.content.begin(), speedDial.content.end(), 0x31);
    NewSpeedDial(speedDial);
    EXPECT_EQ(speedDial.content, Image(kKwzImageSize, 0));
    EXPECT_EQ(speedDial.reference, speedDial.content);
    EXPECT_EQ(speedDial.source(), DataSet::kSourceNew);
    // The constructor was given a small k, so the capital letter shows that the name was set anew.
    EXPECT_EQ(speedDial.fileName, "*.Kwz");
}

// The bytes of a 124-byte record that vary between slots. The remaining ones are expected to be 0,
// except byte 122, which is 15 throughout.
struct ExpectedRecord {
    Exchange exchange;
    SubscriberIndex k;
    std::uint8_t slotKind; // byte 0
    std::uint8_t number;   // byte 5
    std::uint8_t perm1;    // byte 10
    std::uint8_t perm2;    // byte 11
    std::uint8_t perm3;    // byte 12
    std::uint8_t perm4;    // byte 15
    std::uint8_t terminal; // byte 123
};

TEST(NewDataSets, NewSubscriberDataDescribeBothExchangesSlots) {
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    // A view that writes through to configuration.content, so the changes below reach
    // NewSubscriberData. Each one shows in a single row: intrusion in byte 11 of A 3, protection
    // as 0x7F instead of 0x7D in byte 10 of B 4.
    const CfgImage cfg(configuration.content);
    cfg.permissions(Exchange::A).setIntrusionMask(1u << 3);
    cfg.permissions(Exchange::B).setIntrusionProtectMask(1u << 4);
    cfg.permissions(Exchange::A).setTerminalType(2, TerminalType::Fax);
    // 9 is no known terminal type; record A 3 then expects the terminal code 0x00.
    cfg.permissions(Exchange::A).setTerminalType(3, static_cast<TerminalType>(9));
    // The class is stored shifted left by two bits: the default 5 gives 0x14 in byte 12, while
    // this one gives 0x08 in record B 1.
    cfg.permissions(Exchange::B).setExternalClass(1, ExternalClass::Local);

    DataSet subscribers(kTlnImageSize, "*.tln");
    std::fill(subscribers.content.begin(), subscribers.content.end(), 0x66);
    subscribers.fileName = "alt.tln";
    NewSubscriberData(subscribers, configuration, false);
    EXPECT_EQ(subscribers.fileName, "alt.tln") << "the name stays unless asked";

    // A slot without a number keeps the number of the record before it (A 15, A 29, B 10).
    const ExpectedRecord expected[] = {
        {Exchange::A, 0, 0x20, 11, 0x7D, 0x00, 0x14, 0x10, 0x11},
        {Exchange::A, 2, 0x22, 13, 0x7D, 0x00, 0x14, 0x10, 0x22},
        {Exchange::A, 3, 0x23, 14, 0x7D, 0x10, 0x14, 0x10, 0x00},
        {Exchange::A, 6, 0x26, 17, 0x7D, 0x00, 0x14, 0x00, 0x14},
        {Exchange::A, 7, 0x27, 18, 0x7D, 0x00, 0x14, 0x00, 0x77},
        {Exchange::A, 8, 0x28, 91, 0x7D, 0x00, 0x14, 0x00, 0x18},
        {Exchange::A, 9, 0x29, 92, 0x7D, 0x00, 0x14, 0x00, 0x18},
        {Exchange::A, 10, 0x41, 20, 0x7D, 0x00, 0x14, 0x10, 0x81},
        {Exchange::A, 15, 0x41, 24, 0x7D, 0x00, 0x14, 0x10, 0x81},
        {Exchange::A, 20, 0x42, 30, 0x7D, 0x00, 0x14, 0x10, 0x81},
        {Exchange::A, 29, 0x42, 34, 0x7D, 0x00, 0x14, 0x10, 0x81},
        {Exchange::B, 0, 0x20, 41, 0x7D, 0x00, 0x14, 0x10, 0x11},
        {Exchange::B, 1, 0x21, 42, 0x7D, 0x00, 0x08, 0x10, 0x11},
        {Exchange::B, 4, 0x24, 45, 0x7F, 0x00, 0x14, 0x10, 0x11},
        {Exchange::B, 9, 0x29, 94, 0x7D, 0x00, 0x14, 0x00, 0x18},
        {Exchange::B, 10, 0x41, 94, 0x7D, 0x00, 0x00, 0x10, 0x81},
        {Exchange::B, 20, 0x42, 60, 0x7D, 0x00, 0x14, 0x10, 0x81},
    };
    const ConstTlnImage tln(std::span<const std::uint8_t>(subscribers.content));
    for (const ExpectedRecord& e : expected) {
        Image record(124, 0);
        record[0] = e.slotKind;
        record[5] = e.number;
        record[10] = e.perm1;
        record[11] = e.perm2;
        record[12] = e.perm3;
        record[15] = e.perm4;
        record[122] = 15;
        record[123] = e.terminal;
        const auto actual = tln.record(e.exchange, e.k).bytes();
        EXPECT_EQ(Image(actual.begin(), actual.end()), record)
            << ExchangeLetter(e.exchange) << " " << e.k;
    }
    EXPECT_EQ(subscribers.reference, subscribers.content);
    EXPECT_EQ(subscribers.source(), DataSet::kSourceNew);

    NewSubscriberData(subscribers, configuration, true);
    EXPECT_EQ(subscribers.fileName, "*.Tln");
}

} // namespace
} // namespace orvel
