#include "platform/Cp850.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace orvel {
namespace {

constexpr unsigned kFirstHighByte = 0x80;
constexpr std::size_t kHighBytes = 128;

// Bytes 0x80-0xFF; the lower half is ASCII.
constexpr std::array<char16_t, kHighBytes> kHighHalf = {
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, //
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, //
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, //
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, //
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, //
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, //
    // 0xD0
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, //
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, //
    // 0xE0
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, //
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, //
    // 0xF0
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, //
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, //
};

constexpr char32_t toUnicode(unsigned char byte) {
    return byte < kFirstHighByte ? char32_t{byte} : char32_t{kHighHalf[byte - kFirstHighByte]};
}

struct ReverseEntry {
    char32_t character;
    unsigned char byte;
};

// The high half sorted by character, for the way back from Unicode.
constexpr std::array<ReverseEntry, kHighBytes> kReverse = [] {
    std::array<ReverseEntry, kHighBytes> entries{};
    for (std::size_t i = 0; i < kHighBytes; ++i) {
        entries[i] = {kHighHalf[i], static_cast<unsigned char>(kFirstHighByte + i)};
    }
    std::sort(entries.begin(), entries.end(), [](const ReverseEntry& l, const ReverseEntry& r) {
        return l.character < r.character;
    });
    return entries;
}();

constexpr std::optional<unsigned char> fromUnicode(char32_t character) {
    if (character < kFirstHighByte) {
        return static_cast<unsigned char>(character);
    }
    const auto it = std::lower_bound(
        kReverse.begin(), kReverse.end(), character,
        [](const ReverseEntry& entry, char32_t wanted) { return entry.character < wanted; });
    if (it == kReverse.end() || it->character != character) {
        return std::nullopt;
    }
    return it->byte;
}

// Unicode's simple upper-case mapping for the letters code page 850 holds. The dotless i is
// left out on purpose: its partner is the ASCII I, and the old case mapping kept it as it was.
constexpr char32_t unicodeUpper(char32_t c) {
    constexpr char32_t kCaseDistance = 0x20;
    constexpr char32_t kDivisionSign = 0x00F7;
    if ((c >= U'a' && c <= U'z') || (c >= 0x00E0 && c <= 0x00FE && c != kDivisionSign)) {
        return c - kCaseDistance;
    }
    switch (c) {
    case 0x00FF: // ÿ
        return 0x0178;
    case 0x00B5: // micro sign
        return 0x039C;
    case 0x0192: // ƒ
        return 0x0191;
    default:
        return c;
    }
}

// A byte whose upper-case partner the code page lacks stays as it is.
constexpr std::array<unsigned char, 256> kUpper = [] {
    std::array<unsigned char, 256> table{};
    for (unsigned b = 0; b < table.size(); ++b) {
        const auto byte = static_cast<unsigned char>(b);
        table[b] = fromUnicode(unicodeUpper(toUnicode(byte))).value_or(byte);
    }
    return table;
}();

constexpr char32_t kMaxOneByte = 0x7F;
constexpr char32_t kMaxTwoBytes = 0x7FF;
constexpr char32_t kMaxThreeBytes = 0xFFFF;
constexpr unsigned char kContinuationTag = 0x80;
constexpr unsigned char kContinuationBits = 0x3F;
constexpr unsigned kBitsPerContinuation = 6;

void appendUtf8(std::string& out, char32_t c) {
    auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    auto continuation = [](char32_t value, unsigned shift) {
        return kContinuationTag | ((value >> shift) & kContinuationBits);
    };
    if (c <= kMaxOneByte) {
        put(c);
    } else if (c <= kMaxTwoBytes) {
        put(0xC0 | (c >> 6));
        put(continuation(c, 0));
    } else if (c <= kMaxThreeBytes) {
        put(0xE0 | (c >> 12));
        put(continuation(c, 6));
        put(continuation(c, 0));
    } else {
        put(0xF0 | (c >> 18));
        put(continuation(c, 12));
        put(continuation(c, 6));
        put(continuation(c, 0));
    }
}

// How a lead byte starts a sequence: the number of continuation bytes, the payload bits of the
// lead byte and the range allowed for the first continuation byte (which excludes overlong
// forms, surrogates and characters above U+10FFFF).
struct LeadByte {
    unsigned continuations = 0;
    char32_t payload = 0;
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
};

std::optional<LeadByte> classifyLead(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
        return LeadByte{1, char32_t{b} & 0x1FU};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        LeadByte lead{2, char32_t{b} & 0x0FU};
        if (b == 0xE0) {
            lead.firstLow = 0xA0;
        } else if (b == 0xED) {
            lead.firstHigh = 0x9F;
        }
        return lead;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        LeadByte lead{3, char32_t{b} & 0x07U};
        if (b == 0xF0) {
            lead.firstLow = 0x90;
        } else if (b == 0xF4) {
            lead.firstHigh = 0x8F;
        }
        return lead;
    }
    return std::nullopt;
}

// Decodes one multi-byte sequence starting at utf8[pos]; pos ends after the bytes taken. An
// ill-formed sequence gives nothing and leaves pos at the first byte that broke it, so that
// byte is read again as the start of the next sequence.
std::optional<char32_t> decodeSequence(std::string_view utf8, std::size_t& pos) {
    const auto lead = classifyLead(static_cast<unsigned char>(utf8[pos]));
    ++pos;
    if (!lead) {
        return std::nullopt;
    }
    char32_t character = lead->payload;
    unsigned char low = lead->firstLow;
    unsigned char high = lead->firstHigh;
    for (unsigned i = 0; i < lead->continuations; ++i) {
        if (pos >= utf8.size()) {
            return std::nullopt;
        }
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < low || b > high) {
            return std::nullopt;
        }
        character = (character << kBitsPerContinuation) | (b & kContinuationBits);
        ++pos;
        low = 0x80;
        high = 0xBF;
    }
    return character;
}

} // namespace

char32_t cp850ToUnicode(unsigned char byte) {
    return toUnicode(byte);
}

std::optional<unsigned char> unicodeToCp850(char32_t character) {
    return fromUnicode(character);
}

std::string cp850ToUtf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size() * 2);
    for (char c : cp850) {
        appendUtf8(out, toUnicode(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string utf8ToCp850(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b <= kMaxOneByte) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        const auto character = decodeSequence(utf8, pos);
        const auto byte = character ? fromUnicode(*character) : std::nullopt;
        out.push_back(byte ? static_cast<char>(*byte) : replacement);
    }
    return out;
}

unsigned char cp850ToUpper(unsigned char byte) {
    return kUpper[byte];
}

std::string cp850ToUpper(std::string_view cp850) {
    std::string out(cp850);
    for (char& c : out) {
        c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
    }
    return out;
}

} // namespace orvel
