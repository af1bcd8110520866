#include "data/SpeedDialIndex.h"

#include "data/DataSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel {
namespace {

using Image = std::vector<std::uint8_t>;

class SpeedDialIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        kwz.setNumber(0, "1234567");
        kwz.setNameUtf8(0, "Müller");
        kwz.setNumber(1, "0301111"); // no name
        kwz.setNumber(2, "089555");
        kwz.setName(2, "Bank");
        RebuildSpeedDialIndex(index, kwz);
    }

    Image image = Image(kKwzImageSize, 0);
    KwzImage kwz{image};
    SpeedDialIndex index;
};

TEST_F(SpeedDialIndexTest, LookupShowsNamesForExactAndSuffixMatches) {
    struct Case {
        const char* dialled;
        const char* shown;
    };
    const Case cases[] = {
        {"1234567", "Müller"},          // exact
        {"0301111", ""},                // exact, even with an empty name
        {"0301234567", "Müller"},       // the entry is the end of the dialled number
        {"555", "Bank"},                // the dialled number is the end of the entry
        {"99990301111", "99990301111"}, // a suffix match without a name shows the number
        {"12345", "12345"},             // no match
        {"", "- unbekannt -"},
    };
    const ConstKwzImage view(kwz);
    for (const Case& c : cases)
        EXPECT_EQ(LookupSpeedDialName(c.dialled, &view, index), c.shown) << c.dialled;

    // Without speed-dial data every number stands for itself.
    EXPECT_EQ(LookupSpeedDialName("1234567", nullptr, index), "1234567");
    EXPECT_EQ(LookupSpeedDialName("", nullptr, index), "");

    DataSet speedDial(static_cast<std::uint32_t>(image.size()), "*.kwz");
    speedDial.content = image;
    EXPECT_EQ(LookupSpeedDialName("0301234567", speedDial, index), "0301234567") << "no source yet";
    speedDial.setSource(DataSet::kSourceFile);
    EXPECT_EQ(LookupSpeedDialName("0301234567", speedDial, index), "Müller");
}

TEST_F(SpeedDialIndexTest, TheIndexStaysSortedByReversedNumber) {
    ASSERT_EQ(index.count, 3u);
    EXPECT_EQ(index.entries[0].key(), "1111030");
    EXPECT_EQ(index.entries[0].slot, 1u);
    EXPECT_EQ(index.entries[1].key(), "555980");
    EXPECT_EQ(index.entries[2].key(), "7654321");
    EXPECT_EQ(index.entries[2].slot, 0u);
    EXPECT_EQ(IndexFind(index, "555980"), 1u);
    EXPECT_EQ(IndexFind(index, "6"), 2u);
    EXPECT_EQ(IndexFind(index, "9"), 3u);

    IndexInsertNumber(index, "", 7);
    EXPECT_EQ(index.count, 3u) << "empty numbers are not indexed";
    IndexInsertNumber(index, "0100", 9);
    EXPECT_EQ(index.entries[0].key(), "0010");
    EXPECT_EQ(index.entries[0].slot, 9u);
    IndexInsertNumber(index, "0100", 9, IndexOrder::AsIs);
    EXPECT_EQ(index.entries[1].key(), "0100");

    ResetSpeedDialIndex(index);
    for (std::uint32_t n = 0; n < 205; ++n)
        IndexInsertNumber(index, std::to_string(1000 + n), n);
    EXPECT_EQ(index.count, 200u) << "a full index takes no more";
}

TEST_F(SpeedDialIndexTest, RebuildNormalisesEverySlot) {
    const auto numberSlot = kwz.numberSlot(4);
    numberSlot[0] = '5';
    numberSlot[1] = 0;
    numberSlot[2] = 'x'; // left over after the terminator
    kwz.nameSlot(9)[20] = 'y';
    RebuildSpeedDialIndex(index, kwz);
    EXPECT_EQ(numberSlot[2], 0);
    EXPECT_EQ(kwz.nameSlot(9)[20], 0);
    EXPECT_EQ(index.count, 4u);
    EXPECT_EQ(index.entries[IndexFind(index, "5")].slot, 4u);
}

TEST_F(SpeedDialIndexTest, NamesFollowTheirNumbersToNewSlots) {
    // Before the read: names at the slots the numbers had then.
    const Image oldNumbers(kwz.numbers().begin(), kwz.numbers().end());
    const Image oldNames(kwz.names().begin(), kwz.names().end());
    // The exchange now holds the numbers elsewhere; 089555 is gone, and a new one has come.
    std::fill(image.begin(), image.end(), 0);
    kwz.setNumber(10, "0301111");
    kwz.setNumber(11, "1234567");
    kwz.setNumber(12, "77");
    ReattachSpeedDialNames(kwz, oldNumbers, oldNames);
    EXPECT_EQ(kwz.nameUtf8(11), "Müller");
    EXPECT_EQ(kwz.name(10), "");
    EXPECT_EQ(kwz.name(12), "");
    for (std::size_t n = 0; n < 10; ++n)
        EXPECT_EQ(kwz.name(n), "") << n;
}

} // namespace
} // namespace orvel
