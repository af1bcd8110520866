/*
 * Checks the conversions between code page 850 and UTF-8 and the upper-casing of single bytes and
 * whole strings. The table is compared with iconv's own IBM850 converter, so an error would have
 * to exist in both to pass. Upper-casing starts from a list of letter pairs that is itself
 * converted with utf8ToCp850, so that test leans on the conversion tests. The last test feeds in
 * text that has no equivalent or is not valid UTF-8 and counts the replacement characters.
 */
#include "platform/Cp850.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>
#include <string>
#include <utility>

namespace orvel {
namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
// end.
std::string allBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

// The C library's converter is an independent reading of the same code page.
std::string libcToUtf8(std::string input) {
    iconv_t cd = iconv_open("UTF-8", "IBM850");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "the C library lacks IBM850";
    // A character takes at most four bytes in UTF-8, so this buffer cannot be too small for iconv.
    std::string output(input.size() * 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote: for the single byte 0x81 two of four bytes stay
    // unused, and the string shrinks to the two bytes of ü.
    output.resize(output.size() - outLeft);
    return output;
}

TEST(Cp850, EveryByteMatchesTheCLibraryAndSurvivesARoundTrip) {
    const std::string bytes = allBytes();
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp850ToUtf8(one), libcToUtf8(one)) << "byte " << b;
    }
    EXPECT_EQ(utf8ToCp850(cp850ToUtf8(bytes)), bytes);
}

TEST(Cp850, GermanTextBothWays) {
    // The literal is split after \xE1 because a hex escape takes in as many hex digits as follow,
    // and the "e" of "Grüße" would be read as one.
    EXPECT_EQ(cp850ToUtf8("Gr\x81\xE1"
                          "e \x8E\x99\x9A \xF5 20\xF8"),
              "Grüße ÄÖÜ § 20°");
    EXPECT_EQ(utf8ToCp850("Grüße ÄÖÜ § 20°"), "Gr\x81\xE1"
                                              "e \x8E\x99\x9A \xF5 20\xF8");
}

TEST(Cp850, UpperCaseOfEveryByte) {
    // The letters the old mapping raised; every other byte must stay as it is.
    const std::pair<const char*, const char*> raised[] = {
        {"ä", "Ä"}, {"ö", "Ö"}, {"ü", "Ü"}, {"é", "É"}, {"à", "À"}, {"å", "Å"},
        {"æ", "Æ"}, {"ç", "Ç"}, {"ñ", "Ñ"}, {"ø", "Ø"}, {"á", "Á"}, {"â", "Â"},
        {"ã", "Ã"}, {"ê", "Ê"}, {"ë", "Ë"}, {"è", "È"}, {"í", "Í"}, {"î", "Î"},
        {"ï", "Ï"}, {"ì", "Ì"}, {"ó", "Ó"}, {"ô", "Ô"}, {"õ", "Õ"}, {"ò", "Ò"},
        {"ú", "Ú"}, {"û", "Û"}, {"ù", "Ù"}, {"ý", "Ý"}, {"ð", "Ð"}, {"þ", "Þ"},
    };
    std::map<unsigned char, unsigned char> expected;
    for (char c = 'a'; c <= 'z'; ++c) {
        expected[static_cast<unsigned char>(c)] = static_cast<unsigned char>(c - 'a' + 'A');
    }
    for (const auto& [lower, upper] : raised) {
        const std::string l = utf8ToCp850(lower);
        const std::string u = utf8ToCp850(upper);
        // Just the first byte of each goes into the map, so a letter that became several bytes
        // must stop the test here.
        ASSERT_EQ(l.size(), 1U) << lower;
        ASSERT_EQ(u.size(), 1U) << upper;
        expected[static_cast<unsigned char>(l[0])] = static_cast<unsigned char>(u[0]);
    }
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const auto it = expected.find(byte);
        EXPECT_EQ(cp850ToUpper(byte), it != expected.end() ? it->second : byte)
            << "byte 0x" << std::hex << b << " ("
            << cp850ToUtf8(std::string(1, static_cast<char>(b))) << ")";
    }
    EXPECT_EQ(cp850ToUtf8(cp850ToUpper(utf8ToCp850("straße 7a, ÿ ı µ ÄÖÜ äöü"))),
              "STRAßE 7A, ÿ ı µ ÄÖÜ ÄÖÜ");
}

TEST(Cp850, UnmappableAndIllFormedInputBecomesReplacement) {
    struct Case {
        const char* utf8;
        std::string cp850;
    };
    // One replacement stands for a sequence that began validly and broke off, as \xE2\x82 before
    // x. Bytes that can't begin or continue a valid sequence count one by one, so the three-byte
    // surrogate gives three.
    const Case cases[] = {
        {"5 €", "5 ?"},               // not in the code page
        {"😀!", "?!"},                 // four-byte character, one replacement
        {"a\xC3", "a?"},              // truncated at the end
        {"\xE2\x82x", "?x"},          // truncated before an ASCII byte, which survives
        {"\xC0\xAF", "??"},           // overlong slash
        {"\xED\xA0\x80", "???"},      // encoded surrogate
        {"\xF4\x90\x80\x80", "????"}, // above U+10FFFF
        {"\x80\xBF", "??"},           // stray continuation bytes
        {"\xFF\xC3\xA4", "?\x84"},    // invalid byte, then a valid ä
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToCp850(c.utf8), c.cp850) << c.utf8;
    }
    // The explicit lengths carry the zero byte through; without them both literals would end after
    // "a".
    EXPECT_EQ(utf8ToCp850(std::string_view("a\0\xC3\xBC", 4)), std::string("a\0\x81", 3));
    EXPECT_EQ(utf8ToCp850("x € \xC3", '_'), "x _ _");
}

} // namespace
} // namespace orvel
