/*
 * Checks RyCompareText, which compares two texts, each up to its own end character, with or
 * without regard to case. One table drives both the pointer and the string_view form, and further
 * tests cover views that end inside a longer text and null pointers.
 */
#include "RyWinLib/RyText.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvel {
namespace {

// The expected result is an exact value, not just a sign: the difference of the first unequal
// bytes, taken in upper case unless exact is set, or -1 or 1 when one text ends first. So /nodebug
// against /debug gives 'N' - 'D' = 10.
struct Case {
    const char* a;
    char endA;
    const char* b;
    char endB;
    bool exact;
    int expected;
};

// Bytes are code page 850: 0x84 ä, 0x8E Ä, 0x81 ü, 0x9A Ü, 0xE1 ß.
const Case kCases[] = {
    {"/debug", ' ', "/DEBUG", ' ', false, 0},
    {"/debug", ' ', "/DEBUG foo", ' ', false, 0},
    {"/nodebug", ' ', "/debug", ' ', false, 'N' - 'D'},
    {"/RG", 0, "/RG1000", 0, false, -1},
    {"/RG1000", 0, "/RG", 0, false, 1},
    {"/RG1000", ':', "/rg1000:Del", ':', false, 0},
    {"/RG1000:Del", 0, "/rg1000:del", 0, false, 0},
    {"/ini", ':', "/INI:x.ini", ':', false, 0},
    {"/ini", 0, "/INI:x.ini", 0, false, -1},
    {"", 0, "", 0, false, 0},
    {"", 0, "a", 0, false, -1},
    {"M\x84rz", 0, "M\x8ERZ", 0, false, 0},
    {"\x9A"
     "ber",
     0,
     "\x81"
     "BER",
     0, false, 0},
    {"M\x84rz", 0, "M\x8ERZ", 0, true, 0x84 - 0x8E},
    {"abc", 0, "ABC", 0, true, 'a' - 'A'},
    {"abc", 0, "abd", 0, true, -1},
    {"a", 0, "B", 0, false, 'A' - 'B'},
    {"a", 0, "B", 0, true, 'a' - 'B'},
    // Bytes compare unsigned, and ß has no upper case of its own.
    {"\x84", 0, "z", 0, true, 0x84 - 'z'},
    {"\x84", 0, "z", 0, false, 0x8E - 'Z'},
    {"\xE1", 0, "S", 0, false, 0xE1 - 'S'},
};

TEST(RyCompareText, TableOfCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" '" << c.endA << "' vs \"" << c.b
                                        << "\" '" << c.endB << "' exact=" << c.exact);
        EXPECT_EQ(RyCompareText(c.a, c.endA, c.b, c.endB, c.exact), c.expected);
        EXPECT_EQ(
            RyCompareText(std::string_view(c.a), c.endA, std::string_view(c.b), c.endB, c.exact),
            c.expected);
    }
}

TEST(RyCompareText, ViewEndsLikeATerminatingZero) {
    const std::string_view word("/RG1000:Del");
    // The view ends after /RG, but '1' follows in memory, so reading beyond its length would break
    // the match.
    EXPECT_EQ(RyCompareText(word.substr(0, 3), 0, "/rg", 0, false), 0);
    EXPECT_EQ(RyCompareText(word.substr(0, 7), 0, "/RG1000", 0, false), 0);
    EXPECT_EQ(RyCompareText(word.substr(0, 7), 0, "/RG1000:Del", 0, false), -1);
    // The view is five bytes long, yet the end character 0 stops it after ab.
    EXPECT_EQ(RyCompareText(std::string_view("ab\0cd", 5), 0, "AB", 0, false), 0);
}

TEST(RyCompareText, NullCountsAsEmpty) {
    EXPECT_EQ(RyCompareText(nullptr, 0, "", 0, false), 0);
    EXPECT_EQ(RyCompareText("x", 0, nullptr, 0, false), 1);
}

} // namespace
} // namespace orvel
