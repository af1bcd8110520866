// Printout lines: assembling them from the characters received and reading calls from them.

#include "calls/ChargePrintout.h"

#include <gtest/gtest.h>

namespace orvel {
namespace {

TEST(ParseChargeLineTest, LinesAndTheirCalls) {
    struct Case {
        const char* line;
        char type;
        std::uint32_t subscriber;
        const char* number;
        std::uint32_t units;
        std::uint32_t amount;
    };
    const Case cases[] = {
        {"G  12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM", 'G', 12, "0301234567", 3, 36},
        {"G     | 03.04.97, 10:15  0301234567         3 | 0,36 DM", 'G', 255, "0301234567", 3, 36},
        {"V  12 | 03.04.97, 10:15  - Privat -         3 | 0,36 DM", 'V', 12, "- Privat -", 3, 36},
        {"G  12 | 03.04.97, 10:15  unbekannt          3 | 0,36 DM", 'G', 12, "", 3, 36},
        {"K   7 | 03.04.97, 10:15  0301234567       123 | 1234,56 DM", 'K', 7, "0301234567", 123,
         123456},
        // Digit runs longer than the number field keep their first 15 characters.
        {"G  12 | 03.04.97, 10:15  030123456789012345678  3 | 0,36 DM", 'G', 12, "030123456789012",
         3, 36},
        // A line that ends behind the number has no charges.
        {"G  12 | 03.04.97, 10:15  0301234567", 'G', 12, "0301234567", 0, 0},
        // Units without an amount behind them.
        {"G  12 | 03.04.97, 10:15  0301234567         3 | DM 0", 'G', 12, "0301234567", 3, 0},
        // One decimal digit is tenths; the largest amount that fits.
        {"G  12 | 03.04.97, 10:15  0301234567         3 | 0,3 DM", 'G', 12, "0301234567", 3, 30},
        {"G  12 | 03.04.97, 10:15  0301234567         3 | 42949672,95 DM", 'G', 12, "0301234567", 3,
         4294967295u},
    };
    for (const Case& c : cases) {
        CallEntry entry;
        ASSERT_TRUE(ParseChargeLine(c.line, entry)) << c.line;
        EXPECT_EQ(entry.marker, 1) << c.line;
        EXPECT_EQ(entry.type, c.type) << c.line;
        EXPECT_EQ(entry.subscriber, c.subscriber) << c.line;
        EXPECT_EQ(entry.day, 3) << c.line;
        EXPECT_EQ(entry.month, 4) << c.line;
        EXPECT_EQ(entry.year, 97) << c.line;
        EXPECT_EQ(entry.hour, 10) << c.line;
        EXPECT_EQ(entry.minute, 15) << c.line;
        EXPECT_EQ(entry.numberText(), c.number) << c.line;
        EXPECT_EQ(entry.value, c.units) << c.line;
        EXPECT_EQ(entry.amount, c.amount) << c.line;
        EXPECT_EQ(entry.recordNumber, 0u) << c.line;
    }
}

TEST(ParseChargeLineTest, LinesThatAreDropped) {
    const char* const lines[] = {
        "",
        "Gebuehrenausdruck Anlage 1",
        // Fewer than six characters before the first bar.
        "G 12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM",
        // A date field with four numbers.
        "G  12 | 03.04.97, 10.15  0301234567         3 | 0,36 DM",
        "G  12 | 03.04.97",
        "G  12 |",
        // Searches that run past the end: no units, no bar before the amount.
        "G  12 | 03.04.97, 10:15  0301234567    ",
        "G  12 | 03.04.97, 10:15  0301234567         3  0,36 DM",
        // Units or an amount too large to keep.
        "G  12 | 03.04.97, 10:15  0301234567         3 | 42949673,00 DM",
        "G  12 | 03.04.97, 10:15  0301234567  4294967296 | 0,36 DM",
    };
    for (const char* line : lines) {
        CallEntry entry = CallEntry{};
        entry.value = 77;
        EXPECT_FALSE(ParseChargeLine(line, entry)) << line;
        EXPECT_EQ(entry.value, 77u) << "a dropped line leaves the entry alone: " << line;
    }
}

TEST(PrintoutLineRingTest, LinesEndAtLineFeedsAndKeepTheirLast80Characters) {
    PrintoutLineRing ring;
    const auto feed = [&ring](std::string_view text) {
        std::vector<std::string> lines;
        for (const char c : text) {
            if (auto line = ring.feed(static_cast<std::uint8_t>(c)))
                lines.push_back(*line);
        }
        return lines;
    };
    EXPECT_EQ(feed("G  12 | x\r\nV 1\r\n"), (std::vector<std::string>{"G  12 | x", "V 1"}));
    EXPECT_EQ(feed("a\tb\x01"
                   "c\n\n"),
              (std::vector<std::string>{"abc", ""}));
    std::string longLine;
    for (int i = 0; i < 85; ++i)
        longLine += static_cast<char>('0' + i % 10);
    EXPECT_EQ(feed(longLine + "\n"), std::vector<std::string>{longLine.substr(5)});
    EXPECT_EQ(feed(longLine.substr(0, 80) + "\n"),
              std::vector<std::string>{longLine.substr(0, 80)});
    EXPECT_TRUE(feed("unfinished").empty());
    ring.reset();
    EXPECT_EQ(feed("next\n"), std::vector<std::string>{"next"});
}

} // namespace
} // namespace orvel
