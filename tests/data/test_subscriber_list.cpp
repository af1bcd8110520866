/*
 * Checks the texts and totals derived from the configuration and subscriber images. The first test
 * follows which slots become list items as numbers, port use and exchange type change. The second
 * takes a key from a configuration and shows which later changes make it differ. The charge list
 * tests print sums stored in subscriber records under a fixed clock, so that the heading is
 * predictable. The image classes are views: a setter changes the underlying byte vector, and later
 * calls see the change.
 */
#include "data/SubscriberList.h"

#include "data/DataFiles.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace orvel {
namespace {

using Image = std::vector<std::uint8_t>;
constexpr auto A = Exchange::A;
constexpr auto B = Exchange::B;

Image newConfiguration() {
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    return configuration.content;
}

// Joins text and slot index, so that one comparison covers order, padding and index together.
std::vector<std::string> texts(const SubscriberItems& items) {
    std::vector<std::string> result;
    for (const SubscriberItem& item : items.items)
        result.push_back(item.text + "|" + std::to_string(item.index));
    return result;
}

// An item keeps its slot number as index, so the indices have gaps where slots carry no number:
// exchange A goes from 14 to 20. A one-digit number is padded on the left to two places.
TEST(SubscriberItems, ListTheSubscribersOfThePortsThatCarryThem) {
    Image image = newConfiguration();
    const CfgImage cfg(image);
    cfg.numberPlan(A).setInternalNumber(1, "5");

    const SubscriberItems a = AddSubscriberItems(cfg, A, true);
    EXPECT_EQ(texts(a),
              (std::vector<std::string>{
                  "A AB-Tln 11  |0",  "A AB-Tln  5  |1",  "A AB-Tln 13  |2",  "A AB-Tln 14  |3",
                  "A AB-Tln 15  |4",  "A AB-Tln 16  |5",  "A AB-Tln 17  |6",  "A AB-Tln 18  |7",
                  "A TFE 1  91  |8",  "A TFE 1  92  |9",  "ASammelr.20  |10", "A S0-Tln 21  |11",
                  "A S0-Tln 22  |12", "A S0-Tln 23  |13", "A S0-Tln 24  |14", "ASammelr.30  |20",
                  "A S0-Tln 31  |21", "A S0-Tln 32  |22", "A S0-Tln 33  |23", "A S0-Tln 34  |24"}));
    EXPECT_EQ(a.doorIntercoms, SubscriberItems::kDoorIntercom1 | SubscriberItems::kDoorIntercom2);

    // Without door intercoms; intercom 2 alone sets only its bit.
    EXPECT_EQ(AddSubscriberItems(cfg, A, false).items.size(), a.items.size() - 2);
    // With door intercoms left out, no bit is reported either, although both numbers are still
    // stored.
    EXPECT_EQ(AddSubscriberItems(cfg, A, false).doorIntercoms, 0u);
    cfg.numberPlan(A).setInternalNumber(kDoorIntercom1, "");
    EXPECT_EQ(AddSubscriberItems(cfg, A, true).doorIntercoms, SubscriberItems::kDoorIntercom2);

    // Port 2 used externally: none of its subscribers, though their numbers are stored. Port 3
    // unconfigured: none of its subscribers either, whatever its use bits say.
    cfg.port(A, 2).setUse(PortUse::External);
    cfg.port(A, 3).setConfigured(false);
    for (const SubscriberItem& item : AddSubscriberItems(cfg, A, true).items)
        EXPECT_LT(item.index, kPort2GroupCall) << item.text;

    // B is a 180: only port 1, so its port-3 numbers 60..64 are not listed.
    EXPECT_EQ(texts(AddSubscriberItems(cfg, B, true)),
              (std::vector<std::string>{"B AB-Tln 41  |0", "B AB-Tln 42  |1", "B AB-Tln 43  |2",
                                        "B AB-Tln 44  |3", "B AB-Tln 45  |4", "B AB-Tln 46  |5",
                                        "B AB-Tln 47  |6", "B AB-Tln 48  |7", "B TFE 1  93  |8",
                                        "B TFE 1  94  |9"}));
    // The other model has port 3 as well, so the numbers that were stored all along now appear,
    // and 64 in slot 24 becomes the last item.
    cfg.setExchangeType(B, ExchangeType::Vizivuv182);
    EXPECT_EQ(AddSubscriberItems(cfg, B, true).items.back().text, "B S0-Tln 64  ");
}

// The key is a byte copy of the parts that count: 30 three-byte numbers for A from 0, the same for
// B from 90, the two exchange types at 181 and 182, and one byte for each of the six ports from
// 183. Changes elsewhere in the configuration must leave the comparison at 0.
TEST(SubscriberListKey, CoversNumbersModeTypesAndPortUse) {
    Image image = newConfiguration();
    const CfgImage cfg(image);
    SubscriberListKey key;
    TakeSubscriberListKey(cfg, key);
    EXPECT_EQ(SubscriberListKeyDiffers(cfg, key), 0);
    EXPECT_EQ(key.bytes[0], '1');
    EXPECT_EQ(key.bytes[90], '4');
    EXPECT_EQ(key.bytes[181], 2);
    EXPECT_EQ(key.bytes[182], 0);
    // The ports hold 0x83, 0x52, 0x52, 0xC3, 0x83 and 0x52. The key has them without bits 0 and 4,
    // so 0x83 becomes 0x82 and 0x52 becomes 0x42.
    EXPECT_EQ((std::vector<std::uint8_t>(key.bytes.begin() + 183, key.bytes.end())),
              (std::vector<std::uint8_t>{0x82, 0x42, 0x42, 0xC2, 0x82, 0x42}));

    struct Change {
        const char* what;
        std::function<void(const CfgImage&)> apply;
        int differs;
    };
    // The rows with 0 matter as much as those with 1: they pin down which port bits and settings
    // must not count as a change.
    const Change changes[] = {
        {"port bit 0", [](auto& c) { c.port(B, 3).setFlags(c.port(B, 3).flags() ^ 0x01); }, 0},
        {"line type", [](auto& c) { c.port(A, 1).setLineType(LineType::PointToPoint); }, 0},
        {"port bit 5", [](auto& c) { c.port(A, 2).setFlags(c.port(A, 2).flags() ^ 0x20); }, 0},
        {"configured", [](auto& c) { c.port(A, 2).setFlags(c.port(A, 2).flags() ^ 0x08); }, 1},
        {"port use", [](auto& c) { c.port(B, 1).setUse(PortUse::External); }, 1},
        {"A number", [](auto& c) { c.numberPlan(A).setInternalNumber(29, "99"); }, 1},
        {"B number", [](auto& c) { c.numberPlan(B).setInternalNumber(0, ""); }, 1},
        {"mode", [](auto& c) { c.numberPlan(A).setOperatingMode(OperatingMode::Networked); }, 1},
        {"type B", [](auto& c) { c.setExchangeType(B, ExchangeType::Vizivuv181); }, 1},
        {"main exchange", [](auto& c) { c.numberPlan(A).setMainExchangeNumber("1"); }, 0},
        {"permissions", [](auto& c) { c.permissions(A).setMasterMask(0); }, 0},
    };
    for (const Change& change : changes) {
        // A fresh copy for each row keeps changes from adding up; the key still describes the
        // unchanged image.
        Image changed = image;
        change.apply(CfgImage(changed));
        EXPECT_EQ(SubscriberListKeyDiffers(CfgImage(changed), key), change.differs) << change.what;
    }
}

// Starts from zeroed images, so only the numbers set here exist. The views and the scoped clock
// refer to the members declared before them, so the order of declaration must stay. The ports are
// left unconfigured, and the analog subscribers and the door intercom are listed all the same.
class ChargeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg.numberPlan(A).setOperatingMode(OperatingMode::Single);
        cfg.numberPlan(A).setInternalNumber(0, "11");
        cfg.numberPlan(A).setInternalNumber(1, "12");
        cfg.numberPlan(A).setInternalNumber(kDoorIntercom1, "91");
        // Sums count hundredths of a mark: 12345 is printed as 123,45 DM.
        tln.record(A, 0).setChargeSum(12345);
        tln.record(A, 1).setChargeSum(0x5A5A5A5A);
        tln.record(A, kDoorIntercom1).setChargeSum(7);
        tln.record(A, 5).setChargeSum(999); // no number: neither listed nor summed
        cfg.numberPlan(B).setInternalNumber(0, "41");
        cfg.numberPlan(B).setInternalNumber(2, "43");
        // The largest 32-bit value, 42949672,95 DM. Two of them give 8589934590, which needs a
        // total wider than 32 bits; a wrapped one would end in ,94.
        tln.record(B, 0).setChargeSum(0xFFFFFFFF);
        tln.record(B, 2).setChargeSum(0xFFFFFFFF);
    }

    Image cfgImage = Image(kCfgImageSize, 0);
    Image tlnImage = Image(kTlnImageSize, 0);
    CfgImage cfg{cfgImage};
    TlnImage tln{tlnImage};
    FixedClock clock{{.hours = 14, .minutes = 7, .seconds = 9, .day = 5, .month = 3, .year = 2024}};
    ScopedClock scoped{clock};
};

