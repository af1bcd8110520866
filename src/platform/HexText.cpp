/*
 * Encoding and decoding both work digit by digit, high digit first, so ParseHexText turns the
 * output of HexText back into the same bytes.
 */
#include "platform/HexText.h"

namespace orvel {

void AppendHexByte(std::string& out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // 0xA7 splits into 10 and 7 and is appended as "A7".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes)
        AppendHexByte(text, byte);
    return text;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> ParseHexText(std::string_view text) {
    // An even length keeps text[i + 1] below in range; empty text passes and yields an empty
    // vector, not nullopt.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "7f" gives 7 * 16 + 15 = 127; the largest pair gives 255, so the cast loses nothing.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace orvel