// Exchange B has numbers and sums too, but in single mode they are neither printed nor added. The
// total is 12345 + 1515870810 + 7 = 1515883162, so the 999 of the slot without a number is not in
// it.
TEST_F(ChargeListTest, OneExchangeEndsWithOneTotal) {
    // The stored sums are printed unchanged, also 0x5A5A5A5A.
    EXPECT_EQ(ChargeListText(cfg, tln), "gesichert am 05.03.2024 um 14:07:09 Uhr\n"
                                        "A AB-Tln 11    123,45 DM\n"
                                        "A AB-Tln 12   15158708,10 DM\n"
                                        "A TFE 1  91      0,07 DM\n"
                                        "Summe:    15158831,62 DM\n\n");
}

TEST_F(ChargeListTest, ACascadeHasATotalPerExchange) {
    cfg.numberPlan(A).setOperatingMode(OperatingMode::Networked);
    const std::string text = ChargeListText(cfg, tln);
    const std::string exchangeB = "B AB-Tln 41   42949672,95 DM\n"
                                  "B AB-Tln 43   42949672,95 DM\n"
                                  "Summe:    85899345,90 DM\n\n";
    // Stops the test here if the text is too short; otherwise the unsigned subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(text.size(), exchangeB.size());
    EXPECT_EQ(text.substr(text.size() - exchangeB.size()), exchangeB)
        << "the total is not wrapped at 32 bits";
    std::size_t totals = 0;
    for (std::size_t at = text.find("Summe:"); at != std::string::npos;
         at = text.find("Summe:", at + 1))
        ++totals;
    EXPECT_EQ(totals, 2u);
}

} // namespace
} // namespace orvel
